#include "WindowDirectory.h"

#include "PlatformLog.h"
#include "ProcessList.h"
#include "RuntimeDirectory.h"
#include "SharedCounter.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <cstdio>
#include <memory>

namespace WindowDirectory {

namespace {

const QString kFolder = QStringLiteral("window");
const QString kSuffix = QStringLiteral(".json");
constexpr int kHandleDigits = 16;

QString folderPath()
{
    return RuntimeDirectory::path() + QLatin1Char('/') + kFolder;
}

QString entryFile(WindowHandle handle)
{
    return folderPath() + QLatin1Char('/') + QStringLiteral("%1").arg(handle, kHandleDigits, 16, QLatin1Char('0'))
           + kSuffix;
}

std::optional<WindowEntry> readEntry(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return WindowEntry::fromJson(file.readAll());
}

// An entry lives while the process that wrote it runs: the same id with the
// same start time, as ids are reused.
class Liveness
{
public:
    bool isLive(const WindowEntry &entry)
    {
        auto it = m_started.find(entry.pid);
        if (it == m_started.end())
            it = m_started.insert(entry.pid, ProcessList::startTime(entry.pid));
        return it.value() == entry.started;
    }

private:
    QHash<qint64, quint64> m_started;
};

void removeDead(const QString &fileName, const WindowEntry &entry)
{
    QFile::remove(fileName);
    // The socket is named after its process's id and start time, so it
    // cannot belong to a newer process with the same id.
    if (entry.socketPath.startsWith(folderPath() + QLatin1Char('/')))
        QFile::remove(entry.socketPath);
}

} // namespace

QString ensure()
{
    return RuntimeDirectory::ensure(kFolder);
}

WindowHandle newHandle()
{
    static QMutex mutex;
    static QString counterFile;
    static std::unique_ptr<SharedCounter> counter;
    const QString folder = ensure();
    if (folder.isEmpty())
        return 0;
    QMutexLocker locker(&mutex);
    const QString fileName = folder + QStringLiteral("/.handles");
    if (!counter || counterFile != fileName) {
        counter = std::make_unique<SharedCounter>(fileName);
        counterFile = fileName;
    }
    return counter->increment();
}

bool publish(const WindowEntry &entry)
{
    if (ensure().isEmpty())
        return false;
    // Written aside and renamed over the entry, so that readers see the old
    // entry or the new one, never half of one. No flush to disk: the runtime
    // folder lives only as long as the session, and a window registers in
    // the middle of its program's start.
    const QString target = entryFile(entry.handle);
    QFile file(target + QStringLiteral(".new"));
    const QByteArray json = entry.toJson();
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(json) == json.size();
    file.close();
    if (!written || ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        qCWarning(lcPlatform) << "cannot publish window" << entry.handle << file.errorString();
        file.remove();
        return false;
    }
    return true;
}

void withdraw(WindowHandle handle)
{
    QFile::remove(entryFile(handle));
}

bool isPublished(WindowHandle handle)
{
    return handle != 0 && QFile::exists(entryFile(handle));
}

std::optional<WindowEntry> find(WindowHandle handle)
{
    // Entries in a folder that another user controls would send our
    // messages to that user's sockets.
    if (handle == 0 || ensure().isEmpty())
        return std::nullopt;
    const QString fileName = entryFile(handle);
    std::optional<WindowEntry> entry = readEntry(fileName);
    if (entry && !Liveness().isLive(*entry)) {
        removeDead(fileName, *entry);
        return std::nullopt;
    }
    return entry;
}

QVector<WindowEntry> live()
{
    QVector<WindowEntry> entries;
    if (ensure().isEmpty())
        return entries;
    const QDir folder(folderPath());
    // Fixed-width hexadecimal names sort in handle order, that is, in
    // creation order.
    const QStringList names =
        folder.entryList({QLatin1Char('*') + kSuffix}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    Liveness liveness;
    for (const QString &name : names) {
        const QString fileName = folder.filePath(name);
        std::optional<WindowEntry> entry = readEntry(fileName);
        if (!entry)
            continue;
        if (liveness.isLive(*entry))
            entries.append(*entry);
        else
            removeDead(fileName, *entry);
    }
    return entries;
}

} // namespace WindowDirectory
