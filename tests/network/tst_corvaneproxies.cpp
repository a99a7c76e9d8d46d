/*
 * Runs downloads through real proxies started for each row and chosen through the Options registry
 * values, checking both a task and an in-memory httpGet. Each row picks an open HTTP proxy, HTTP
 * with Basic authentication, or SOCKS5 with user and password, and whether the stored password is
 * right. A wrong password must end the task in the row's failure state and leave httpGet with an
 * empty body. A right password must deliver package.bin intact, show the request in the proxy's
 * log and keep the password out of that log. Rows whose proxy program is missing are skipped.
 */
#include "DownloadFixture.h"
#include "ProxyServer.h"
#include "TaskRecorder.h"

#include "core/ORBDownloadLibrary.h"
#include "core/ORBDownloadTasks.h"
#include "core/ORBRegistryRoots.h"
#include "network/ProxyPasswordScrambler.h"
#include "network/ProxyValueNames.h"
#include "platform/RegistrySettings.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtTest>

namespace {

constexpr int TaskTimeoutMs = 60000;
const QString kSocksUser = QStringLiteral("zhangwei");
const QString kHttpUser = QStringLiteral("alice");

// These row kinds map onto ProxyServer's two kinds; HttpOpen and HttpBasic are both HTTP.
enum Kind { HttpOpen, HttpBasic, Socks5 };

} // namespace

class tst_CorvaneProxies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void throughProxy_data();
    void throughProxy();

private:
    void chooseProxy(Kind kind, quint16 port, const QString &user, const QString &password);

    DownloadFixture m_fixture;
    QString m_httpPassword;
    QString m_socksPassword;
};

void tst_CorvaneProxies::initTestCase()
{
    QVERIFY2(m_fixture.setUp(), "orb-service did not start");
    QVERIFY(m_fixture.writeData(QStringLiteral("hello.txt"), QByteArrayLiteral("through the proxy\n")));
    QVERIFY(m_fixture.generateData(QStringLiteral("package.bin"), 6 << 20, 7));
    // No retries, so a refused proxy connection ends the task on its first attempt.
    m_fixture.setTransferValues({{QStringLiteral("Retries"), 0}, {QStringLiteral("StallTimeout"), 5}});
    // Fresh for every run: nothing secret lives in the repository.
    m_httpPassword = QUuid::createUuid().toString(QUuid::Id128).left(20);
    // Id128 gives 32 hex digits, of which the first 20 are kept.
    m_socksPassword = QUuid::createUuid().toString(QUuid::Id128).left(20);
}

void tst_CorvaneProxies::chooseProxy(Kind kind, quint16 port, const QString &user, const QString &password)
{
    using namespace ProxyValueNames;
    RegistrySettings options(ORBRegistryRoots::Options);
    options.setValue(UseProxy, int(CustomProxy));
    // ProxyType 1 selects SOCKS5 and 0 selects HTTP.
    options.setValue(ProxyType, kind == Socks5 ? 1 : 0);
    // The name is qualified because the using directive would otherwise clash with the ProxyServer
    // class.
    options.setValue(ProxyValueNames::ProxyServer, QStringLiteral("127.0.0.1"));
    options.setValue(ProxyPort, QString::number(port));
    options.setValue(ProxyUser, user);
    // Callers pass the password in plain text; it is stored scrambled with the scrambler's key.
    options.setValue(ProxyPass, ProxyPasswordScrambler::scramble(password, ProxyPasswordScrambler::key()));
}

void tst_CorvaneProxies::throughProxy_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<int>("failure");

    QTest::newRow("HTTP, no authentication") << int(HttpOpen) << true << 0;
    QTest::newRow("HTTP, Basic authentication") << int(HttpBasic) << true << 0;
    QTest::newRow("HTTP, wrong password") << int(HttpBasic) << false << int(CV_StateHttpError);
    QTest::newRow("SOCKS5, user and password") << int(Socks5) << true << 0;
    QTest::newRow("SOCKS5, wrong password") << int(Socks5) << false << int(CV_StateNetworkError);
}

void tst_CorvaneProxies::throughProxy()
{
    QFETCH(int, kind);
    QFETCH(bool, rightPassword);
    QFETCH(int, failure);

    const ProxyServer::Kind proxyKind = kind == Socks5 ? ProxyServer::Socks5Proxy : ProxyServer::HttpProxy;
    const QString reason = ProxyServer::unavailableReason(proxyKind);
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    // The row kind and the password flag name the proxy folder and target; HttpBasic with the
    // right password gives 1-1.
    const QString name = QStringLiteral("%1-%2").arg(kind).arg(rightPassword);
    const QString folder = m_fixture.filePath(QStringLiteral("proxy-") + name);
    QVERIFY(QDir().mkpath(folder));
    ProxyServer proxy(proxyKind, folder);
    // Only the authenticated kinds get a user and password; the open proxy stores empty values.
    const QString user = kind == Socks5 ? kSocksUser : kind == HttpBasic ? kHttpUser : QString();
    const QString password = kind == Socks5 ? m_socksPassword : kind == HttpBasic ? m_httpPassword : QString();
    if (!user.isEmpty())
        proxy.setCredentials(user, password);
    QVERIFY2(proxy.start(), "the proxy did not start");
    // A wrong password is the right one with a prefix, so the proxy holds one password and the
    // library is given another.
    chooseProxy(Kind(kind), proxy.port(), user, rightPassword ? password : QStringLiteral("wrong") + password);

    const QString url = m_fixture.serviceUrl(QStringLiteral("/package.bin"));
    const QString target = m_fixture.filePath(QStringLiteral("proxied/%1.bin").arg(name));
    TaskRecorder recorder;
    QVERIFY(ORBDownloadTasks::instance().createTask(url, target, &TaskRecorder::callback, &recorder));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.isFinished(), TaskTimeoutMs);
    ORBDownloadTasks::instance().deleteTask(url);
    // httpGet runs while the proxy values are still set, so it is held to the same proxy as the
    // task.
    const QString body = ORBDownloadLibrary::httpGet(m_fixture.serviceUrl(QStringLiteral("/hello.txt")));
    // The Options values are cleared before any check can fail and return, so the next row starts
    // without them.
    RegistrySettings(ORBRegistryRoots::Options).remove(QString());

    if (failure != 0) {
        // Refused by the proxy, and never quietly sent around it.
        QCOMPARE(recorder.finalState(), failure);
        QVERIFY(!QFile::exists(target));
        QCOMPARE(body, QString());
        return;
    }
    QCOMPARE(recorder.finalState(), int(CV_StateComplete));
    QVERIFY(DownloadFixture::sameContent(target, m_fixture.dataPath(QStringLiteral("package.bin"))));
    QCOMPARE(body, QStringLiteral("through the proxy\n"));
    // The proxy saw the requests.
    const QString seen = proxy.log();
    // A SOCKS5 log is searched for the user name after username%, and an HTTP log for the
    // requested path.
    QVERIFY2(kind == Socks5 ? seen.contains(QStringLiteral("username%") + kSocksUser) : seen.contains(QStringLiteral("/package.bin")),
             qPrintable(seen));
    // The password never reaches the proxy's log.
    if (!password.isEmpty())
        QVERIFY(!seen.contains(password));
}

QTEST_GUILESS_MAIN(tst_CorvaneProxies)
#include "tst_corvaneproxies.moc"
