/*
 * Holds the process-wide skin list and the current skin. The constructor reads the skin folders
 * into a list that starts with the default skin and ends with the "more" tile. It then picks the
 * current skin from the registry and creates the catalogue thread, which later inserts online
 * skins before the "more" tile; the thread's finish re-sorts the list. Every change of the current
 * skin is written back to the registry, and one mutex guards the list and the current pointer.
 */
#include "ORBSkins.h"

#include "ORBWebSkinThread.h"
#include "core/ORBAppFiles.h"
#include "core/ORBInstallPaths.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBUserDataLogUtils.h"
#include "platform/RegistrySettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString PathValue = QStringLiteral("Path");
const QString NameValue = QStringLiteral("Name");
const QString ForceSkinValue = QStringLiteral("forceskin");
constexpr int ThreadStopWaitMs = 10000;

QString installCommon(const QString &fileName)
{
    return ORBInstallPaths::installFolder() + QStringLiteral("/Skin/Common/") + fileName;
}

ORBSkinInfo *newSkin(const QString &title)
{
    auto *skin = new ORBSkinInfo;
    skin->title = title;
    return skin;
}

} // namespace

ORBSkins *ORBSkins::instance()
{
    // Created on the first call and parented to the application object, so a QCoreApplication must
    // exist by then.
    static ORBSkins *skins = new ORBSkins(QCoreApplication::instance());
    return skins;
}

ORBSkins::ORBSkins(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<ORBSkinInfo *>();
    // chooseCurrent takes m_skins.first() as the default, so the list must be built before it
    // runs.
    buildLocalList();
    chooseCurrent();
    m_thread = new ORBWebSkinThread(this, this);
    connect(m_thread, &ORBWebSkinThread::signalFinishGetPageInfo, this, &ORBSkins::slotFinishGetPageInfo);
    connect(m_thread, &ORBWebSkinThread::sigHasNewTB, this, &ORBSkins::slotHasNewTB);
    connect(m_thread, &ORBWebSkinThread::sigFindForceDownSkin, this, &ORBSkins::sigFindForceDownSkin);
    ORBUserDataLogUtils::instance().recordAutomaticEvent(QStringLiteral("当前皮肤"), currentSkin()->title);
}

void ORBSkins::startCatalogue()
{
    // Starts the thread at most once: after it has finished, isFinished keeps later calls from
    // restarting it.
    if (!m_thread->isRunning() && !m_thread->isFinished())
        m_thread->start(QThread::InheritPriority);
}

// Records are kept for the process's life: widgets may still hold them.
ORBSkins::~ORBSkins()
{
    m_thread->requestInterruption();
    // Waits at most 10 seconds for the thread to stop after the interruption request.
    m_thread->wait(ThreadStopWaitMs);
}

QString ORBSkins::skinRoot()
{
    return ORBAppFiles::userDataFolder() + QStringLiteral("skins/4/");
}

bool ORBSkins::isSafeTitle(const QString &title)
{
    // A usable title is non-blank, at most 128 characters, not "." or "..", and has no slash,
    // backslash or NUL, so it can only name one folder directly under the skin root.
    return !title.trimmed().isEmpty() && title != QLatin1String(".") && title != QLatin1String("..")
           && !title.contains(QLatin1Char('/')) && !title.contains(QLatin1Char('\\')) && !title.contains(QChar(0))
           && title.size() <= 128;
}

QString ORBSkins::backgroundFor(const QString &title)
{
    if (isSafeTitle(title)) {
        for (const QString &extension : {QStringLiteral(".jpg"), QStringLiteral(".png")}) {
            // For the title "Blue" this tries skinRoot/Blue/Blue.jpg, then skinRoot/Blue/Blue.png.
            const QString path = skinRoot() + title + QLatin1Char('/') + title + extension;
            if (QFile::exists(path))
                return path;
        }
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Skin/Common/皮肤背景.png");
}

void ORBSkins::buildLocalList()
{
    ORBSkinInfo *standard = newSkin(DefaultTitle);
    standard->downloaded = true;
    standard->thumbnailPath = installCommon(QStringLiteral("默认小图.png"));
    standard->backgroundPath = backgroundFor(DefaultTitle);
    m_skins.append(standard);
    m_current = standard;

    const QStringList folders = QDir(skinRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &title : folders) {
        if (title == DefaultTitle || title == MoreTitle)
            continue;
        ORBSkinInfo *skin = newSkin(title);
        const QString background = backgroundFor(title);
        // A skin counts as downloaded only when its background was found under the skin root; the
        // common fallback beside the program leaves backgroundPath empty.
        skin->downloaded = background.startsWith(skinRoot());
        skin->backgroundPath = skin->downloaded ? background : QString();
        skin->thumbnailPath = skinRoot() + title + QStringLiteral("/thumbnail.png");
        m_skins.append(skin);
    }

    ORBSkinInfo *more = newSkin(MoreTitle);
    more->thumbnailPath = installCommon(QStringLiteral("更多小图.png"));
    m_skins.append(more);
}

void ORBSkins::chooseCurrent()
{
    RegistrySettings settings(ORBRegistryRoots::Skin);
    ORBSkinInfo *standard = m_skins.first();
    // With no stored path, the default skin is written to the registry and stays current.
    if (!settings.contains(PathValue)) {
        writeCurrent(standard);
        return;
    }
    QString path;
    const QString forced = settings.value(ForceSkinValue, QString()).toString();
    // The forced title's background is stored as the new Path and Name, and the forced key is
    // removed, so it applies only once.
    if (!forced.isEmpty()) {
        // A forced skin downloaded last time becomes current now.
        path = backgroundFor(forced);
        const QFileInfo file(path);
        settings.setValue(PathValue, file.absolutePath());
        settings.setValue(NameValue, file.fileName());
        settings.remove(ForceSkinValue);
    } else {
        path = QDir::cleanPath(settings.value(PathValue, QString()).toString() + QLatin1Char('/')
                               + settings.value(NameValue, QString()).toString());
    }
    // Skins without a background can never match; when none matches, the default is written back
    // and stays current.
    for (ORBSkinInfo *skin : std::as_const(m_skins)) {
        if (!skin->backgroundPath.isEmpty() && QDir::cleanPath(skin->backgroundPath) == path) {
            m_current = skin;
            return;
        }
    }
    writeCurrent(standard);
}

void ORBSkins::writeCurrent(const ORBSkinInfo *skin)
{
    // The path is stored in two parts, the folder under Path and the file name under Name, which
    // chooseCurrent joins again.
    const QFileInfo file(skin->backgroundPath);
    RegistrySettings settings(ORBRegistryRoots::Skin);
    settings.setValue(PathValue, file.absolutePath());
    settings.setValue(NameValue, file.fileName());
    settings.sync();
}

ORBSkinInfo *ORBSkins::currentSkin() const
{
    QMutexLocker locker(&m_lock);
    return m_current;
}

QList<ORBSkinInfo *> ORBSkins::skins() const
{
    QMutexLocker locker(&m_lock);
    return m_skins;
}

void ORBSkins::setCurrentSkin(ORBSkinInfo *skin)
{
    {
        QMutexLocker locker(&m_lock);
        // A null pointer or the already-current skin changes nothing and emits nothing.
        if (!skin || skin == m_current)
            return;
        m_current = skin;
    }
    // Written and emitted after the lock is released, so connected slots can call the locking
    // getters without blocking on the non-recursive mutex.
    writeCurrent(skin);
    emit signalCurSkinChanged();
}

int ORBSkins::indexOfTitle(const QString &title) const
{
    QMutexLocker locker(&m_lock);
    for (int i = 0; i < m_skins.size(); ++i) {
        if (m_skins.at(i)->title.compare(title, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

ORBSkinInfo *ORBSkins::findTitle(const QString &title) const
{
    QMutexLocker locker(&m_lock);
    for (ORBSkinInfo *skin : m_skins) {
        if (skin->title.compare(title, Qt::CaseInsensitive) == 0)
            return skin;
    }
    return nullptr;
}

void ORBSkins::insertBeforeMore(ORBSkinInfo *skin)
{
    QMutexLocker locker(&m_lock);
    // Inserts before the last entry, which is the "more" tile while the list keeps it last; on an
    // empty list the index is clamped to 0.
    m_skins.insert(qMax(0, m_skins.size() - 1), skin);
}

int ORBSkins::count() const
{
    QMutexLocker locker(&m_lock);
    return m_skins.size();
}

// Newest thumbnail first; the "more" tile always last.
void ORBSkins::slotFinishGetPageInfo()
{
    {
        QMutexLocker locker(&m_lock);
        // The order comes from the thumbnail files' creation times on disk; std::rotate then
        // shifts the entries after "more" up by one and puts "more" last.
        std::sort(m_skins.begin(), m_skins.end(), [](const ORBSkinInfo *left, const ORBSkinInfo *right) {
            return QFileInfo(left->thumbnailPath).birthTime() > QFileInfo(right->thumbnailPath).birthTime();
        });
        const auto more = std::find_if(m_skins.begin(), m_skins.end(),
                                       [](const ORBSkinInfo *skin) { return skin->title == MoreTitle; });
        if (more != m_skins.end())
            std::rotate(more, more + 1, m_skins.end());
    }
    emit signalFinishGetPageInfo();
}

void ORBSkins::slotHasNewTB(bool bHasNew)
{
    emit sigHasNewTB(bHasNew);
}
