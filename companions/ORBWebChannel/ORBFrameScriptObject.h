#pragma once

#include "ORBStartWorkApplications.h"

#include <QObject>

// The window object "ORBFrame" a page's script sees; nothing else of the
// workbench is reachable from a page. Web channels may ask for the login and
// send channel texts; the start-work page also lists and starts the
// installed applications.
class ORBFrameScriptObject : public QObject
{
    Q_OBJECT
public:
    explicit ORBFrameScriptObject(QObject *parent = nullptr);

    void setStartsApplications(bool allowed) { m_startsApplications = allowed; }

    // The applications as a JSON array of {name, title, icon, version, installed}.
    Q_INVOKABLE QString applications();
    Q_INVOKABLE bool openApp(const QString &name);
    Q_INVOKABLE bool installApp(const QString &name);
    Q_INVOKABLE QString userName() const;
    Q_INVOKABLE void login();
    Q_INVOKABLE void postMsg(const QString &text);

signals:
    // Toward the page: a text command of the main window.
    void commandReceived(const QString &text);
    void pageActivated();
    // Toward the frame.
    void loginRequested();
    void channelText(const QString &text);

private:
    ORBStartWorkApplications m_applications;
    bool m_startsApplications = false;
};
