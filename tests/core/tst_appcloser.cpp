/*
 * Tests ORBAppCloser against registry data and live processes. records merges a fixed list with
 * the entries under the Apps registry key. sortedByPriority orders records so that the workbench
 * is closed last. runSwitch and close end real processes, either by asking through their window
 * property or by killing them. initTestCase must set up the environment before the registry is
 * written.
 */
#include "CoreTestEnvironment.h"
#include "PeerProcess.h"

#include "core/ORBAppCloser.h"
#include "core/ORBCompanionNames.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBWindowUtils.h"
#include "platform/RegistrySettings.h"

#include <QProcess>
#include <QtTest>

class tst_AppCloser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void recordsComeFromTheFixedListAndTheAppsKey();
    void workbenchIsClosedLast();
    void windowedProgramIsAskedKilledOneIsEnded();

private:
    CoreTestEnvironment m_environment;
};

void tst_AppCloser::initTestCase()
{
    QVERIFY(m_environment.setUp());
}

void tst_AppCloser::recordsComeFromTheFixedListAndTheAppsKey()
{
    // Rebar gets a full entry. NoProcess has only a priority and no ProcName, so it must produce
    // no record.
    RegistrySettings apps(ORBRegistryRoots::Apps);
    apps.setValue(QStringLiteral("Rebar/ProcName"), QStringLiteral("Rebar.exe"));
    apps.setValue(QStringLiteral("Rebar/priority"), 5);
    apps.setValue(QStringLiteral("Rebar/canBeKilledDirectly"), true);
    apps.setValue(QStringLiteral("Rebar/mainFormProp"), QStringLiteral("REBAR_MAIN"));
    apps.setValue(QStringLiteral("NoProcess/priority"), 7);

    const QVector<ORBCloseRecord> records = ORBAppCloser::records();
    // find returns records.cend() when no record has that executable name.
    const auto find = [&records](const QString &name) {
        return std::find_if(records.cbegin(), records.cend(),
                            [&name](const ORBCloseRecord &record) { return record.executableName == name; });
    };
    const auto workbench = find(QStringLiteral("ORB.exe"));
    QVERIFY(workbench != records.cend());
    QCOMPARE(workbench->priority, ORBAppCloser::WorkbenchPriority);
    QCOMPARE(workbench->windowProperty, ORBCompanion::MainWindowProperty);
    QVERIFY(find(QStringLiteral("Pakmon.exe")) != records.cend());
    QVERIFY(find(QStringLiteral("Dorvel.exe"))->canBeKilledDirectly);

    const auto rebar = find(QStringLiteral("Rebar.exe"));
    QVERIFY(rebar != records.cend());
    QCOMPARE(rebar->priority, 5);
    QVERIFY(rebar->canBeKilledDirectly);
    QCOMPARE(rebar->windowProperty, QStringLiteral("REBAR_MAIN"));
    // Entries from the Apps key follow the fixed list, and NoProcess added nothing, so Rebar is
    // the last record.
    QCOMPARE(records.last().executableName, QStringLiteral("Rebar.exe")); // a key without ProcName gives none
    apps.remove(QString());
}

void tst_AppCloser::workbenchIsClosedLast()
{
    // Fields are given as killable flag, priority, executable name, window property, and a last
    // value. Reading the sorted result back to front gives the closing order c, a, b, ORB. So the
    // sorted order is ORB (10000), b (5), a (0), c (0): descending priority, with the input order
    // of a before c kept for equal priorities.
    const QVector<ORBCloseRecord> sorted = ORBAppCloser::sortedByPriority(
        {{true, 0, QStringLiteral("a.exe"), {}, 0}, {false, 10000, QStringLiteral("ORB.exe"), {}, 0},
         {true, 5, QStringLiteral("b.exe"), {}, 0}, {true, 0, QStringLiteral("c.exe"), {}, 0}});
    QStringList closingOrder;
    for (auto record = sorted.crbegin(); record != sorted.crend(); ++record)
        closingOrder.append(record->executableName);
    QCOMPARE(closingOrder, (QStringList{QStringLiteral("c.exe"), QStringLiteral("a.exe"), QStringLiteral("b.exe"),
                                        QStringLiteral("ORB.exe")}));
}

void tst_AppCloser::windowedProgramIsAskedKilledOneIsEnded()
{
    // The software manager honours the exit request and ends by itself.
    QProcess manager;
    manager.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Pakmon"),
                  {ORBCompanion::SoftwareManagerSilentStart});
    // Waits until the manager's window carries its property, so the exit request has something to
    // reach.
    QTRY_VERIFY(FindWindowByProp(ORBCompanion::SoftwareManagerProperty) != 0);

    // A program that may be killed directly is, window or not.
    const QString killable = m_environment.filePath(QStringLiteral("AppKill"));
    // The peer program is copied under its own name so that it can be closed by executable name.
    QVERIFY(QFile::copy(PeerProcess::programPath(), killable));
    PeerProcess victim({QStringLiteral("--windows"), QStringLiteral("1"), QStringLiteral("--property"),
                        QStringLiteral("APPKILL_MAIN")},
                       killable);
    QVERIFY(victim.waitReady());

    QVERIFY(ORBAppCloser::runSwitch(QStringLiteral("-closeapp"), {QStringLiteral("Pakmon.exe")}));
    // The manager must exit normally with code 0 within 10 s, which shows it was asked to close,
    // not killed.
    QVERIFY(manager.waitForFinished(10000));
    QCOMPARE(manager.exitStatus(), QProcess::NormalExit);
    QCOMPARE(manager.exitCode(), 0);

    // canBeKilledDirectly is true, so the process is ended even though it has a window. Its window
    // disappearing shows the process is gone.
    ORBAppCloser::close({true, 0, QStringLiteral("AppKill.exe"), QStringLiteral("APPKILL_MAIN"), 0});
    QTRY_COMPARE(FindWindowByProp(QStringLiteral("APPKILL_MAIN")), WindowHandle(0));
    // An unknown switch makes runSwitch return false.
    QVERIFY(!ORBAppCloser::runSwitch(QStringLiteral("-nonsense"), {}));
}

QTEST_GUILESS_MAIN(tst_AppCloser)
#include "tst_appcloser.moc"
