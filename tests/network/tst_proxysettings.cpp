/*
 * Checks how proxy settings are resolved from the options key, the Internet settings key and the
 * proxy environment variables, both for raw sockets through ProxySettings::load and for Qt through
 * ORBApplicationProxy. It also checks the fixed-length password scrambling those settings store.
 * Each data-driven case rewrites both registry keys from scratch with writeValues and resets the
 * proxy variables with setEnvironment before loading, so no row depends on an earlier one.
 * UseProxy in the options picks the source: absent or 0 means direct, 1 means the system settings,
 * and 2 or 3 means the custom values. Once ProxyEnable is present in the Internet settings, the
 * environment variables are not read.
 */
#include "../core/CoreTestEnvironment.h"

#include "core/ORBRegistryRoots.h"
#include "network/EnvironmentProxy.h"
#include "network/ORBApplicationProxy.h"
#include "network/ProxyPasswordScrambler.h"
#include "network/ProxySettings.h"
#include "network/ProxyValueNames.h"
#include "platform/RegistrySettings.h"

#include <QtTest>

using namespace ProxyValueNames;

namespace {

const QString kNoValue = QStringLiteral("<none>");
// Both lower- and upper-case spellings are listed so that setEnvironment clears every variable a
// row might set, including HTTP_PROXY and ALL_PROXY.
const char *const kEnvironmentNames[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                         "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "HTTP_PROXY"};

// name=value pairs; a value of kNoValue removes the registry value.
using Values = QMap<QString, QVariant>;

// Clears the key with remove(QString()) before writing, so an empty Values is how tests reset a
// key and values from one row cannot leak into the next.
void writeValues(const QString &key, const Values &values)
{
    RegistrySettings settings(key);
    settings.remove(QString());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// Unsets all eight proxy variables first, then applies each assignment; an empty list therefore
// leaves none set, which is what cleanup relies on. The text is split at the first '=', so
// "no_proxy=a=b" sets no_proxy to "a=b".
void setEnvironment(const QStringList &assignments)
{
    for (const char *name : kEnvironmentNames)
        qunsetenv(name);
    for (const QString &assignment : assignments) {
        const int equals = assignment.indexOf(QLatin1Char('='));
        qputenv(assignment.left(equals).toLatin1().constData(), assignment.mid(equals + 1).toUtf8());
    }
}

// Builds the expected record for a row; user and password default to empty, which is what the rows
// expect when no credentials are configured.
ProxySettings proxy(int type, const QString &server, const QString &port, const QString &user = QString(),
                    const QString &password = QString())
{
    ProxySettings settings;
    settings.type = type;
    settings.server = server;
    settings.port = port;
    settings.user = user;
    settings.password = password;
    return settings;
}

// Rows scramble passwords with this key, and keyIsASetting shows that key() returns it when no
// ProxyPassKey is stored, so load recovers the plain text.
const QString kKey = ProxyPasswordScrambler::DefaultKey;

} // namespace

// Lets ProxySettings be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ProxySettings)

class tst_ProxySettings : public QObject
{
    Q_OBJECT

private slots:
    // A failure here stops the run before any case writes settings.
    void initTestCase() { QVERIFY(m_environment.setUp()); }
    // Runs after every test function and every data row, so variables set for one row cannot reach
    // later tests; registry keys are reset by each test's own writeValues instead.
    void cleanup() { setEnvironment({}); }

    void socketSide_data();
    void socketSide();
    void socketSideStoresTheProcessRecord();
    void concurrentLoadsNeverTearTheRecord();
    void qtSide_data();
    void qtSide();
    void environmentFactoryHonoursNoProxy();

    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void unscrambleKnownLayout();
    void unscrambleRefuses_data();
    void unscrambleRefuses();
    void scrambleRefusesWhatDoesNotFit();
    void keyIsASetting();

private:
    CoreTestEnvironment m_environment;
};

// Columns: options values, Internet settings values, environment assignments, target URL, and the
// record load must return; a default ProxySettings stands for a direct connection.
void tst_ProxySettings::socketSide_data()
{
    QTest::addColumn<Values>("options");
    QTest::addColumn<Values>("internet");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("target");
    QTest::addColumn<ProxySettings>("expected");

    // Every scrambled value has the fixed stored length, so secret.left(99) in a later row is a
    // valid value cut short by one character.
    const QString secret = ProxyPasswordScrambler::scramble(QStringLiteral("s3cret"), kKey);
    const Values system{{UseProxy, 1}};
    const Values enabled{{ProxyEnable, 1}};
    const QString http = QStringLiteral("http://files.example.com/a.zip");

    QTest::newRow("no UseProxy: direct") << Values() << Values() << QStringList() << http << ProxySettings();
    QTest::newRow("UseProxy 0: direct") << Values{{UseProxy, 0}} << Values() << QStringList() << http
                                        << ProxySettings();
    // Plain "host:port" text is taken as an HTTP proxy split at the colon.
    QTest::newRow("system proxy:8080")
        << system << Values{{ProxyEnable, 1}, {ProxyServer, QStringLiteral("proxy:8080")}} << QStringList() << http
        << proxy(ProxySettings::ProxyHttp, QStringLiteral("proxy"), QStringLiteral("8080"));
    // In a protocol list, the http= entry is chosen for an http target even when ftp and socks
    // entries surround it.
    QTest::newRow("system list: the http entry")
        << system << Values{{ProxyEnable, 1}, {ProxyServer, QStringLiteral("ftp=a:21;http=b:80;socks=c:1080")}}
        << QStringList() << http << proxy(ProxySettings::ProxyHttp, QStringLiteral("b"), QStringLiteral("80"));
    // With no http entry the socks entry is used, as SOCKS5.
    QTest::newRow("system list: socks only")
        << system << Values{{ProxyEnable, 1}, {ProxyServer, QStringLiteral("socks=c:1080")}} << QStringList() << http
        << proxy(ProxySettings::ProxySocks5, QStringLiteral("c"), QStringLiteral("1080"));
    // An https= entry does not serve an http target, so a list with no usable entry gives direct.
    QTest::newRow("system list: neither http nor socks")
        << system << Values{{ProxyEnable, 1}, {ProxyServer, QStringLiteral("ftp=a:21;https=d:443")}}
        << QStringList() << http << ProxySettings();
    // A server without ":port" gives direct; no default port is filled in for system text.
    QTest::newRow("system text without a port") << system
                                                << Values{{ProxyEnable, 1}, {ProxyServer, QStringLiteral("proxy")}}
                                                << QStringList() << http << ProxySettings();
    QTest::newRow("system proxy switched off")
        << system << Values{{ProxyEnable, 0}, {ProxyServer, QStringLiteral("proxy:8080")}} << QStringList() << http
        << ProxySettings();
    // ProxyEnable present, even with no server, stops http_proxy from being read.
    QTest::newRow("system switch set, environment ignored")
        << system << enabled << QStringList{QStringLiteral("http_proxy=http://e:3128")} << http << ProxySettings();
    // User info is percent-decoded (%40 to '@', %3A to ':'), and neither the scheme nor the
    // trailing slash ends up in server or port.
    QTest::newRow("no system switch: http_proxy")
        << system << Values() << QStringList{QStringLiteral("http_proxy=http://u%40x:p%3Aw@e:3128/")} << http
        << proxy(ProxySettings::ProxyHttp, QStringLiteral("e"), QStringLiteral("3128"), QStringLiteral("u@x"),
                 QStringLiteral("p:w"));
    // An https target picks https_proxy over http_proxy; a value without a scheme is still an HTTP
    // proxy.
    QTest::newRow("no system switch: https_proxy for https")
        << system << Values()
        << QStringList{QStringLiteral("http_proxy=e:3128"), QStringLiteral("https_proxy=f:3129")}
        << QStringLiteral("https://files.example.com/")
        << proxy(ProxySettings::ProxyHttp, QStringLiteral("f"), QStringLiteral("3129"));
    // socks5h maps to SOCKS5 and, with no port given, 1080 is filled in; upper-case ALL_PROXY is
    // read.
    QTest::newRow("no system switch: all_proxy socks5h")
        << system << Values() << QStringList{QStringLiteral("ALL_PROXY=socks5h://s")} << http
        << proxy(ProxySettings::ProxySocks5, QStringLiteral("s"), QStringLiteral("1080"));
    // Only lower-case http_proxy counts for HTTP, so HTTP_PROXY alone leaves the connection
    // direct.
    QTest::newRow("no system switch: HTTP_PROXY is not trusted")
        << system << Values() << QStringList{QStringLiteral("HTTP_PROXY=e:3128")} << http << ProxySettings();
    // no_proxy is split at commas with spaces allowed; ".example.com" covers files.example.com, so
    // the proxy is bypassed.
    QTest::newRow("no system switch: no_proxy domain")
        << system << Values()
        << QStringList{QStringLiteral("http_proxy=e:3128"), QStringLiteral("no_proxy=localhost, .example.com")}
        << http << ProxySettings();
    // Neither example.org nor *.test matches files.example.com, so http_proxy applies.
    QTest::newRow("no system switch: no_proxy other domain")
        << system << Values()
        << QStringList{QStringLiteral("http_proxy=e:3128"), QStringLiteral("no_proxy=example.org,*.test")} << http
        << proxy(ProxySettings::ProxyHttp, QStringLiteral("e"), QStringLiteral("3128"));
    // socks4 is not a scheme load accepts, so the row expects direct rather than a SOCKS record.
    QTest::newRow("no system switch: unknown proxy scheme")
        << system << Values() << QStringList{QStringLiteral("http_proxy=socks4://e:1080")} << http
        << ProxySettings();
    // Custom mode needs ProxyType; without it the server and port are ignored.
    QTest::newRow("custom, ProxyType missing: direct")
        << Values{{UseProxy, 2}, {ProxyServer, QStringLiteral("p")}, {ProxyPort, QStringLiteral("3128")}}
        << Values() << QStringList() << http << ProxySettings();
    // An all-ones unsigned ProxyType is not accepted as any type and also gives direct.
    QTest::newRow("custom, ProxyType 0xFFFFFFFF: direct")
        << Values{{UseProxy, 2}, {ProxyType, 0xFFFFFFFFu}, {ProxyServer, QStringLiteral("p")},
                  {ProxyPort, QStringLiteral("3128")}}
        << Values() << QStringList() << http << ProxySettings();
    // ProxyType 0 is HTTP, and the scrambled ProxyPass comes back as the plain "s3cret".
    QTest::newRow("custom HTTP with user and password")
        << Values{{UseProxy, 2}, {ProxyType, 0}, {ProxyServer, QStringLiteral("p")}, {ProxyPort, QStringLiteral("3128")},
                  {ProxyUser, QStringLiteral("alice")}, {ProxyPass, secret}}
        << Values() << QStringList() << http
        << proxy(ProxySettings::ProxyHttp, QStringLiteral("p"), QStringLiteral("3128"), QStringLiteral("alice"),
                 QStringLiteral("s3cret"));
    // ProxyType 5 gives SOCKS5 here, as ProxyType 1 does in later tests; an IP address is kept as
    // server text.
    QTest::newRow("custom SOCKS5; UseProxy 3 counts as 2")
        << Values{{UseProxy, 3}, {ProxyType, 5}, {ProxyServer, QStringLiteral("10.0.0.9")},
                  {ProxyPort, QStringLiteral("1080")}}
        << Values() << QStringList() << http
        << proxy(ProxySettings::ProxySocks5, QStringLiteral("10.0.0.9"), QStringLiteral("1080"));
    // A ProxyPass that fails to unscramble drops only the password; the proxy and user stay.
    QTest::newRow("custom, password of 99 bytes: none")
        << Values{{UseProxy, 2}, {ProxyType, 0}, {ProxyServer, QStringLiteral("p")}, {ProxyPort, QStringLiteral("3128")},
                  {ProxyUser, QStringLiteral("alice")}, {ProxyPass, secret.left(99)}}
        << Values() << QStringList() << http
        << proxy(ProxySettings::ProxyHttp, QStringLiteral("p"), QStringLiteral("3128"), QStringLiteral("alice"));
    // A port with a non-digit drops the whole proxy, not just the port.
    QTest::newRow("custom, non-numeric port: direct")
        << Values{{UseProxy, 2}, {ProxyType, 0}, {ProxyServer, QStringLiteral("p")}, {ProxyPort, QStringLiteral("31a8")}}
        << Values() << QStringList() << http << ProxySettings();
    // 70000 exceeds the 16-bit port range of 65535, so the proxy is dropped.
    QTest::newRow("custom, port out of range: direct")
        << Values{{UseProxy, 2}, {ProxyType, 0}, {ProxyServer, QStringLiteral("p")}, {ProxyPort, QStringLiteral("70000")}}
        << Values() << QStringList() << http << ProxySettings();
    // A port without a server gives direct.
    QTest::newRow("custom, no server: direct")
        << Values{{UseProxy, 2}, {ProxyType, 0}, {ProxyPort, QStringLiteral("3128")}} << Values() << QStringList()
        << http << ProxySettings();
}

// Fields are compared one at a time so that a mismatch reports which field differs.
void tst_ProxySettings::socketSide()
{
    QFETCH(Values, options);
    QFETCH(Values, internet);
    QFETCH(QStringList, environment);
    QFETCH(QString, target);
    QFETCH(ProxySettings, expected);

    writeValues(ORBRegistryRoots::Options, options);
    writeValues(ORBRegistryRoots::InternetSettings, internet);
    setEnvironment(environment);

    const ProxySettings loaded = ProxySettings::load(QUrl(target));
    QCOMPARE(loaded.type, expected.type);
    QCOMPARE(loaded.server, expected.server);
    QCOMPARE(loaded.port, expected.port);
    QCOMPARE(loaded.user, expected.user);
    QCOMPARE(loaded.password, expected.password);
}

// load also stores its result as the record current() returns; a second load with empty options
// replaces it with a ProxyNone record, so current() follows the latest load.
void tst_ProxySettings::socketSideStoresTheProcessRecord()
{
    writeValues(ORBRegistryRoots::Options, {{UseProxy, 2}, {ProxyType, 1}, {ProxyServer, QStringLiteral("s")},
                                            {ProxyPort, QStringLiteral("1080")}});
    const ProxySettings loaded = ProxySettings::load();
    QVERIFY(ProxySettings::current() == loaded);
    writeValues(ORBRegistryRoots::Options, {});
    ProxySettings::load();
    QCOMPARE(ProxySettings::current().type, int(ProxySettings::ProxyNone));
}

// Four threads each call load and current 200 times while the settings stay fixed. Any result
// differing from the expected record counts as torn, for example a server from one load paired
// with the port of another. The counter is atomic because all threads add to it.
void tst_ProxySettings::concurrentLoadsNeverTearTheRecord()
{
    const ProxySettings expected = proxy(ProxySettings::ProxySocks5, QStringLiteral("socks.example.com"),
                                         QStringLiteral("1080"), QStringLiteral("bob"), QStringLiteral("pw"));
    writeValues(ORBRegistryRoots::Options,
                {{UseProxy, 2}, {ProxyType, 1}, {ProxyServer, expected.server}, {ProxyPort, expected.port},
                 {ProxyUser, expected.user}, {ProxyPass, ProxyPasswordScrambler::scramble(expected.password, kKey)}});
    std::atomic<int> torn{0};
    QVector<QThread *> threads;
    for (int i = 0; i < 4; ++i) {
        // The lambda captures torn and expected by reference; every thread is waited for before
        // the function returns.
        threads.append(QThread::create([&] {
            for (int n = 0; n < 200; ++n) {
                if (!(ProxySettings::load() == expected) || !(ProxySettings::current() == expected))
                    ++torn;
            }
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        // Waits up to a minute for each thread before deleting it.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    QCOMPARE(torn.load(), 0);
}

// Columns: settings, the source build must report, and the QNetworkProxy fields it must fill.
// DefaultProxy with an empty host and port 0 is what a default-constructed QNetworkProxy holds, so
// such rows mean build left the proxy untouched.
void tst_ProxySettings::qtSide_data()
{
    QTest::addColumn<Values>("options");
    QTest::addColumn<Values>("internet");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    const Values system{{UseProxy, 1}};
    const int def = QNetworkProxy::DefaultProxy;

    // No UseProxy reports NoProxy as the source, yet the proxy object stays default.
    QTest::newRow("no UseProxy") << Values() << Values() << int(ORBApplicationProxy::NoProxy) << def << QString() << 0
                                 << QString() << QString();
    QTest::newRow("system proxy:8080") << system << Values{{ProxyEnable, 1}, {ProxyServer, QStringLiteral("proxy:8080")}}
                                       << int(ORBApplicationProxy::Configured) << int(QNetworkProxy::HttpProxy)
                                       << QStringLiteral("proxy") << 8080 << QString() << QString();
    // Whether the list has socks or not, build takes the first entry that is not ftp, here
    // http=b:80.
    QTest::newRow("system list: first entry without ftp")
        << system << Values{{ProxyEnable, 1}, {ProxyServer, QStringLiteral("ftp=a:21;http=b:80;socks=c:1080")}}
        << int(ORBApplicationProxy::Configured) << int(QNetworkProxy::HttpProxy) << QStringLiteral("b") << 80
        << QString() << QString();
    // The socks entry comes first, so build takes c:1080 as Socks5Proxy even though an http entry
    // follows.
    QTest::newRow("system list: socks first")
        << system << Values{{ProxyEnable, 1}, {ProxyServer, QStringLiteral("socks=c:1080;http=b:80")}}
        << int(ORBApplicationProxy::Configured) << int(QNetworkProxy::Socks5Proxy) << QStringLiteral("c") << 1080
        << QString() << QString();
    // With ProxyEnable 0 the source is still Configured, but the proxy stays default.
    QTest::newRow("system switched off")
        << system << Values{{ProxyEnable, 0}, {ProxyServer, QStringLiteral("proxy:8080")}}
        << int(ORBApplicationProxy::Configured) << def << QString() << 0 << QString() << QString();
    // Without ProxyEnable, build reports Environment and fills nothing;
    // environmentFactoryHonoursNoProxy covers that path.
    QTest::newRow("no system switch: the environment") << system << Values() << int(ORBApplicationProxy::Environment)
                                                       << def << QString() << 0 << QString() << QString();
    // A non-Latin password survives scrambling and reaches QNetworkProxy::password unchanged.
    QTest::newRow("custom SOCKS5 with password")
        << Values{{UseProxy, 2}, {ProxyType, 1}, {ProxyServer, QStringLiteral("s")}, {ProxyPort, QStringLiteral("1080")},
                  {ProxyUser, QStringLiteral("bob")},
                  {ProxyPass, ProxyPasswordScrambler::scramble(QStringLiteral("代理密码"), kKey)}}
        << Values() << int(ORBApplicationProxy::Configured) << int(QNetworkProxy::Socks5Proxy) << QStringLiteral("s")
        << 1080 << QStringLiteral("bob") << QStringLiteral("代理密码");
    // Custom mode without a server reports Configured but leaves the proxy default.
    QTest::newRow("custom without a server: a default proxy")
        << Values{{UseProxy, 2}, {ProxyType, 0}} << Values() << int(ORBApplicationProxy::Configured) << def
        << QString() << 0 << QString() << QString();
}

// Enums are compared as ints so that the data columns can hold them as plain int.
void tst_ProxySettings::qtSide()
{
    QFETCH(Values, options);
    QFETCH(Values, internet);
    QFETCH(int, source);
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);

    writeValues(ORBRegistryRoots::Options, options);
    writeValues(ORBRegistryRoots::InternetSettings, internet);

    QNetworkProxy built;
    QCOMPARE(int(ORBApplicationProxy::build(&built)), source);
    QCOMPARE(int(built.type()), type);
    QCOMPARE(built.hostName(), host);
    QCOMPARE(int(built.port()), port);
    QCOMPARE(built.user(), user);
    QCOMPARE(built.password(), password);
}

void tst_ProxySettings::environmentFactoryHonoursNoProxy()
{
    writeValues(ORBRegistryRoots::Options, {{UseProxy, 1}});
    writeValues(ORBRegistryRoots::InternetSettings, {});
    setEnvironment({QStringLiteral("http_proxy=http://e:3128"), QStringLiteral("no_proxy=127.0.0.1,localhost")});
    ORBApplicationProxy::install();

    // value(0) returns a default proxy on an empty list, so a missing answer fails the comparison
    // instead of reading past the end.
    const auto direct = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://127.0.0.1/x"))));
    QCOMPARE(direct.value(0).type(), QNetworkProxy::NoProxy);
    const auto proxied = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://example.com/"))));
    QCOMPARE(proxied.value(0).type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxied.value(0).hostName(), QStringLiteral("e"));
    QCOMPARE(proxied.value(0).port(), quint16(3128));
    // Removes the application factory so that later tests go back to Qt's default lookup.
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
}

// Passwords from one character up to 45; scrambleRefusesWhatDoesNotFit shows that 46 is refused,
// so 45 is the upper edge.
void tst_ProxySettings::scrambleRoundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << QStringLiteral("pass word!");
    QTest::newRow("chinese") << QStringLiteral("广联代理密码");
    QTest::newRow("40 characters") << QStringLiteral("0123456789abcdefghijABCDEFGHIJ!@#$%^&*()");
    QTest::newRow("45 bytes, the most that fits") << QString(45, QLatin1Char('x'));
    QTest::newRow("one character") << QStringLiteral("a");
}

// Every stored value has StoredLength characters whatever the password's length. The plain text
// must not appear inside it when the password is longer than five characters, since shorter ones
// could turn up by chance.
void tst_ProxySettings::scrambleRoundTrip()
{
    QFETCH(QString, password);
    const QString stored = ProxyPasswordScrambler::scramble(password, kKey);
    QCOMPARE(stored.size(), ProxyPasswordScrambler::StoredLength);
    if (password.size() > 5)
        QVERIFY(!stored.contains(password));
    QCOMPARE(ProxyPasswordScrambler::unscramble(stored, kKey), password);
}

void tst_ProxySettings::unscrambleKnownLayout()
{
    // "a" is "YQ==" in Base64; the key's bits 0..3 of 'Q', 'x', 'w', 'P' shift
    // by 2, 1, 2, 1. Then the length, the key length and the key, each byte
    // raised by one.
    const QString stored = QStringLiteral("[R?>") + QString(56, QLatin1Char('.')) + QStringLiteral("EN")
                           + QStringLiteral("RyxQmbjoTijgu") + QString(25, QLatin1Char('.'));
    // The layout is exactly 100 characters; the 99- and 101-character rows of unscrambleRefuses
    // are both refused.
    QCOMPARE(stored.size(), 100);
    QCOMPARE(ProxyPasswordScrambler::unscramble(stored, kKey), QStringLiteral("a"));
}

// Each row must unscramble to an empty string. Two rows alter one character of a valid value at
// index 60 or 61, the length fields that follow the 60-character scrambled part laid out in
// unscrambleKnownLayout.
void tst_ProxySettings::unscrambleRefuses_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key");
    const QString good = ProxyPasswordScrambler::scramble(QStringLiteral("pw"), kKey);
    QString wrongLength = good;
    wrongLength[60] = QLatin1Char('~');
    QString wrongKeyLength = good;
    wrongKeyLength[61] = QLatin1Char('B');

    QTest::newRow("99 bytes") << good.left(99) << kKey;
    QTest::newRow("101 bytes") << good + QLatin1Char('x') << kKey;
    // A valid value read with another key is refused rather than turned into wrong text.
    QTest::newRow("another key") << good << QStringLiteral("QxwPlainShifu");
    QTest::newRow("length beyond the scrambled part") << wrongLength << kKey;
    QTest::newRow("key length differs") << wrongKeyLength << kKey;
    // Empty key and empty stored text are refused too.
    QTest::newRow("empty key") << good << QString();
    QTest::newRow("empty") << QString() << kKey;
}

void tst_ProxySettings::unscrambleRefuses()
{
    QFETCH(QString, stored);
    QFETCH(QString, key);
    QCOMPARE(ProxyPasswordScrambler::unscramble(stored, key), QString());
}

void tst_ProxySettings::scrambleRefusesWhatDoesNotFit()
{
    // scramble returns empty for a 46-character password (one over the 45 that fit), for an empty
    // key, and for a 39-character key.
    QCOMPARE(ProxyPasswordScrambler::scramble(QString(46, QLatin1Char('x')), kKey), QString());
    QCOMPARE(ProxyPasswordScrambler::scramble(QStringLiteral("pw"), QString()), QString());
    QCOMPARE(ProxyPasswordScrambler::scramble(QStringLiteral("pw"), QString(39, QLatin1Char('k'))), QString());
    // A key in Chinese works both ways.
    const QString key = QStringLiteral("密钥Key");
    QCOMPARE(ProxyPasswordScrambler::unscramble(ProxyPasswordScrambler::scramble(QStringLiteral("pw"), key), key),
             QStringLiteral("pw"));
}

void tst_ProxySettings::keyIsASetting()
{
    // key() returns the default while no ProxyPassKey is stored and the stored one once it is
    // written, and load unscrambles ProxyPass with it. The options are cleared at the end so that
    // later tests use the default key again.
    QCOMPARE(ProxyPasswordScrambler::key(), kKey);
    const QString otherKey = QStringLiteral("SiteSpecificKey");
    writeValues(ORBRegistryRoots::Options,
                {{UseProxy, 2}, {ProxyType, 0}, {ProxyServer, QStringLiteral("p")}, {ProxyPort, QStringLiteral("80")},
                 {ProxyUser, QStringLiteral("u")}, {ProxyPassKey, otherKey},
                 {ProxyPass, ProxyPasswordScrambler::scramble(QStringLiteral("pw"), otherKey)}});
    QCOMPARE(ProxyPasswordScrambler::key(), otherKey);
    QCOMPARE(ProxySettings::load().password, QStringLiteral("pw"));
    writeValues(ORBRegistryRoots::Options, {});
}

QTEST_GUILESS_MAIN(tst_ProxySettings)
#include "tst_proxysettings.moc"
