/*
 * Runs the training-class query on its worker thread. It looks up the stored city's code in the
 * installed region dictionary, fetches the training page with that code as the org parameter and
 * posts the resulting notice. It stops without sending anything when no region is stored, the code
 * is missing, the answer is empty or unparsable, or no class is listed.
 */
#include "ORBTrainMsgQueryThread.h"

#include "ORBGetSelfInfoIniDataII.h"
#include "ORBServerQuerySettings.h"
#include "ORBTrainMsgData.h"
#include "ORBWebRequests.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBMessageID.h"
#include "platform/RegistrySettings.h"

#include <QUrl>

using namespace ORBServerQuerySettings;

void ORBTrainMsgQueryThread::threadRun()
{
    const RegistrySettings options(ORBRegistryRoots::Options);
    const QString province = options.value(ProvinceValue, QString()).toString();
    const QString city = options.value(CityValue, QString()).toString();
    if (province.isEmpty() || city.isEmpty())
        return;
    // The city's code names the training branch; its first two digits are
    // the province's, which the service matches as well.
    const QString code = ORBGetSelfInfoIniDataII::loadInstalled().cityCode(province, city);
    if (code.isEmpty())
        return;
    // The code is percent-encoded as the value of org.
    const QString answer = ORBWebRequests::get(
        ORBServiceHosts::url(ORBServiceHosts::ServiceSite, Path),
        {{QStringLiteral("org"), QString::fromLatin1(QUrl::toPercentEncoding(code)), QString()}});
    ORBTrainMsgData data;
    if (answer.isEmpty() || !data.parse(answer))
        return;
    const QByteArray notice = data.noticeJson();
    if (!notice.isEmpty())
        ORBMessageClient::sendMessage(ORBMessage::TrainingNotice, QString::fromUtf8(notice));
}
