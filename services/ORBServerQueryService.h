#pragma once

#include <QDate>
#include <QObject>
#include <QString>

class ORBPopupWindowImpl;
class ORBThread;
class QTimer;

// The scheduler of the workbench's background server queries. From its
// timers it starts one short-lived worker thread per query (training
// classes, Q&A notices, push messages, region detection); each posts its
// results to the message centre, where the popup launcher it owns turns
// them into popups. Nothing here shows a window.
class ORBServerQueryService : public QObject
{
    Q_OBJECT
public:
    static constexpr int AQIntervalMs = 120000;
    static constexpr int PushIntervalMs = 7200000;
    static constexpr int FirstAQDelayMs = 1000;
    static constexpr int RegionDelayMs = 10000;

    explicit ORBServerQueryService(QObject *parent = nullptr);
    ~ORBServerQueryService() override;

    // Called after a login: the Q&A query runs for the user from then on,
    // every two minutes.
    void setUser(const QString &userName, const QString &aqUserString);

    ORBPopupWindowImpl *popupWindow() const { return m_popupWindow; }
    QString userName() const { return m_userName; }

    // Whether this start runs the training query, from "TrainTipTime" and
    // the date of the last scheduled one: 0.5 at every start; another
    // positive value in hours, used as whole days since that date.
    static bool isTrainingQueryDue(double trainTipTime, const QString &lastDate, const QDate &today);

public slots:
    void slotQueryTrainInfo();
    void slotQueryAQInfo();
    void slotQueryPushMsgInfo();
    void slotShowRegionWidget();

private:
    void start(ORBThread *thread);

    ORBPopupWindowImpl *m_popupWindow;
    QString m_userName;
    QString m_aqUserString;
    QTimer *m_aqTimer;
    QTimer *m_pushTimer;
};
