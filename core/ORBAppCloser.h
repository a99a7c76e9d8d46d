#pragma once

#include "platform/WindowMessage.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One program the closer may end.
struct ORBCloseRecord
{
    bool canBeKilledDirectly = false;
    qint32 priority = 0;
    QString executableName;   // as the maker's programs name it ("Pakmon.exe")
    QString windowProperty;   // empty for a program without a window
    WindowHandle window = 0;  // found by the property when 0
};

// Ends the maker's programs in an order that keeps them consistent: the
// lowest priority first and the workbench (priority 10000) last. A program
// with a window is asked to exit (message 2027, ten seconds to answer); one
// that may be killed directly, has no window or does not answer is ended.
namespace ORBAppCloser {

constexpr int ExitRequestTimeoutMs = 10000;
constexpr qint32 WorkbenchPriority = 10000;

// The maker's tool programs known to the workbench, then one record per
// sub-key of the Apps key with a "ProcName".
QVector<ORBCloseRecord> records();
// Highest priority first; equal priorities keep their order.
QVector<ORBCloseRecord> sortedByPriority(QVector<ORBCloseRecord> records);

void close(const ORBCloseRecord &record);
// Sorts, then works from the end of the list.
void closeAll(const QVector<ORBCloseRecord> &records);

// The selection of a closer switch: "-closeallapp", "-uninstall" (every
// program), "-closeallappexcept NAMES" (every program but those), "-closeapp
// NAMES" (only those), "-closeappexcept NAMES" (every program but the
// workbench and those), "-exitorb" (the workbench), "-tryexitorb" (the
// workbench, only if it exits when asked). NAMES are executable names,
// comma-separated. Gives false for an unknown switch.
bool runSwitch(const QString &switchName, const QStringList &names);

} // namespace ORBAppCloser
