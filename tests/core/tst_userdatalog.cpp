/*
 * Checks how usage events become trace records. fillsDefaults and namesTheEdition call
 * ORBUserTraceRecord's static fromEvent and editionWord directly with a hand-built Context.
 * mirrorsEachRecordWithItsDefaults goes through the ORBUserDataLogUtils singleton, which takes its
 * context from registry values the test writes first, and then reads the JSON records that
 * CoreTestEnvironment collected. The environment is set up once in initTestCase. The last test
 * needs that setup and expects to find exactly the two records it creates itself.
 */
#include "CoreTestEnvironment.h"

#include "core/ORBRegistryRoots.h"
#include "core/ORBUserDataLogUtils.h"
#include "platform/RegistrySettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtTest>

// Lets ORBUsageEvent serve as a QTest data column, so rows can carry whole events and QFETCH can
// take them back out.
Q_DECLARE_METATYPE(ORBUsageEvent)

namespace {
// Decodes each literal as UTF-8, so the Chinese expected texts compare equal to the QStringLiteral
// values the code under test produces.
QStringList texts(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *text : list)
        result.append(QString::fromUtf8(text));
    return result;
}
} // namespace

class tst_UserDataLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fillsDefaults_data();
    void fillsDefaults();
    void namesTheEdition_data();
    void namesTheEdition();
    void mirrorsEachRecordWithItsDefaults();

private:
    // Must report a successful setUp before any test runs; usageRecords later returns what the
    // logging side wrote.
    CoreTestEnvironment m_environment;
};

void tst_UserDataLog::initTestCase()
{
    QVERIFY(m_environment.setUp());
}

void tst_UserDataLog::fillsDefaults_data()
{
    QTest::addColumn<ORBUsageEvent>("event");
    QTest::addColumn<QStringList>("expected"); // the seven texts, in order

    ORBUsageEvent defaults;
    defaults.operation = QStringLiteral("选项设置");
    defaults.detail = QStringLiteral("代理");
    defaults.kind = ORBUsageEvent::ManualKind;
    QTest::newRow("empty names take the defaults")
        << defaults
        << texts({"zhang", "ORB", "选项设置", "代理", "", "版本号=5.0.1.2,App=ORB,模块号=1;正式版", "手动操作;"});

    // productName becomes GCL, yet furtherInfo still says App=ORB. App is therefore taken from the
    // context's applicationName, not from the event. AutomaticKind turns the tag into "自动发送;".
    ORBUsageEvent given = defaults;
    given.userName = QStringLiteral("li");
    given.productName = QStringLiteral("GCL");
    given.version = QStringLiteral("9.9.9.9");
    given.third = QStringLiteral("性能异常");
    given.kind = ORBUsageEvent::AutomaticKind;
    QTest::newRow("given names are kept")
        << given << texts({"li", "GCL", "选项设置", "代理", "性能异常", "版本号=9.9.9.9,App=ORB,模块号=1;正式版", "自动发送;"});

    // CR and LF are removed with nothing put in their place: "a\nb\rc" becomes "abc", and the
    // trailing "\r\n" of the user name disappears too.
    ORBUsageEvent broken = defaults;
    broken.operation = QStringLiteral("登录\r\n成功");
    broken.detail = QStringLiteral("a\nb\rc");
    broken.userName = QStringLiteral("wang\r\n");
    QTest::newRow("line breaks are taken out")
        << broken << texts({"wang", "ORB", "登录成功", "abc", "", "版本号=5.0.1.2,App=ORB,模块号=1;正式版", "手动操作;"});
}

void tst_UserDataLog::fillsDefaults()
{
    QFETCH(ORBUsageEvent, event);
    QFETCH(QStringList, expected);
    // The context supplies the fallbacks. furtherInfo is assembled as
    // "版本号=<fileVersion>,App=<applicationName>,模块号=1" followed by the edition word for editionTag.
    ORBUserTraceRecord::Context context;
    context.registryUserName = QStringLiteral("zhang");
    context.editionTag = 2;
    context.fileVersion = QStringLiteral("5.0.1.2");
    context.applicationName = QStringLiteral("ORB");
    const ORBUserTraceRecord record = ORBUserTraceRecord::fromEvent(event, context);
    // The seven fields go into one list in the column's order, so a mismatch shows every field
    // side by side.
    QCOMPARE((QStringList{record.userName, record.productName, record.funcName, record.funcData, record.remarks,
                          record.furtherInfo, record.tags}),
             expected);
}

void tst_UserDataLog::namesTheEdition_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("word");
    // Only tags 2 and 1 have words of their own; 0 and any other value, such as 7, fall back to
    // ";测试版".
    QTest::newRow("release") << 2 << ";正式版";
    QTest::newRow("preview") << 1 << ";体验版";
    QTest::newRow("absent") << 0 << ";测试版";
    QTest::newRow("unknown") << 7 << ";测试版";
}

void tst_UserDataLog::namesTheEdition()
{
    QFETCH(int, tag);
    QFETCH(QString, word);
    QCOMPARE(ORBUserTraceRecord::editionWord(tag), word);
}

void tst_UserDataLog::mirrorsEachRecordWithItsDefaults()
{
    // These registry values must be written before the events are recorded. The channel version
    // goes under the machine root, the other two under the user root.
    RegistrySettings root(ORBRegistryRoots::Root);
    root.setValue(ORBRegistryRoots::UserNameValue, QStringLiteral("zhang"));
    RegistrySettings(ORBRegistryRoots::MachineRoot).setValue(ORBRegistryRoots::ChannelVersionValue, QStringLiteral("3.1"));
    root.setValue(ORBRegistryRoots::HardwareIdValue, QStringLiteral("HW-1"));

    ORBUserDataLogUtils::instance().recordAutomaticEvent(QStringLiteral("性能收集"), QStringLiteral("ProcessName:x;RAM:9"),
                                                         QStringLiteral("性能异常"));
    // The edition tag is set only between the two events. The first record therefore gets the
    // fallback ";测试版" and the second ";体验版", which shows the tag is read again on each call.
    root.setValue(ORBRegistryRoots::EditionTagValue, 1);
    ORBUserDataLogUtils::instance().recordManualEvent(QStringLiteral("手动检测更新"));

    const QVector<QJsonObject> records = m_environment.usageRecords();
    // Exactly two records: one for each call above, and nothing else logged since setup.
    QCOMPARE(records.size(), 2);
    // App in furtherInfo is the running executable's file name, while productName stays "ORB".
    const QString application = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QStringList keys = texts({"userName", "productName", "funcName", "funcData", "remarks", "furtherInfo", "tags"});
    QStringList automatic;
    for (const QString &key : keys)
        automatic.append(records.at(0).value(key).toString());
    // The test program carries the build's version record too.
    const QStringList expected = texts({"zhang", "ORB", "性能收集", "ProcessName:x;RAM:9", "性能异常"})
                                 << QStringLiteral("版本号=1.0.0.0,App=%1,模块号=1;测试版").arg(application)
                                 << QStringLiteral("自动发送;ChannelVersion=3.1");
    QCOMPARE(automatic, expected);
    // The record holds the seven keys and no others.
    QCOMPARE(records.at(0).keys().size(), keys.size());
    QCOMPARE(records.at(1).value(QStringLiteral("funcName")).toString(), QStringLiteral("手动检测更新"));
    QCOMPARE(records.at(1).value(QStringLiteral("furtherInfo")).toString(),
             QStringLiteral("版本号=1.0.0.0,App=%1,模块号=1;体验版").arg(application));
    QCOMPARE(records.at(1).value(QStringLiteral("tags")).toString(), QStringLiteral("手动操作;ChannelVersion=3.1"));
    // The usage-trace component beside the program writes the machine's
    // identifier over whatever was stored, the same on every call.
    const QString id = ORBUserDataLogUtils::instance().hardwareId();
    // Expects exactly 32 uppercase hexadecimal digits, which is why the stored "HW-1" cannot
    // survive.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch());
    QVERIFY(id != QStringLiteral("HW-1"));
    QCOMPARE(RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::HardwareIdValue).toString(), id);
    // A second call returns the same identifier, so the value is stable across calls.
    QCOMPARE(ORBUserDataLogUtils::instance().hardwareId(), id);
}

QTEST_GUILESS_MAIN(tst_UserDataLog)
#include "tst_userdatalog.moc"
