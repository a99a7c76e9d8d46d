/*
 * Schedules the background server queries with Qt timers and starts each query as a self-deleting
 * worker thread. The constructor arms every schedule. The training query runs once when due, after
 * a delay. The Q&A query runs one second in, then every two minutes once setUser has been called.
 * The push query runs after a configurable delay and then every two hours. After ten seconds a
 * region check starts detection, but only while the province or city is unknown.
 */
#include "ORBServerQueryService.h"

#include "ORBAQQueryThread.h"
#include "ORBPopupWindowImpl.h"
#include "ORBPushMessageQueryThread.h"
#include "ORBRegionCityThread.h"
#include "ORBServerQuerySettings.h"
#include "ORBTrainMsgQueryThread.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QTimer>

using namespace ORBServerQuerySettings;

ORBServerQueryService::ORBServerQueryService(QObject *parent)
    : QObject(parent)
    , m_popupWindow(new ORBPopupWindowImpl(this))
    , m_aqTimer(new QTimer(this))
    , m_pushTimer(new QTimer(this))
{
    const RegistrySettings debug(ORBRegistryRoots::Debug);
    RegistrySettings options(ORBRegistryRoots::Options);

    const int trainingDelay = debug.value(TrainTipDelayValue, DefaultTrainTipDelayMs).toInt();
    const QDate today = QDate::currentDate();
    // The date is stored as soon as the query is scheduled, before it runs, so a session that ends
    // before the delay still counts as having had its query.
    if (isTrainingQueryDue(options.value(TrainTipTimeValue, EveryStart).toDouble(),
                           options.value(TrainTipDateValue, QString()).toString(), today)) {
        options.setValue(TrainTipDateValue, today.toString(DateFormat));
        QTimer::singleShot(trainingDelay, this, &ORBServerQueryService::slotQueryTrainInfo);
    }

    m_aqTimer->setInterval(AQIntervalMs);
    connect(m_aqTimer, &QTimer::timeout, this, &ORBServerQueryService::slotQueryAQInfo);
    // The first Q&A query does not wait for setUser and runs with whatever user string is set by
    // then; the repeating timer starts only in setUser.
    QTimer::singleShot(FirstAQDelayMs, this, &ORBServerQueryService::slotQueryAQInfo);

    // Pushes repeat every two hours from the first query on, so a long
    // session still sees new messages.
    m_pushTimer->setInterval(PushIntervalMs);
    connect(m_pushTimer, &QTimer::timeout, this, &ORBServerQueryService::slotQueryPushMsgInfo);
    // The timer starts after the first query, so the second query comes PushIntervalMs after the
    // first, not after construction.
    QTimer::singleShot(debug.value(PushDelayValue, DefaultPushDelayMs).toInt(), this, [this] {
        slotQueryPushMsgInfo();
        m_pushTimer->start();
    });

    QTimer::singleShot(RegionDelayMs, this, &ORBServerQueryService::slotShowRegionWidget);
}

ORBServerQueryService::~ORBServerQueryService()
{
    m_aqTimer->stop();
}

bool ORBServerQueryService::isTrainingQueryDue(double trainTipTime, const QString &lastDate, const QDate &today)
{
    // 0.5 means every start, whatever date is stored.
    if (qFuzzyCompare(trainTipTime, EveryStart))
        return true;
    if (trainTipTime <= 0)
        return false;
    // Hours become whole days by truncation. 48 gives 2, so a stored date two days back is due; 12
    // gives 0 and is never due. An empty or unreadable date is never due either, as on a start
    // with no stored date.
    const qint64 days = qint64(trainTipTime / 24);
    const QDate last = QDate::fromString(lastDate, DateFormat);
    return days > 0 && last.isValid() && last.daysTo(today) >= days;
}

void ORBServerQueryService::setUser(const QString &userName, const QString &aqUserString)
{
    m_userName = userName;
    m_aqUserString = aqUserString;
    m_aqTimer->start();
}

void ORBServerQueryService::start(ORBThread *thread)
{
    // The thread deletes itself once finished, so callers hand over ownership and keep no pointer.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void ORBServerQueryService::slotQueryTrainInfo()
{
    start(new ORBTrainMsgQueryThread);
}

void ORBServerQueryService::slotQueryAQInfo()
{
    start(new ORBAQQueryThread(m_aqUserString));
}

void ORBServerQueryService::slotQueryPushMsgInfo()
{
    start(new ORBPushMessageQueryThread);
}

void ORBServerQueryService::slotShowRegionWidget()
{
    const RegistrySettings options(ORBRegistryRoots::Options);
    // Detection starts only while either name is missing.
    if (options.value(ProvinceValue, QString()).toString().isEmpty()
        || options.value(CityValue, QString()).toString().isEmpty())
        start(new ORBRegionCityThread);
}
