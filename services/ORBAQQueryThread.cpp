/*
 * Makes one AQ_IF_GetDataInfo call on its own thread for the stored user string and relays the
 * items of the answer as QuestionAnswerNotice messages. The request carries fixed empty or zero
 * filters in the "Request" group, plus service credentials read from the registry, with defaults
 * when those values are unset.
 */
#include "ORBAQQueryThread.h"

#include "ORBAQData.h"
#include "ORBQueryLimits.h"
#include "ORBServerQuerySettings.h"
#include "ORBWebRequests.h"
#include "core/ORBRegistryRoots.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBMessageID.h"
#include "platform/RegistrySettings.h"

using namespace ORBServerQuerySettings;

ORBAQQueryThread::ORBAQQueryThread(const QString &userString, QObject *parent)
    : ORBThread(parent)
    , m_userString(userString)
{
}

void ORBAQQueryThread::threadRun()
{
    const QString group = QStringLiteral("Request");
    const QString zero = QStringLiteral("0");
    const RegistrySettings services(ORBRegistryRoots::Services);
    // Every field but UserName is empty or "0"; the two credential fields have no group, so they
    // sit outside "Request".
    const QString answer = ORBWebRequests::callClientService(
        Method, {{QStringLiteral("Title"), QString(), group},
                 {QStringLiteral("Description"), QString(), group},
                 {QStringLiteral("UserName"), m_userString, group},
                 {QStringLiteral("ID"), zero, group},
                 {QStringLiteral("URL"), QString(), group},
                 {QStringLiteral("ShowType"), zero, group},
                 {QStringLiteral("BeginHour"), zero, group},
                 {QStringLiteral("EndHour"), zero, group},
                 {QStringLiteral("GJUserName"),
                  services.value(ClientServiceUserValue, DefaultClientServiceUser).toString(), QString()},
                 {QStringLiteral("GJPassWord"),
                  services.value(ClientServicePasswordValue, DefaultClientServicePassword).toString(), QString()}});
    ORBAQData data;
    // An empty answer, or one that fails to parse, posts nothing.
    if (answer.isEmpty() || !data.parse(answer))
        return;
    const QVector<ORBAQData::Item> items = data.items();
    // Items past MaxNoticesPerQuery are dropped, so the first ones in answer order are kept.
    for (int i = 0; i < items.size() && i < ORBQueryLimits::MaxNoticesPerQuery; ++i)
        ORBMessageClient::sendMessage(ORBMessage::QuestionAnswerNotice, QString::fromUtf8(items.at(i).toJson()));
}
