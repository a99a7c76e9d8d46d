/*
 * Ends the workbench and its companion programs for the closer switches. records builds the
 * candidates from a fixed set of known programs plus one per registry Apps sub-key that names a
 * process. runSwitch filters that list by switch and names. closeAll sorts it by descending
 * priority and walks it backwards, so the lowest priority goes first and the workbench goes last.
 * close asks a windowed program to exit, and ends its process by name when it may be killed
 * directly or the request is not delivered.
 */
#include "ORBAppCloser.h"

#include "ORBCompanionNames.h"
#include "ORBProcessUtils.h"
#include "ORBProduct.h"
#include "ORBRegistryRoots.h"
#include "ORBWindowMessages.h"
#include "ORBWindowUtils.h"
#include "platform/NativeWindows.h"
#include "platform/RegistrySettings.h"

#include <algorithm>

namespace ORBAppCloser {

namespace {

// Matches the executable name against the switch's names ignoring case, so "orbupdate.exe" selects
// "ORBUpdate.exe".
bool named(const ORBCloseRecord &record, const QStringList &names)
{
    return names.contains(record.executableName, Qt::CaseInsensitive);
}

bool isWorkbench(const ORBCloseRecord &record)
{
    return record.executableName.compare(ORBProduct::ExecutableName, Qt::CaseInsensitive) == 0;
}

// Asks the program's window to exit; false when there is no window or it
// did not answer.
bool askToExit(const ORBCloseRecord &record)
{
    // A record's own window is used when it is set; records() always leaves it 0, so the window is
    // found by its property, and a record with neither gets no request.
    WindowHandle window = record.window;
    if (!window && !record.windowProperty.isEmpty())
        window = FindWindowByProp(record.windowProperty);
    if (!window)
        return false;
    // Success means only that the exit request was delivered within ExitRequestTimeoutMs; close
    // then returns without checking that the process has ended.
    return NativeWindows::send(window, WindowMessage::plain(ORBWindowMessage::ExitRequest), ExitRequestTimeoutMs)
        .delivered();
}

QVector<ORBCloseRecord> select(const std::function<bool(const ORBCloseRecord &)> &wanted)
{
    QVector<ORBCloseRecord> chosen;
    // Each selection rereads records(), and so the registry, instead of filtering a list passed
    // in.
    for (const ORBCloseRecord &record : records()) {
        if (wanted(record))
            chosen.append(record);
    }
    return chosen;
}

} // namespace

QVector<ORBCloseRecord> records()
{
    // Fields in order: canBeKilledDirectly, priority, executableName, windowProperty, window.
    // Every built-in program has priority 0 except the workbench; the two without a window
    // property may be killed directly.
    QVector<ORBCloseRecord> list = {
        {false, 0, ORBCompanion::SoftwareManagerProgram, ORBCompanion::SoftwareManagerProperty, 0},
        {false, 0, ORBCompanion::UpdaterProgram, ORBCompanion::UpdaterProperty, 0},
        {true, 0, QStringLiteral("Dorvel.exe"), QString(), 0},
        {false, 0, ORBCompanion::DeskStarterProgram, ORBCompanion::DeskStarterProperty, 0},
        {true, 0, ORBCompanion::FastStartProgram, QString(), 0},
        {false, WorkbenchPriority, ORBProduct::ExecutableName, ORBCompanion::MainWindowProperty, 0},
    };
    RegistrySettings apps(ORBRegistryRoots::Apps);
    // One record per Apps sub-key with a non-empty ProcName; absent values default to not killable
    // directly and priority 0.
    for (const QString &app : apps.childGroups()) {
        apps.beginGroup(app);
        const QString process = apps.value(QStringLiteral("ProcName")).toString();
        if (!process.isEmpty()) {
            list.append({apps.value(QStringLiteral("canBeKilledDirectly"), false).toBool(),
                         apps.value(QStringLiteral("priority"), 0).toInt(), process,
                         apps.value(QStringLiteral("mainFormProp")).toString(), 0});
        }
        // Leaves the sub-key again, so the next childGroups name is opened relative to the Apps
        // key.
        apps.endGroup();
    }
    return list;
}

QVector<ORBCloseRecord> sortedByPriority(QVector<ORBCloseRecord> records)
{
    // Stable and descending: priorities A 0, B 10000, C 5, D 0 sort to B, C, A, D, and closeAll's
    // backward walk then closes D, A, C, B.
    std::stable_sort(records.begin(), records.end(),
                     [](const ORBCloseRecord &a, const ORBCloseRecord &b) { return a.priority > b.priority; });
    return records;
}

void close(const ORBCloseRecord &record)
{
    // A record that may be killed directly is never asked; any other is asked first and terminated
    // only when the request was not delivered.
    if (!record.canBeKilledDirectly && askToExit(record))
        return;
    // When the lookup gives 0, nothing is terminated.
    if (const qint64 pid = ProcessIdByName(record.executableName))
        TerminateProcess(pid);
}

void closeAll(const QVector<ORBCloseRecord> &records)
{
    const QVector<ORBCloseRecord> sorted = sortedByPriority(records);
    // Walking the descending list from its end closes the lowest priorities first and the
    // workbench last.
    for (auto record = sorted.crbegin(); record != sorted.crend(); ++record)
        close(*record);
}

bool runSwitch(const QString &switchName, const QStringList &names)
{
    // Switches are matched ignoring case; the names are passed on unchanged.
    const QString name = switchName.toLower();
    if (name == QLatin1String("-closeallapp") || name == QLatin1String("-uninstall"))
        closeAll(records());
    else if (name == QLatin1String("-closeallappexcept"))
        closeAll(select([&](const ORBCloseRecord &r) { return !named(r, names); }));
    else if (name == QLatin1String("-closeapp"))
        closeAll(select([&](const ORBCloseRecord &r) { return named(r, names); }));
    else if (name == QLatin1String("-closeappexcept"))
        closeAll(select([&](const ORBCloseRecord &r) { return !isWorkbench(r) && !named(r, names); }));
    else if (name == QLatin1String("-exitorb"))
        closeAll(select(isWorkbench));
    else if (name == QLatin1String("-tryexitorb")) {
        // Only asks, never terminates, and ignores whether the request was delivered.
        for (const ORBCloseRecord &record : select(isWorkbench))
            askToExit(record);
    } else {
        return false;
    }
    // True for every known switch, whatever the programs did.
    return true;
}

} // namespace ORBAppCloser
