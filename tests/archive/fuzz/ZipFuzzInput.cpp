/*
 * Loads the input from an in-memory buffer. If loading throws it stops there; otherwise it
 * extracts every entry, saves the archive to a second buffer, reloads that into a fresh archive
 * and extracts again. Each step catches only TVKException, so any other failure escapes to the
 * caller.
 */
#include "ZipFuzzInput.h"

#include "archive/CTVKZipFile.h"
#include "archive/CTVKZipFileEntry.h"
#include "archive/TVKException.h"
#include "archive/ZipEntryPath.h"

#include <QBuffer>

namespace ZipFuzzInput {

namespace {

void extractEach(CTVKZipFile &zip)
{
    for (int i = 0; i < zip.count(); ++i) {
        CTVKZipFileEntry *entry = zip.entry(i);
        try {
            // The result is discarded; only whether the name check throws matters.
            ZipEntryPath::relativePath(entry->fileName());
        } catch (const TVKException &) {
        }
        try {
            entry->setPassword("pw");
            entry->extract([](const char *, qint64) {});
        } catch (const TVKException &) {
        }
    }
}

} // namespace

void loadAndExtract(const QByteArray &input)
{
    QBuffer buffer;
    buffer.setData(input);
    buffer.open(QIODevice::ReadOnly);
    VInterfacePtr<CTVKZipFile> zip(new CTVKZipFile);
    try {
        zip->loadFromDevice(&buffer);
    } catch (const TVKException &) {
        return;
    }
    extractEach(*zip);

    QBuffer saved;
    saved.open(QIODevice::ReadWrite);
    VInterfacePtr<CTVKZipFile> reloaded(new CTVKZipFile);
    try {
        zip->saveToDevice(&saved);
        // Saving leaves the position at the end; without the rewind, the reload would read
        // nothing.
        saved.seek(0);
        reloaded->loadFromDevice(&saved);
    } catch (const TVKException &) {
        return;
    }
    extractEach(*reloaded);
}

} // namespace ZipFuzzInput
