#include "DownloadFixture.h"
#include "TaskRecorder.h"

#include "core/ORBDownloadLibrary.h"
#include "core/ORBDownloadTasks.h"
#include "core/ORBRegistryRoots.h"
#include "network/ProxyPasswordScrambler.h"
#include "network/ProxyValueNames.h"
#include "platform/RegistrySettings.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int TaskTimeoutMs = 60000;
// The account the SOCKS5 proxy checks passwords against; made by
// scripts/install-deps.sh.
const QString kSocksUser = QStringLiteral("orb-proxy-test");
const QString kHttpUser = QStringLiteral("alice");

enum Kind { HttpOpen, HttpBasic, Socks5 };

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) > 0;
}

} // namespace

class tst_CorvaneProxies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void throughProxy_data();
    void throughProxy();

private:
    // Why the proxy of kind cannot run here; empty when it can.
    static QString missingPart(Kind kind);
    // Starts the proxy of kind on a free port; its log goes to logPath.
    bool startProxy(Kind kind, ListeningProcess *proxy, const QString &logPath);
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
    m_fixture.setTransferValues({{QStringLiteral("Retries"), 0}, {QStringLiteral("StallTimeout"), 5}});
    // Fresh for every run: nothing secret lives in the repository.
    m_httpPassword = QUuid::createUuid().toString(QUuid::Id128).left(20);
    m_socksPassword = QUuid::createUuid().toString(QUuid::Id128).left(20);
}

QString tst_CorvaneProxies::missingPart(Kind kind)
{
    if (kind != Socks5) {
        return QStandardPaths::findExecutable(QStringLiteral("tinyproxy")).isEmpty()
                   ? QStringLiteral("tinyproxy is not installed (scripts/install-deps.sh installs it)")
                   : QString();
    }
    if (QStandardPaths::findExecutable(QStringLiteral("danted"), {QStringLiteral("/usr/sbin")}).isEmpty())
        return QStringLiteral("danted is not installed (scripts/install-deps.sh installs dante-server)");
    // danted checks the password of a system account; only root may set one
    // and let danted read it.
    if (geteuid() != 0 || !getpwnam(kSocksUser.toLatin1().constData()))
        return QStringLiteral("the SOCKS5 test needs root and the account orb-proxy-test (scripts/install-deps.sh as root)");
    return QString();
}

bool tst_CorvaneProxies::startProxy(Kind kind, ListeningProcess *proxy, const QString &logPath)
{
    const quint16 port = ListeningProcess::freePort();
    const QString config = m_fixture.filePath(QStringLiteral("proxy-%1.conf").arg(port));
    if (kind == Socks5) {
        QProcess chpasswd;
        chpasswd.start(QStringLiteral("chpasswd"), QStringList());
        chpasswd.write((kSocksUser + QLatin1Char(':') + m_socksPassword + QLatin1Char('\n')).toUtf8());
        chpasswd.closeWriteChannel();
        if (!chpasswd.waitForFinished(10000) || chpasswd.exitCode() != 0)
            return false;
        const QString text = QStringLiteral("logoutput: %1\n"
                                            "internal: 127.0.0.1 port = %2\n"
                                            "external: 127.0.0.1\n"
                                            "socksmethod: username\n"
                                            "user.privileged: root\n"
                                            "user.unprivileged: nobody\n"
                                            "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                                            "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: connect error\n}\n")
                                 .arg(logPath)
                                 .arg(port);
        return writeFile(config, text)
               && proxy->startOnPort(QStandardPaths::findExecutable(QStringLiteral("danted"), {QStringLiteral("/usr/sbin")}),
                                     {QStringLiteral("-f"), config, QStringLiteral("-p"), config + QStringLiteral(".pid")},
                                     port);
    }
    QString text = QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nLogLevel Connect\n"
                                  "LogFile \"%2\"\nAllow 127.0.0.1\nDisableViaHeader Yes\n")
                       .arg(port)
                       .arg(logPath);
    if (kind == HttpBasic)
        text += QStringLiteral("BasicAuth %1 %2\n").arg(kHttpUser, m_httpPassword);
    return writeFile(config, text)
           && proxy->startOnPort(QStandardPaths::findExecutable(QStringLiteral("tinyproxy")), {QStringLiteral("-d"), QStringLiteral("-c"), config}, port);
}

void tst_CorvaneProxies::chooseProxy(Kind kind, quint16 port, const QString &user, const QString &password)
{
    using namespace ProxyValueNames;
    RegistrySettings options(ORBRegistryRoots::Options);
    options.setValue(UseProxy, int(CustomProxy));
    options.setValue(ProxyType, kind == Socks5 ? 1 : 0);
    options.setValue(ProxyServer, QStringLiteral("127.0.0.1"));
    options.setValue(ProxyPort, QString::number(port));
    options.setValue(ProxyUser, user);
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

    const QString reason = missingPart(Kind(kind));
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    const QString name = QStringLiteral("%1-%2").arg(kind).arg(rightPassword);
    const QString log = m_fixture.filePath(QStringLiteral("proxy-%1.log").arg(name));
    ListeningProcess proxy;
    QVERIFY2(startProxy(Kind(kind), &proxy, log),
             qPrintable(QStringLiteral("the proxy did not start: ") + QString::fromLocal8Bit(proxy.errors())));
    const QString user = kind == Socks5 ? kSocksUser : kind == HttpBasic ? kHttpUser : QString();
    const QString password = kind == Socks5 ? m_socksPassword : kind == HttpBasic ? m_httpPassword : QString();
    chooseProxy(Kind(kind), proxy.port(), user, rightPassword ? password : QStringLiteral("wrong") + password);

    const QString url = m_fixture.serviceUrl(QStringLiteral("/package.bin"));
    const QString target = m_fixture.filePath(QStringLiteral("proxied/%1.bin").arg(name));
    TaskRecorder recorder;
    QVERIFY(ORBDownloadTasks::instance().createTask(url, target, &TaskRecorder::callback, &recorder));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.isFinished(), TaskTimeoutMs);
    ORBDownloadTasks::instance().deleteTask(url);
    const QString body = ORBDownloadLibrary::httpGet(m_fixture.serviceUrl(QStringLiteral("/hello.txt")));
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
    QFile proxyLog(log);
    QVERIFY(proxyLog.open(QIODevice::ReadOnly));
    const QByteArray seen = proxyLog.readAll();
    QVERIFY2(kind == Socks5 ? seen.contains("username%orb-proxy-test") : seen.contains("/package.bin"), seen.constData());
    // The password never reaches the proxy's log.
    if (!password.isEmpty())
        QVERIFY(!seen.contains(password.toUtf8()));
}

QTEST_GUILESS_MAIN(tst_CorvaneProxies)
#include "tst_corvaneproxies.moc"
