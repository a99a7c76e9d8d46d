#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class QWidget;

// What the workbench knows of a channel page made by the web-channel library.
// The workbench never links the web engine: it loads the library at run time,
// calls its "createFrame" and drives the page through this interface only.
// The page's signals (sigLogin(), postMsg(QString), sendMsg(QString),
// onQureyLinkType(QUrl&,int&), signalLoadFinished(bool)) are connected by
// name on widget().
class ORBWebFrame
{
public:
    using Cookies = QList<QPair<QString, QString>>;

    virtual ~ORBWebFrame() = default;

    // The text command: "autoLogin", "logOut", the application commands and
    // page commands of the channel texts.
    virtual void command(const QString &text) = 0;
    // Loads url, with the cookies put into the page's cookie jar first; a
    // page not ready yet keeps the address and loads it when it is.
    virtual void load(const QUrl &url, const Cookies &cookies) = 0;
    // 1: links open inside the page; anything else: outside.
    virtual void setDisplayMode(int mode) = 0;
    // Told when the page became the main window's current page.
    virtual void pageActivated() = 0;
    virtual QWidget *widget() = 0;
};

// The library's one export, resolved by name.
using ORBCreateFrameFunction = ORBWebFrame *(*)(QWidget *mainWindow);
