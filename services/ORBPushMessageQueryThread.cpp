/*
 * Runs one push-message query on its worker thread. It reads the province code and the stored
 * highest ids from the Options key and sends them to the client web service in a one-record
 * request. It then posts up to MaxNoticesPerQuery returned items as push messages and stores the
 * raised ids. Nothing is sent until a province code has been stored.
 */
#include "ORBPushMessageQueryThread.h"

#include "ORBPushMessageData.h"
#include "ORBPushMessageRequest.h"
#include "ORBQueryLimits.h"
#include "ORBServerQuerySettings.h"
#include "ORBWebRequests.h"
#include "core/ORBRegistryRoots.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBMessageID.h"
#include "platform/RegistrySettings.h"

using namespace ORBServerQuerySettings;

void ORBPushMessageQueryThread::threadRun()
{
    RegistrySettings options(ORBRegistryRoots::Options);
    const QString provinceCode = options.value(ProvinceCodeValue, QString()).toString();
    if (provinceCode.isEmpty())
        return;
    // A code that is not a number gives area 0. The per-province key is built from this number:
    // code "44" reads and writes "MaxID_44".
    const int area = provinceCode.toInt();
    const QString areaMaxIdValue = AreaMaxIdValue.arg(area);

    ORBPushMessageRequest::Record record;
    // Missing ids start at DefaultMaxId, 1.
    record.maxId = options.value(areaMaxIdValue, DefaultMaxId).toUInt();
    record.allMaxId = options.value(AllMaxIdValue, DefaultMaxId).toUInt();
    record.messageType = ORBPushMessageRequest::WorkbenchMessageType;
    record.areaId = area;
    record.version = RegistrySettings(HeskKey).value(HeskVersionValue, DefaultHeskVersion).toString();
    ORBPushMessageRequest request;
    request.records.append(record);

    const RegistrySettings services(ORBRegistryRoots::Services);
    const QString answer = ORBWebRequests::callClientService(
        Method, {{QStringLiteral("Request"), request.toXml(), QString()},
                 {QStringLiteral("GJUserName"),
                  services.value(ClientServiceUserValue, DefaultClientServiceUser).toString(), QString()},
                 {QStringLiteral("GJPassWord"),
                  services.value(ClientServicePasswordValue, DefaultClientServicePassword).toString(), QString()}});
    ORBPushMessageData data;
    // A failed call, an unparsable answer or one without soap:Body ends the run with the stored
    // ids untouched.
    if (answer.isEmpty() || !data.parse(answer))
        return;

    uint allMaxId = record.allMaxId;
    uint areaMaxId = record.maxId;
    const QVector<ORBPushMessageData::Item> items = data.items();
    // Only the items posted here can raise the ids; items past the limit do not count towards
    // them.
    for (int i = 0; i < items.size() && i < ORBQueryLimits::MaxNoticesPerQuery; ++i) {
        const ORBPushMessageData::Item &item = items.at(i);
        ORBMessageClient::sendMessage(ORBMessage::PushMessage, QString::fromUtf8(item.toJson()));
        // Ids of 0 or below count as 0 and never raise a maximum. Area 0 raises the country-wide
        // id, this province raises its own, and other areas raise neither. Example: with both
        // stored ids at 1, id 7 of area 0 and id 9 of area 44 (with area 44) give AllMaxID 7 and
        // MaxID_44 9.
        const uint id = item.id > 0 ? uint(item.id) : 0;
        if (item.areaId == 0)
            allMaxId = qMax(allMaxId, id);
        else if (item.areaId == area)
            areaMaxId = qMax(areaMaxId, id);
    }
    // Each value is written only when it changed, so a run that found nothing new leaves the
    // registry alone.
    if (allMaxId != record.allMaxId)
        options.setValue(AllMaxIdValue, allMaxId);
    if (areaMaxId != record.maxId)
        options.setValue(areaMaxIdValue, areaMaxId);
}
