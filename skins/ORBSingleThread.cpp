/*
 * On its thread, fetches catalogue page number serial with one skin per page, so that page holds
 * just that skin, and emits its download_url, or an empty string when none is listed. The object
 * deletes itself once the thread finishes.
 */
#include "ORBSingleThread.h"

#include "ORBSkinCatalogueAnswer.h"
#include "core/ORBDownloadLibrary.h"

#include <QJsonArray>

ORBSingleThread::ORBSingleThread(qint32 serial, QObject *parent) : ORBThread(parent), m_serial(serial)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void ORBSingleThread::threadRun()
{
    const QJsonObject answer = ORBSkinCatalogueAnswer::parse(ORBDownloadLibrary::httpGet(
        ORBSkinCatalogueAnswer::url(QStringLiteral("?page=%1&per_page=1").arg(m_serial))));
    const QJsonArray skins = answer.value(QLatin1String("skins")).toArray();
    emit sigDoneGetSkinDownURL(
        skins.isEmpty() ? QString() : skins.first().toObject().value(QLatin1String("download_url")).toString());
}
