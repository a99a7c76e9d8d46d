#pragma once

#include <QString>

class QProcessEnvironment;

// The per-user folder through which the product's processes find each other
// (window entries and their sockets, mutex lock files, pipes). Only the user's
// own processes may enter it, so anything found there comes from that user.
namespace RuntimeDirectory {

// $ORB_RUNTIME_DIR, else $XDG_RUNTIME_DIR/orb, else /tmp/orb-<uid>.
QString path();
// The folder a process with that environment resolves, the same way.
QString pathFor(const QProcessEnvironment &environment);

// The folder (or one of its sub-folders) created with mode 0700 when missing;
// empty, with the reason in errorString, when it belongs to another user, is
// open to others (the user must check and close it), or cannot be made.
QString ensure(const QString &subfolder = QString(), QString *errorString = nullptr);

} // namespace RuntimeDirectory
