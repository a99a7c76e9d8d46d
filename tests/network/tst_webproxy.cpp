/*
 * Sends a GET through a real proxy, started for each row, to the loopback peer. The client learns
 * about the proxy only through the options stored under ORBRegistryRoots::Options. Each row checks
 * success or ConnectFailed, and checks that the trace never shows the password. init gives each
 * row's proxy a fresh temporary folder, and cleanup deletes it unless the row failed.
 * throughProxy_data builds six rows for each of the two proxy kinds, and a kind whose proxy
 * program is unavailable is skipped.
 */
#include "LoopbackHttpPeer.h"
#include "NetworkTestEnvironment.h"
#include "ProxyServer.h"

#include "core/ORBRegistryRoots.h"
#include "network/CWebService.h"
#include "network/ProxyPasswordScrambler.h"
#include "network/ProxyValueNames.h"
#include "platform/RegistrySettings.h"

#include <QtTest>

// The socket client through real proxies: tinyproxy for HTTP CONNECT and
// dante for SOCKS5, each with and without authentication, as the options
// page would have configured them.
class tst_WebProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void throughProxy_data();
    void throughProxy();

private:
    void configureProxy(int proxyType, quint16 port, const QString &user, const QString &password);

    NetworkTestEnvironment m_environment;
    LoopbackHttpPeer m_peer;
    // The proxy's configuration and log, kept when the test fails.
    std::unique_ptr<QTemporaryDir> m_proxyFolder;
};

void tst_WebProxy::initTestCase()
{
    QVERIFY(m_environment.setUp());
    QVERIFY(m_peer.isListening());
}

void tst_WebProxy::init()
{
    m_proxyFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_proxyFolder->isValid());
}

void tst_WebProxy::cleanup()
{
    // Set just before the folder is destroyed, so a failed row's proxy configuration and log stay
    // on disk.
    m_proxyFolder->setAutoRemove(!QTest::currentTestFailed());
    m_proxyFolder.reset();
}

void tst_WebProxy::configureProxy(int proxyType, quint16 port, const QString &user, const QString &password)
{
    RegistrySettings options(ORBRegistryRoots::Options);
    options.setValue(ProxyValueNames::UseProxy, int(ProxyValueNames::CustomProxy));
    options.setValue(ProxyValueNames::ProxyType, proxyType);
    options.setValue(ProxyValueNames::ProxyServer, QStringLiteral("127.0.0.1"));
    options.setValue(ProxyValueNames::ProxyPort, QString::number(port));
    options.setValue(ProxyValueNames::ProxyUser, user);
    options.setValue(ProxyValueNames::ProxyPass,
                     password.isEmpty() ? QString()
                                        : ProxyPasswordScrambler::scramble(password, ProxyPasswordScrambler::key()));
}

void tst_WebProxy::throughProxy_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("proxyUser");
    QTest::addColumn<QString>("clientUser");
    QTest::addColumn<QString>("clientPassword");
    QTest::addColumn<QString>("targetHost");
    QTest::addColumn<bool>("succeeds");

    const QString user = QStringLiteral("orbproxy");
    const QString password = QStringLiteral("Pr0xy-pa55");
    const QString none;
    const QString loopback = QStringLiteral("127.0.0.1");
    const QString localhost = QStringLiteral("localhost");

    // The name goes into the row title, such as "socks5, wrong password"; the number is the
    // ProxyServer kind.
    const QList<QPair<const char *, int>> kinds{{"http", ProxyServer::HttpProxy},
                                                {"socks5", ProxyServer::Socks5Proxy}};
    for (const auto &kind : kinds) {
        QTest::addRow("%s, open", kind.first) << kind.second << none << none << none << loopback << true;
        QTest::addRow("%s, open, host by name", kind.first)
            << kind.second << none << none << none << localhost << true;
        // An open proxy answers without asking for the credentials, which
        // must then not be sent.
        QTest::addRow("%s, open, credentials set", kind.first)
            << kind.second << none << user << password << loopback << true;
        // When proxyUser is set, the proxy demands that user with the same password as password
        // above, so only the wrong-password and no-credentials rows must fail.
        QTest::addRow("%s, authenticated", kind.first)
            << kind.second << user << user << password << loopback << true;
        QTest::addRow("%s, wrong password", kind.first)
            << kind.second << user << user << QStringLiteral("wrong") << loopback << false;
        QTest::addRow("%s, no credentials", kind.first) << kind.second << user << none << none << loopback << false;
    }
}

void tst_WebProxy::throughProxy()
{
    QFETCH(int, kind);
    QFETCH(QString, proxyUser);
    QFETCH(QString, clientUser);
    QFETCH(QString, clientPassword);
    QFETCH(QString, targetHost);
    QFETCH(bool, succeeds);

    const auto proxyKind = ProxyServer::Kind(kind);
    // An empty reason means the proxy program can run here.
    const QString reason = ProxyServer::unavailableReason(proxyKind);
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));

    ProxyServer proxy(proxyKind, m_proxyFolder->path());
    if (!proxyUser.isEmpty())
        proxy.setCredentials(proxyUser, QStringLiteral("Pr0xy-pa55"));
    QVERIFY(proxy.start());
    // The stored proxy type is 0 for HTTP and 1 for SOCKS5.
    configureProxy(proxyKind == ProxyServer::HttpProxy ? 0 : 1, proxy.port(), clientUser, clientPassword);

    LoopbackHttpPeer::Reply reply;
    reply.pieces = {LoopbackHttpPeer::response("HTTP/1.1 200 OK", "Content-Length: 7\r\n", "proxied")};
    m_peer.setReply(reply);
    // Tracing starts before the request so the trace covers the proxy handshake as well.
    m_environment.startTrace(3);

    CWebService service;
    QVERIFY(service.SetUrl(QStringLiteral("http://%1:%2/api/item").arg(targetHost).arg(m_peer.port())));
    service.SetRequestType(CWebService::RequestGet);
    service.AddParam(QStringLiteral("id"), QStringLiteral("42"));
    const bool sent = service.SendRequest();
    // On a mismatch, the proxy's log is printed to show why it accepted or refused.
    QVERIFY2(sent == succeeds, qPrintable(proxy.log()));
    if (succeeds) {
        QVERIFY(service.WaitResponse());
        QCOMPARE(service.GetResponseText(), QStringLiteral("proxied"));
        // The request must reach the peer unchanged, with the Host line beginning with the target
        // as given, such as Host:localhost in the by-name rows.
        QVERIFY(m_peer.request().startsWith("GET /api/item?id=42 HTTP/1.1\r\nHost:" + targetHost.toLatin1()));
    } else {
        // A proxy that refuses the credentials surfaces as ConnectFailed.
        QCOMPARE(service.GetErrorCode(), int(CWebService::ConnectFailed));
    }

    const QString trace = m_environment.traceText();
    // Neither the password nor the base64 of user:password may appear in the trace; the latter is
    // how HTTP Basic proxy authentication carries credentials.
    if (!clientPassword.isEmpty()) {
        QVERIFY(!trace.contains(clientPassword));
        QVERIFY(!trace.contains(QString::fromLatin1((clientUser + QLatin1Char(':') + clientPassword).toUtf8().toBase64())));
    }
}

QTEST_GUILESS_MAIN(tst_WebProxy)
#include "tst_webproxy.moc"
