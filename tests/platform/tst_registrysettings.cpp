/*
 * Tests RegistrySettings, whose API follows QSettings, over the CurrentUser hive of RegistryStore,
 * kept in a temporary folder named by ORB_REGISTRY_DIR. Each value written through settings is
 * checked twice: once read back through settings under a differently spelled root, and once read
 * as the typed value in the store. init deletes the whole Software key before each test, so no
 * test sees another's values. When a test fails, the folder is kept on disk.
 */
#include "platform/RegistrySettings.h"
#include "platform/RegistryStore.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kRoot = QStringLiteral("HKEY_CURRENT_USER\\Software\\Kelmar\\ORB");
// Names the same key as kRoot with a short hive name and different case; reads through it must
// reach what was written through kRoot.
const QString kRootOtherSpelling = QStringLiteral("hkcu\\SoftWare\\KELMAR\\orb");
} // namespace

class tst_RegistrySettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void typesRoundTrip_data();
    void typesRoundTrip();
    void pathsAndGroups();
    void defaultValue();
    void removeTakesValueAndSubKey();
    void removeEmptyClearsGroup();
    void notAHive();

private:
    QTemporaryDir m_dir;
};

void tst_RegistrySettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Before the first use: the process-wide hives are opened there.
    qputenv("ORB_REGISTRY_DIR", QFile::encodeName(m_dir.path()));
}

void tst_RegistrySettings::init()
{
    // All test data lives under Software in this hive, so deleting that tree resets it.
    RegistryStore::forHive(RegistryHive::CurrentUser).deleteTree(QStringLiteral("Software"));
}

void tst_RegistrySettings::cleanupTestCase()
{
    m_dir.setAutoRemove(!QTest::currentTestFailed());
}

void tst_RegistrySettings::typesRoundTrip_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<quint32>("storedType");
    QTest::addColumn<QVariant>("read");

    // storedType is the registry type the store holds; read is what value() hands back.
    QTest::newRow("int") << QVariant(42) << quint32(RegistryValueType::DWord) << QVariant(42);
    QTest::newRow("negative int") << QVariant(-1) << quint32(RegistryValueType::DWord) << QVariant(-1);
    // 4000000000 does not fit in int, so it comes back as 4000000000 − 4294967296 = −294967296.
    QTest::newRow("unsigned, read as int like Qt does")
        << QVariant(4000000000u) << quint32(RegistryValueType::DWord) << QVariant(int(4000000000u));
    // 1 << 40 needs more than 32 bits, so it is stored as a QWord.
    QTest::newRow("64-bit") << QVariant(qint64(1) << 40) << quint32(RegistryValueType::QWord)
                            << QVariant(qint64(1) << 40);
    // Bools are stored as text "true" or "false" and read back as strings, not as bool.
    QTest::newRow("bool true") << QVariant(true) << quint32(RegistryValueType::String)
                               << QVariant(QStringLiteral("true"));
    QTest::newRow("bool false") << QVariant(false) << quint32(RegistryValueType::String)
                                << QVariant(QStringLiteral("false"));
    QTest::newRow("Chinese text") << QVariant(QStringLiteral("开始工作")) << quint32(RegistryValueType::String)
                                  << QVariant(QStringLiteral("开始工作"));
    QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})
                                 << quint32(RegistryValueType::MultiString)
                                 << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    QTest::newRow("bytes") << QVariant(QByteArray("\0\1", 2)) << quint32(RegistryValueType::Binary)
                           << QVariant(QByteArray("\0\1", 2));
    QTest::newRow("double as text") << QVariant(1.5) << quint32(RegistryValueType::String)
                                    << QVariant(QStringLiteral("1.5"));
}

void tst_RegistrySettings::typesRoundTrip()
{
    QFETCH(QVariant, written);
    QFETCH(quint32, storedType);
    QFETCH(QVariant, read);

    // The last path element is the value name and the ones before it are sub-keys, so this writes
    // value "Value" under Software\Kelmar\ORB\Options; the read uses backslashes and other case
    // for the same value.
    RegistrySettings(kRoot).setValue(QStringLiteral("Options/Value"), written);

    const QVariant back = RegistrySettings(kRootOtherSpelling).value(QStringLiteral("options\\value"));
    // Types are compared first because QVariant equality alone can match values of different
    // types.
    QCOMPARE(back.userType(), read.userType());
    QCOMPARE(back, read);
    const auto stored = RegistryStore::forHive(RegistryHive::CurrentUser)
                            .value(QStringLiteral("Software\\Kelmar\\ORB\\Options"), QStringLiteral("Value"));
    QVERIFY(stored);
    QCOMPARE(stored->type(), storedType);
    // Bools come back as strings, so this checks that converting back still gives the written
    // bool.
    if (written.userType() == QMetaType::Bool)
        QCOMPARE(back.toBool(), written.toBool());
}

void tst_RegistrySettings::pathsAndGroups()
{
    RegistrySettings settings(kRoot);
    settings.setValue(QStringLiteral("Channels/开始工作/Version"), QStringLiteral("1.0.0.2"));
    settings.setValue(QStringLiteral("Channels/Pakmon/Version"), QStringLiteral("3.0.0.1"));
    settings.setValue(QStringLiteral("Path"), QStringLiteral("/opt/orb"));

    settings.beginGroup(QStringLiteral("Channels"));
    QCOMPARE(settings.group(), QStringLiteral("Channels"));
    // Only the two sub-keys are listed, in this order; Channels holds no values of its own, so
    // childKeys is empty.
    QCOMPARE(settings.childGroups(), (QStringList{QStringLiteral("Pakmon"), QStringLiteral("开始工作")}));
    QVERIFY(settings.childKeys().isEmpty());
    settings.beginGroup(QStringLiteral("Pakmon"));
    QCOMPARE(settings.group(), QStringLiteral("Channels/Pakmon"));
    QCOMPARE(settings.childKeys(), QStringList{QStringLiteral("Version")});
    // A value read inside a group is relative to the joined group path "Channels/Pakmon".
    QCOMPARE(settings.value(QStringLiteral("Version")).toString(), QStringLiteral("3.0.0.1"));
    settings.endGroup();
    settings.endGroup();

    QVERIFY(settings.contains(QStringLiteral("Path")));
    QVERIFY(!settings.contains(QStringLiteral("Channels"))); // a key, not a value
    // A missing value yields the given default.
    QCOMPARE(settings.value(QStringLiteral("Missing"), 7).toInt(), 7);
    QCOMPARE(settings.status(), QSettings::NoError);
}

void tst_RegistrySettings::defaultValue()
{
    RegistrySettings settings(kRoot);
    // "Default" is stored as the key's unnamed value, which the store lookup with an empty name
    // finds. It reads back as "Shell/." and is listed as "Default".
    settings.setValue(QStringLiteral("Shell/Default"), QStringLiteral("open"));
    QCOMPARE(settings.value(QStringLiteral("Shell/.")).toString(), QStringLiteral("open"));
    const auto stored =
        RegistryStore::forHive(RegistryHive::CurrentUser).value(QStringLiteral("Software\\Kelmar\\ORB\\Shell"), {});
    QVERIFY(stored);
    QCOMPARE(stored->toString(), QStringLiteral("open"));
    settings.beginGroup(QStringLiteral("Shell"));
    QCOMPARE(settings.childKeys(), QStringList{QStringLiteral("Default")});
}

void tst_RegistrySettings::removeTakesValueAndSubKey()
{
    RegistrySettings settings(kRoot);
    settings.setValue(QStringLiteral("Skin"), 1);
    settings.setValue(QStringLiteral("Skin/Current"), 2);
    settings.setValue(QStringLiteral("Skins/Current"), 3);

    // Removal ignores case and takes both the value "Skin" and the sub-key "Skin" with its values.
    // "Skins" survives although its name starts with the same text.
    settings.remove(QStringLiteral("skin"));
    QVERIFY(!settings.contains(QStringLiteral("Skin")));
    QVERIFY(!settings.contains(QStringLiteral("Skin/Current")));
    QCOMPARE(settings.value(QStringLiteral("Skins/Current")).toInt(), 3);
    QCOMPARE(settings.childGroups(), QStringList{QStringLiteral("Skins")});
}

void tst_RegistrySettings::removeEmptyClearsGroup()
{
    RegistrySettings settings(kRoot);
    settings.setValue(QStringLiteral("Apps/One/ProcName"), QStringLiteral("one"));
    settings.setValue(QStringLiteral("Apps/Count"), 1);
    settings.setValue(QStringLiteral("Keep"), 1);

    settings.beginGroup(QStringLiteral("Apps"));
    // An empty name inside a group clears everything in it, sub-keys and values; "Keep", outside
    // the group, stays.
    settings.remove(QString());
    QVERIFY(settings.childGroups().isEmpty());
    QVERIFY(settings.childKeys().isEmpty());
    settings.endGroup();
    QVERIFY(settings.contains(QStringLiteral("Keep")));
}

void tst_RegistrySettings::notAHive()
{
    // An unknown hive name gives AccessError. Reads then return the default and writes do not
    // land.
    RegistrySettings settings(QStringLiteral("HKEY_NOWHERE\\Software"));
    QCOMPARE(settings.status(), QSettings::AccessError);
    QCOMPARE(settings.value(QStringLiteral("x"), QStringLiteral("fallback")).toString(), QStringLiteral("fallback"));
    settings.setValue(QStringLiteral("x"), 1);
    QVERIFY(!settings.contains(QStringLiteral("x")));
}

QTEST_GUILESS_MAIN(tst_RegistrySettings)
#include "tst_registrysettings.moc"
