#pragma once

#include <QtGlobal>

// Which processes a search by name may see and end. The maker's programs
// search within their logon session; here that is the calling user and,
// for the product's own programs, the runtime folder: each of them belongs
// to the folder it resolved from its environment, so workbenches of another
// user, checkout or test run are never found and never ended. Programs that
// are not the product's (they carry no file-version record) only have to run
// as the same user.
namespace ProcessScope {

bool contains(qint64 pid);

} // namespace ProcessScope
