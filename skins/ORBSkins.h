#pragma once

#include "ORBSkinInfo.h"

#include <QList>
#include <QMutex>
#include <QObject>

class ORBWebSkinThread;

// The process-wide skin catalogue: the skins on disk, the current one (kept
// in the registry), and the skins the online catalogue adds page by page.
// The catalogue thread inserts into the list while the GUI thread reads it,
// so every access goes through the lock.
class ORBSkins : public QObject
{
    Q_OBJECT
public:
    static inline const QString DefaultTitle = QStringLiteral("默认");
    static inline const QString MoreTitle = QStringLiteral("更多精彩");

    static ORBSkins *instance();

    // Builds the list from disk and the registry.
    explicit ORBSkins(QObject *parent = nullptr);
    ~ORBSkins() override;

    // Asks the online catalogue, once. The main window calls it after its
    // first paint: the request loads the download library and its TLS
    // stack, which would otherwise compete with the start for the loader.
    void startCatalogue();

    // "$XDG_DATA_HOME/ORB/skins/4/".
    static QString skinRoot();
    // Whether a catalogue title can name a folder under the skin root.
    static bool isSafeTitle(const QString &title);
    // The title's background under the skin root (.jpg first, then .png),
    // else the common background beside the program.
    static QString backgroundFor(const QString &title);

    ORBSkinInfo *currentSkin() const;
    // A copy of the list, in order.
    QList<ORBSkinInfo *> skins() const;
    void setCurrentSkin(ORBSkinInfo *skin);
    int indexOfTitle(const QString &title) const;

    // For the catalogue thread.
    ORBSkinInfo *findTitle(const QString &title) const;
    void insertBeforeMore(ORBSkinInfo *skin);
    int count() const;
    QMutex &lock() const { return m_lock; }

signals:
    void signalFinishGetPageInfo();
    void signalCurSkinChanged();
    void sigHasNewTB(bool bHasNew);
    void sigFindForceDownSkin(ORBSkinInfo *info);

public slots:
    void slotFinishGetPageInfo();
    void slotHasNewTB(bool bHasNew);

private:
    void buildLocalList();
    void chooseCurrent();
    void writeCurrent(const ORBSkinInfo *skin);

    mutable QMutex m_lock;
    QList<ORBSkinInfo *> m_skins;
    ORBSkinInfo *m_current = nullptr;
    ORBWebSkinThread *m_thread = nullptr;
};
