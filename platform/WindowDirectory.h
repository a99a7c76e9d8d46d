#pragma once

#include "WindowEntry.h"

#include <QVector>

#include <optional>

// The window entries of all the user's processes: one file per window in the
// runtime folder's "window" sub-folder, named by the window's handle in 16
// hexadecimal digits plus ".json". Handles come from a shared counter, so
// their order is the order in which windows were created.
namespace WindowDirectory {

// The folder, created when missing; empty when the runtime folder is refused.
QString ensure();

// A new handle, never given out before in this runtime folder; 0 on failure.
WindowHandle newHandle();

// Writes the entry whole (readers never see half of one).
bool publish(const WindowEntry &entry);
void withdraw(WindowHandle handle);
// Whether the window's entry is there; cheaper than find(), as it reads
// nothing, but it does not look at the owning process.
bool isPublished(WindowHandle handle);

// The window's entry, or nothing when there is none or its process has
// ended (the entry is then removed).
std::optional<WindowEntry> find(WindowHandle handle);

// Every window whose process still runs, in creation order; entries of ended
// processes are removed on the way, and their sockets with them.
QVector<WindowEntry> live();

} // namespace WindowDirectory
