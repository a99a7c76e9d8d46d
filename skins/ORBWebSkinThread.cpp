/*
 * Fetches the online skin catalogue and merges it into the shared skin list. threadRun first asks
 * for the catalogue count, then requests that many pages of PageSize entries. Each entry with an
 * image address and an acceptable title either becomes a new list entry once its thumbnail has
 * downloaded, or refreshes an existing entry's serial, links and checksum. Existing entries are
 * written under the list's lock, while network and file work happen outside it. When every page
 * has been read, signals report that the pages are done, whether new skins appeared and the first
 * new skin marked for forced update.
 */
#include "ORBWebSkinThread.h"

#include "ORBSkinCatalogueAnswer.h"
#include "ORBSkins.h"
#include "SkinsLog.h"
#include "core/ORBDownloadLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

namespace {

// The thumbnail's extension from the catalogue's address, with its dot;
// ".png" when the address gives none a file name could carry.
QString thumbnailExtension(const QString &imageUrl)
{
    const QString fileName = QUrl(imageUrl).fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot);
    // One to five letters or digits may follow the dot. ".webp" passes, while ".webpxx" or a name
    // without a dot ends as ".png".
    static const QRegularExpression plain(QStringLiteral("^\\.[A-Za-z0-9]{1,5}$"));
    return plain.match(extension).hasMatch() ? extension : QStringLiteral(".png");
}

// Downloads the thumbnail into the skin's folder; a file that is no image
// is removed. The path, or an empty text.
QString downloadThumbnail(const QString &title, const QString &imageUrl)
{
    const QString folder = ORBSkins::skinRoot() + title;
    const QString path = folder + QStringLiteral("/thumbnail") + thumbnailExtension(imageUrl);
    if (!QDir().mkpath(folder))
        return {};
    const bool downloaded = ORBDownloadLibrary::downloadTinyFile(imageUrl, path) && QFile::exists(path);
    if (downloaded && QImageReader(path).canRead())
        return path;
    if (downloaded)
        qCInfo(lcSkins) << "the thumbnail of" << title << "is no picture";
    // A folder left behind would list the skin at the next start.
    QFile::remove(path);
    // rmdir only removes an empty folder, so a folder that still holds other files stays.
    QDir().rmdir(folder);
    return {};
}

} // namespace

ORBWebSkinThread::ORBWebSkinThread(ORBSkins *skins, QObject *parent) : ORBThread(parent), m_skins(skins)
{
}

void ORBWebSkinThread::threadRun()
{
    const QString countBody = ORBDownloadLibrary::httpGet(ORBSkinCatalogueAnswer::url(QStringLiteral("/info")));
    // With no answer the thread ends without emitting any signal.
    if (countBody.isEmpty())
        return;
    QString parseError;
    const QJsonObject count = ORBSkinCatalogueAnswer::parse(countBody, &parseError);
    if (!parseError.isEmpty())
        qCWarning(lcSkins).noquote() << QStringLiteral("skinInfoError:  ") + parseError;
    if (count.isEmpty())
        return;
    // A missing or non-numeric count gives -1 and so zero pages; the finishing signals still fire.
    m_total = count.value(QLatin1String("count")).toInt(-1);

    const bool hadLocalSkins = m_skins->count() > 2;
    // Rounds up: a count of 23 gives 3 pages, the last holding 3 entries.
    const int pages = m_total > 0 ? (m_total + PageSize - 1) / PageSize : 0;
    int newSkins = 0;
    ORBSkinInfo *forced = nullptr;
    // Interruption is checked only between pages, so a page already in progress is finished.
    for (int pageIndex = 0; pageIndex < pages && !isInterruptionRequested(); ++pageIndex) {
        ++m_page;
        const QJsonObject page = ORBSkinCatalogueAnswer::parse(ORBDownloadLibrary::httpGet(
            ORBSkinCatalogueAnswer::url(QStringLiteral("?page=%1&per_page=%2").arg(m_page).arg(PageSize))));
        // A failed or unparsable page ends the run early, and the finishing signals are skipped.
        if (page.isEmpty())
            return;
        const QJsonArray skins = page.value(QLatin1String("skins")).toArray();
        for (int i = 0; i < skins.size(); ++i) {
            const QJsonObject item = skins.at(i).toObject();
            const QString title = item.value(QLatin1String("title")).toString();
            const QString imageUrl = item.value(QLatin1String("image_url")).toString();
            if (imageUrl.isEmpty())
                continue;
            if (!ORBSkins::isSafeTitle(title)) {
                qCWarning(lcSkins) << "refused a skin title that names no folder of its own:" << title;
                continue;
            }
            // Position in the catalogue, counted from 1: the fifth entry of the second page gets 1
            // × 10 + 4 + 1 = 15.
            const qint32 serial = pageIndex * PageSize + i + 1;
            const QString downloadUrl = item.value(QLatin1String("download_url")).toString();
            const QString md5 = item.value(QLatin1String("md5")).toString();
            ORBSkinInfo *known = m_skins->findTitle(title);
            if (!known) {
                const QString thumbnail = downloadThumbnail(title, imageUrl);
                if (thumbnail.isEmpty())
                    continue;
                auto *skin = new ORBSkinInfo;
                skin->title = title;
                skin->thumbnailPath = thumbnail;
                skin->downloadUrl = downloadUrl;
                skin->forceUpdate = item.value(QLatin1String("force_update")).toBool();
                skin->serial = serial;
                skin->md5 = md5;
                // New skins are flagged and counted only when the list already held more than two
                // entries, so a first fill reports nothing new.
                skin->isNew = hadLocalSkins;
                newSkins += hadLocalSkins ? 1 : 0;
                // Only the first new skin with force_update is reported; entries already in the
                // list never are.
                if (skin->forceUpdate && !forced)
                    forced = skin;
                m_skins->insertBeforeMore(skin);
                continue;
            }
            QString thumbnail;
            {
                // The path is copied under the lock, which is released before the possibly slow
                // file check and download.
                QMutexLocker locker(&m_skins->lock());
                known->serial = serial;
                thumbnail = known->thumbnailPath;
            }
            const QFileInfo file(thumbnail);
            if (!file.exists() || file.size() == 0)
                thumbnail = downloadThumbnail(title, imageUrl);
            QMutexLocker locker(&m_skins->lock());
            if (!thumbnail.isEmpty())
                known->thumbnailPath = thumbnail;
            known->downloadUrl = downloadUrl;
            known->md5 = md5;
        }
    }
    emit signalFinishGetPageInfo();
    emit sigHasNewTB(newSkins > 0);
    if (forced)
        emit sigFindForceDownSkin(forced);
}
