#pragma once

#include <QString>

// The machine's identifier for usage records: a hash of the system's machine
// id (so the id itself never leaves the machine), 32 upper-case hex digits;
// empty when the system has none.
namespace HardwareId {

QString machineId();

} // namespace HardwareId
