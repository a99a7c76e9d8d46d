/*
 * Tests VRegisterKey's status codes, its string read limit and its closed state, and the
 * install-path helpers. ORB_REGISTRY_DIR points the registry store at a temporary folder, and init
 * deletes the current user's Software tree before each test, so every test starts with no keys or
 * values.
 */
#include "core/ORBInstallPaths.h"
#include "core/ORBRegistryRoots.h"
#include "core/VRegisterKey.h"
#include "platform/RegistrySettings.h"
#include "platform/RegistryStore.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_RegisterKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void statusCodes();
    void stringBufferLimit_data();
    void stringBufferLimit();
    void closedKeyIsInvalid();
    void installPaths();

private:
    QTemporaryDir m_dir;
};

void tst_RegisterKey::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before any store is used, so all hives live under the temporary folder.
    qputenv("ORB_REGISTRY_DIR", QFile::encodeName(m_dir.path()));
}

void tst_RegisterKey::init()
{
    // Runs before each test, so keys from one test never reach the next.
    RegistryStore::forHive(RegistryHive::CurrentUser).deleteTree(QStringLiteral("Software"));
}

void tst_RegisterKey::statusCodes()
{
    VRegisterKey key;
    // open does not create a key; it reports FileNotFound and leaves the key closed.
    QCOMPARE(key.open(RegistryHive::CurrentUser, QStringLiteral("Software\\Kelmar\\ORB")), RegistryStatus::FileNotFound);
    QVERIFY(!key.isOpen());

    QCOMPARE(key.create(RegistryHive::CurrentUser, QStringLiteral("Software\\Kelmar\\ORB")), RegistryStatus::Success);
    QVERIFY(key.isOpen());
    QCOMPARE(key.setStringValue(QStringLiteral("Name"), QStringLiteral("广联")), RegistryStatus::Success);
    QCOMPARE(key.setDWordValue(QStringLiteral("Number"), 7), RegistryStatus::Success);

    QString text;
    quint32 number = 0;
    // Value names are matched without regard to case.
    QCOMPARE(key.queryStringValue(QStringLiteral("name"), &text), RegistryStatus::Success);
    QCOMPARE(text, QStringLiteral("广联"));
    QCOMPARE(key.queryDWordValue(QStringLiteral("NUMBER"), &number), RegistryStatus::Success);
    QCOMPARE(number, 7u);
    QCOMPARE(key.queryStringValue(QStringLiteral("Missing"), &text), RegistryStatus::FileNotFound);
    // A value of the wrong type is not converted; the query reports InvalidData.
    QCOMPARE(key.queryStringValue(QStringLiteral("Number"), &text), RegistryStatus::InvalidData);
    QCOMPARE(key.queryDWordValue(QStringLiteral("Name"), &number), RegistryStatus::InvalidData);

    VRegisterKey again;
    // Key paths are matched without regard to case too.
    QCOMPARE(again.open(RegistryHive::CurrentUser, QStringLiteral("SOFTWARE\\kelmar\\orb")), RegistryStatus::Success);
}

void tst_RegisterKey::stringBufferLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<long>("status");

    // StringBufferLength counts the terminating zero, so a string one shorter fits and one of full
    // length gives MoreData; writing succeeds either way, and only the read is limited.
    QTest::newRow("fits with its zero") << VRegisterKey::StringBufferLength - 1 << long(RegistryStatus::Success);
    QTest::newRow("one too long") << VRegisterKey::StringBufferLength << long(RegistryStatus::MoreData);
}

void tst_RegisterKey::stringBufferLimit()
{
    QFETCH(int, length);
    QFETCH(long, status);

    VRegisterKey key;
    QCOMPARE(key.create(RegistryHive::CurrentUser, QStringLiteral("Software\\Long")), RegistryStatus::Success);
    const QString text(length, QLatin1Char('x'));
    QCOMPARE(key.setStringValue(QStringLiteral("v"), text), RegistryStatus::Success);
    QString read;
    QCOMPARE(key.queryStringValue(QStringLiteral("v"), &read), status);
    // The text is compared only when the read succeeded.
    if (status == RegistryStatus::Success)
        QCOMPARE(read, text);
}

void tst_RegisterKey::closedKeyIsInvalid()
{
    VRegisterKey key;
    QString text;
    // A key never opened reports InvalidHandle for both reads and writes.
    QCOMPARE(key.queryStringValue(QStringLiteral("v"), &text), RegistryStatus::InvalidHandle);
    QCOMPARE(key.setDWordValue(QStringLiteral("v"), 1), RegistryStatus::InvalidHandle);
    QCOMPARE(key.create(RegistryHive::CurrentUser, QStringLiteral("Software\\x")), RegistryStatus::Success);
    // close returns the key to that same invalid state.
    key.close();
    QCOMPARE(key.setDWordValue(QStringLiteral("v"), 1), RegistryStatus::InvalidHandle);
}

void tst_RegisterKey::installPaths()
{
    // Empty because init cleared the values it reads.
    QVERIFY(ORBInstallPaths::installFolder().isEmpty());
    RegistrySettings root(ORBRegistryRoots::Root);
    root.setValue(ORBRegistryRoots::PathValue, QStringLiteral("/opt/kelmar/orb"));
    root.setValue(ORBRegistryRoots::VersionValue, QStringLiteral("2.1.0.5"));

    QCOMPARE(ORBInstallPaths::installFolder(), QStringLiteral("/opt/kelmar/orb"));
    // The service folder is the install folder, then "Core", the stored version and "Service",
    // with a trailing slash.
    QCOMPARE(ORBInstallPaths::serviceFolder(), QStringLiteral("/opt/kelmar/orb/Core/2.1.0.5/Service/"));
    // In this example the three trailing parts after the install root are dropped.
    QCOMPARE(ORBInstallPaths::installRoot(QStringLiteral("/opt/kelmar/Channels/ORBHomePage/1.0.0.1")),
             QStringLiteral("/opt/kelmar"));
}

QTEST_GUILESS_MAIN(tst_RegisterKey)
#include "tst_registerkey.moc"
