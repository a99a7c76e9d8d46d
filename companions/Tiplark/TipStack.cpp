/*
 * Keeps the shared popup column in a folder of small JSON entry files, one for each showing
 * process, named by process id and start time. claim takes the folder's lock, reads the live
 * entries, removes a twin with the same content key while keeping its geometry as preferred, picks
 * a place and writes this process's entry. release removes the entry under the same lock.
 * isStillClaimed only checks that the entry file still exists, which is how a twin's claim tells
 * the older popup to close.
 */
#include "TipStack.h"

#include "platform/ExclusiveFileLock.h"
#include "platform/ProcessList.h"
#include "platform/RuntimeDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString EntrySuffix = QStringLiteral(".json");

QString key(const char *text) { return QString::fromLatin1(text); }

// A process id and its start time name one process for good.
QString entryName(qint64 pid, quint64 started)
{
    // Process 4321 started at 987654 gives "4321-987654.json"; a reused process id comes with
    // another start time and so gives another name.
    return QStringLiteral("%1-%2").arg(pid).arg(started) + EntrySuffix;
}

} // namespace

TipStack::TipStack(const QString &folder)
    : m_folder(folder)
{
    // With an empty folder m_entryPath stays empty, and claim writes nothing.
    if (!m_folder.isEmpty()) {
        const qint64 pid = QCoreApplication::applicationPid();
        m_entryPath = QDir(m_folder).filePath(entryName(pid, ProcessList::startTime(pid)));
    }
}

TipStack::~TipStack()
{
    // Removes the entry when the stack ends while still claimed.
    release();
}

QString TipStack::defaultFolder()
{
    return RuntimeDirectory::ensure(QStringLiteral("tips"));
}

QString TipStack::lockPath() const
{
    // ".lock" does not match the "*.json" filter, so it is never read as an entry.
    return QDir(m_folder).filePath(QStringLiteral(".lock"));
}

QVector<TipStack::Entry> TipStack::liveEntries() const
{
    QVector<Entry> entries;
    if (m_folder.isEmpty())
        return entries;
    const QDir dir(m_folder);
    for (const QString &name : dir.entryList({QStringLiteral("*") + EntrySuffix}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        // This process's own entry is skipped, so a new claim does not collide with itself.
        if (path == m_entryPath)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // At most 4096 bytes are read; a file that does not parse gives pid 0 and is removed
        // below.
        const QJsonObject json = QJsonDocument::fromJson(file.read(4096)).object();
        Entry entry;
        // The process id and start time are read back as strings, which is how writeEntry stores
        // them.
        entry.pid = json.value(key("pid")).toString().toLongLong();
        entry.started = json.value(key("started")).toString().toULongLong();
        entry.geometry = QRect(json.value(key("x")).toInt(), json.value(key("y")).toInt(),
                               json.value(key("width")).toInt(), json.value(key("height")).toInt());
        entry.key = json.value(key("key")).toString();
        // Either the process has ended, or its id now belongs to a process with another start
        // time; both make the entry stale.
        if (entry.pid <= 0 || ProcessList::startTime(entry.pid) != entry.started) {
            QFile::remove(path);
            continue;
        }
        entries.append(entry);
    }
    return entries;
}

QRect TipStack::place(const QRect &area, const QSize &size, const QVector<Entry> &others, const QRect &preferred)
{
    // The area's right edge is one pixel past right(): in an area 1024 by 768 at 0,0, a 300 by 140
    // popup gets x 716 and bottomY 620.
    const int x = area.right() + 1 - Margin - size.width();
    const int bottomY = area.bottom() + 1 - Margin - size.height();
    // Candidates from the bottom up: the corner, then just above each popup;
    // the first that overlaps nobody wins, which also fills the gap that a
    // closed popup left.
    QVector<int> candidates{bottomY};
    for (const Entry &other : others)
        candidates.append(other.geometry.top() - Gap - size.height());
    // Sorting in descending order tries the lowest place first; the preferred place is added after
    // the sort, so the twin's place is tried before all the others.
    std::sort(candidates.begin(), candidates.end(), std::greater<int>());
    if (preferred.isValid())
        candidates.prepend(preferred.bottom() + 1 - size.height());
    for (const int y : candidates) {
        // Places above the area or below the corner are skipped.
        if (y < area.top() || y > bottomY)
            continue;
        const QRect rect(QPoint(x, y), size);
        const bool free = std::none_of(others.begin(), others.end(), [&rect](const Entry &other) {
            // The rectangle is grown by Gap - 1 above and below, so a place counts as free only
            // with at least Gap pixels to spare: 474..613 grows to 469..618, which misses a popup
            // starting at 620.
            return rect.adjusted(0, -Gap + 1, 0, Gap - 1).intersects(other.geometry);
        });
        if (free)
            return rect;
    }
    // When the column is full, the popup stands in the corner over the others.
    return QRect(QPoint(x, bottomY), size);
}

QRect TipStack::claim(const QRect &area, const QSize &size, const QString &contentKey)
{
    // Without a folder the popup takes the corner alone, nothing is written and m_claimed stays
    // false.
    if (m_folder.isEmpty())
        return place(area, size, {}, QRect());
    // The lock is held until return, over the reading, the twin's removal and the writing, so two
    // claims made at the same moment each see the other's entry.
    const ExclusiveFileLock lock(lockPath(), LockTimeoutMs);
    QVector<Entry> others = liveEntries();
    QRect preferred;
    for (auto it = others.begin(); it != others.end();) {
        if (it->key == contentKey) {
            preferred = it->geometry;
            // Removing the twin's file is what its folder watcher reacts to.
            QFile::remove(QDir(m_folder).filePath(entryName(it->pid, it->started)));
            it = others.erase(it);
        } else {
            ++it;
        }
    }
    Entry own;
    own.pid = QCoreApplication::applicationPid();
    own.started = ProcessList::startTime(own.pid);
    own.geometry = place(area, size, others, preferred);
    own.key = contentKey;
    // If the write fails, m_claimed stays false and release does nothing.
    m_claimed = writeEntry(own);
    return own.geometry;
}

bool TipStack::writeEntry(const Entry &entry) const
{
    const QJsonObject json{{key("pid"), QString::number(entry.pid)},
                           {key("started"), QString::number(entry.started)},
                           {key("x"), entry.geometry.x()},
                           {key("y"), entry.geometry.y()},
                           {key("width"), entry.geometry.width()},
                           {key("height"), entry.geometry.height()},
                           {key("key"), entry.key}};
    QSaveFile file(m_entryPath);
    // QSaveFile writes to a side file and replaces the entry on commit, so a reader never sees
    // half an entry; writing zero bytes counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(json).toJson(QJsonDocument::Compact)) > 0
           && file.commit();
}

bool TipStack::isStillClaimed() const
{
    // The file is gone once a twin's claim has removed it.
    return m_claimed && QFile::exists(m_entryPath);
}

void TipStack::release()
{
    // A second call, or a call after a failed claim, does nothing.
    if (!m_claimed)
        return;
    const ExclusiveFileLock lock(lockPath(), LockTimeoutMs);
    QFile::remove(m_entryPath);
    m_claimed = false;
}
