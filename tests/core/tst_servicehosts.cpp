/*
 * Tests how the update service's base address is read from the Services registry root: a missing
 * or empty value falls back to defaultBaseUrl, a stored one is kept, with surrounding spaces and
 * trailing slashes removed. url() appends a path to that base, and changing one service's value
 * must leave another service's address as it was.
 */
#include "CoreTestEnvironment.h"

#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "platform/RegistrySettings.h"

#include <QtTest>

class tst_ServiceHosts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_environment.setUp()); }
    void address_data();
    void address();

private:
    CoreTestEnvironment m_environment;
};

void tst_ServiceHosts::address_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing: the local reference service") << QVariant() << ORBServiceHosts::defaultBaseUrl();
    QTest::newRow("empty: the local reference service") << QVariant(QString()) << ORBServiceHosts::defaultBaseUrl();
    QTest::newRow("as stored") << QVariant(QStringLiteral("https://svc.example.com:8443"))
                               << QStringLiteral("https://svc.example.com:8443");
    // Surrounding spaces and every trailing slash are removed, not just one.
    QTest::newRow("trailing slashes dropped") << QVariant(QStringLiteral(" http://10.0.0.5// "))
                                              << QStringLiteral("http://10.0.0.5");
}

void tst_ServiceHosts::address()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);

    RegistrySettings settings(ORBRegistryRoots::Services);
    const QString name = ORBServiceHosts::valueName(ORBServiceHosts::UpdateService);
    // Read before the write, so any change caused by it would show.
    const QString otherBefore = ORBServiceHosts::baseUrl(ORBServiceHosts::ServiceSite);
    // The missing row removes the value, so one left by an earlier row cannot leak in.
    if (stored.isValid())
        settings.setValue(name, stored);
    else
        settings.remove(name);

    QCOMPARE(ORBServiceHosts::baseUrl(ORBServiceHosts::UpdateService), expected);
    QCOMPARE(ORBServiceHosts::url(ORBServiceHosts::UpdateService, QStringLiteral("/ServerConfig.xml")),
             expected + QStringLiteral("/ServerConfig.xml"));
    // One service's address never moves another's.
    QCOMPARE(ORBServiceHosts::baseUrl(ORBServiceHosts::ServiceSite), otherBefore);
}

QTEST_GUILESS_MAIN(tst_ServiceHosts)
#include "tst_servicehosts.moc"
