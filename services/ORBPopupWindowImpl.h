#pragma once

#include "messaging/ORBMessageID.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class ORBSignalSlotMessageListener;

// The bridge between the notification messages and the tip program: it
// listens on the message centre for the notices, decides per message whether
// and how a popup is shown, and starts one tip program per popup. The
// workbench itself never draws a popup and keeps no list of them; placing
// several at once is the tip program's business.
class ORBPopupWindowImpl : public QObject
{
    Q_OBJECT
public:
    static inline const QString TipProgram = QStringLiteral("Tiplark.exe");
    static inline const QString ShowTipWithoutLoginValue = QStringLiteral("ShowTipMsgWithoutLogin");
    static inline const QString InstallFinishedTitle = QStringLiteral("恭喜！软件已安装成功了");
    static constexpr int RelayedShowTimeMs = 15000;
    // The survey opener's mode for an invitation clicked in a popup.
    static constexpr int SurveyPopupMode = 2;

    enum TipType {
        PushTip = 0,
        InstallFinishedTip = 1,
        SurveyTip = 2,
        RelayedTextTip = 3,
        VersionRecoveryTip = 4,
        RegionTip = 6,
        QuestionAnswerTip = 7,
        TrainingTip = 8,
    };

    // Starts a program with its arguments, detached; true when it started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    explicit ORBPopupWindowImpl(QObject *parent = nullptr);

    // The notices it listens to, in the order they are registered.
    static QList<ORBMessageID> messageIDs();

    // Starts the tip program with the five values as its arguments; nothing
    // happens when the program is not installed.
    void showTip(int type, const QString &title, const QString &content, int showTime, int id);

    // The tip program: "../Service/" beside the application folder, else the
    // installed workbench's "Core/<Version>/Service/"; empty when neither
    // holds it.
    QString tipProgramPath() const;
    // The folder the first place is looked up from; the application's
    // own unless set.
    void setApplicationFolder(const QString &folder) { m_applicationFolder = folder; }
    // How the tip program is started; a detached process unless set.
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

signals:
    // A survey invitation was clicked: the survey opener takes it from here.
    void sigOpenSurvey(int mode, QString message);

public slots:
    void slotMessage(ORBMessageID id, QString message);

private:
    void showPushMessage(const QString &message);
    void showSurveyInvitation(const QString &message);

    ORBSignalSlotMessageListener *m_listener;
    QString m_applicationFolder;
    Launcher m_launcher;
};
