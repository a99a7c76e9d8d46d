#pragma once

#include <QRect>
#include <QString>
#include <QVector>

// Where the popups of all running tip programs stand. Each shown popup keeps
// one small entry file in a folder of the runtime folder ("tips/"): its
// process, its place on the screen and a key of its content. Entries are
// read and written under a lock, so popups started at the same moment stack
// upwards from the bottom-right corner instead of covering each other. An
// entry of a process that ended is dropped by the next reader. A popup whose
// content is shown already takes its twin's place and removes the twin's
// entry, which tells the twin to close.
class TipStack
{
public:
    static constexpr int Margin = 8;
    static constexpr int Gap = 6;
    static constexpr int LockTimeoutMs = 2000;

    struct Entry
    {
        qint64 pid = 0;
        quint64 started = 0;
        QRect geometry;
        QString key;
    };

    // folder: the entries' folder; empty when the runtime folder is refused,
    // and every popup then stands in the corner on its own.
    explicit TipStack(const QString &folder);
    ~TipStack();
    TipStack(const TipStack &) = delete;
    TipStack &operator=(const TipStack &) = delete;

    static QString defaultFolder();

    // The place for a popup of the given size inside the screen area: its
    // twin's, else the lowest free place above the bottom edge, right-aligned,
    // else the corner itself when the column is full. Writes this process's
    // entry.
    QRect claim(const QRect &area, const QSize &size, const QString &key);
    // Removes this process's entry (when it is still its own).
    void release();
    // False once another popup took this one's place.
    bool isStillClaimed() const;

    QString folder() const { return m_folder; }
    QString entryPath() const { return m_entryPath; }

    // The entries of running popups, dropping those of ended processes.
    QVector<Entry> liveEntries() const;

private:
    static QRect place(const QRect &area, const QSize &size, const QVector<Entry> &others, const QRect &preferred);
    bool writeEntry(const Entry &entry) const;
    QString lockPath() const;

    QString m_folder;
    QString m_entryPath;
    bool m_claimed = false;
};
