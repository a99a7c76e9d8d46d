#pragma once

#include <QString>

// The file version of a program or library of the product: the build stamps
// every executable and shared library with an ELF note (owner "ORB", type 1,
// the dotted version text), read here from the file without running it.
namespace FileVersionRecord {

// "a.b.c.d"; "0.0.0.0" for a file without the record or that cannot be read.
QString read(const QString &fileName);
// Whether the file carries the record, that is, was built as part of the
// product.
bool isPresent(const QString &fileName);

} // namespace FileVersionRecord
