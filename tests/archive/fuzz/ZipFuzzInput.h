#pragma once

#include <QByteArray>

// What the fuzzer and the corpus regression test do with one input: load it
// as an archive, check every entry's name as a path, extract every entry
// (with a password, to nowhere) and save and reload what loaded. Any
// failure must be a TVKException; anything else is a fault.
namespace ZipFuzzInput {

void loadAndExtract(const QByteArray &input);

} // namespace ZipFuzzInput
