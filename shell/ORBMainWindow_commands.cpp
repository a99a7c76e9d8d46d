// The text commands other programs send the main window, by copy-data, the
// message centre and the pages: each is routed to the page, the message
// centre or the companion that acts on it.
#include "ORBMainWindow.h"

#include "ShellLog.h"
#include "channels/ORBChannelManager.h"
#include "companions/ORBWebChannel/ORBWebFrame.h"
#include "core/ORBUserDataLogUtils.h"
#include "messaging/ORBMessageClient.h"

namespace {

const QString kOpenApp = QStringLiteral("OpenApp|");
const QString kShowApp = QStringLiteral("ShowApp|");
const QString kShowAllApp = QStringLiteral("ShowAllApp");
const QString kInstallOver = QStringLiteral("SoftWareInstallOver:");
const QString kChannelMarker = QStringLiteral("_Channel=");
const QString kWebAction = QStringLiteral("ORBWebAction");
const QString kWebActionRecord = QStringLiteral("网页动作");
constexpr quint64 kInstallOverNumber = 2048;

} // namespace

// Always returns true, so every text counts as handled. The number is checked first: 1001, 1002
// and 1005 are republished through the message client, and 1003 and 1004 are only reported,
// whatever the text says. Any other number falls through to the text tests, where the first match
// wins, so a text holding both "LOGIN" and "OpenApp|" goes to the login branch.
bool ORBMainWindow::handleCommand(const QString &text, quint64 number)
{
    switch (number) {
    case 1004:
        // The push-message hand-over joins when the strategy loader is built.
        routed(RoutePushHandOver, text);
        return true;
    case 1001:
        ORBMessageClient::sendMessage(ORBMessage::PipeNotice1001, text);
        routed(RoutePublished, text);
        return true;
    case 1002:
        ORBMessageClient::sendMessage(ORBMessage::PipeNotice1002, text);
        routed(RoutePublished, text);
        return true;
    case 1003:
        // The single sign-on interface joins with the user information.
        routed(RouteSingleSignOn, text);
        return true;
    case 1005:
        ORBMessageClient::sendMessage(ORBMessage::PipeNotice1005, text);
        routed(RoutePublished, text);
        return true;
    default:
        break;
    }
    if (text.contains(QLatin1String("LOGIN"))) {
        slotOnChannelBlockMsg(QStringLiteral("Login"));
        routed(RouteLogin, text);
    } else if (text.contains(kOpenApp)) {
        applicationCommand(text);
    } else if (text.contains(kChannelMarker)) {
        slotOnChannelMsg(text);
    } else if (text.contains(QLatin1String("MC-ReadMessage:")) || text.contains(QLatin1String("MC-IgnoreMessage:"))) {
        routed(RouteMessageRead, text);
    } else if (text.contains(QLatin1String("KillApp"))) {
        routed(RouteKillApp, text);
    } else if (text.contains(QLatin1String("relog-"))) {
        slotOnChannelBlockMsg(text);
        routed(RouteRelogin, text);
    } else if (text.contains(QLatin1String("Knowledge:"))) {
        // The online-service page is selected, shown and handed the whole text only when it
        // exists; the route is reported either way.
        const int index = pageIndexOfChannel(OnlineServiceChannel);
        if (ORBWebFrame *page = channelPage(OnlineServiceChannel)) {
            selectChannel(index);
            ShowMainWindow();
            page->command(text);
        }
        routed(RouteKnowledge, text);
    } else if (text.contains(kShowApp, Qt::CaseInsensitive) || text.contains(kShowAllApp, Qt::CaseInsensitive)) {
        applicationCommand(text);
    } else if (text.contains(kInstallOver)) {
        // The install-over text reaches the start-work page only with the number 2048; with any
        // other number it is reported as unrouted.
        if (number == kInstallOverNumber)
            applicationCommand(text);
        else
            routed(RouteNone, text);
    } else if (text.contains(QLatin1String("detach"))) {
        routed(RouteDetach, text);
    } else if (text.startsWith(kWebAction, Qt::CaseInsensitive)) {
        webAction(text);
    } else {
        routed(RouteNone, text);
    }
    return true;
}

// Every routing decision ends here: the route is logged and emitted together with the original
// text.
void ORBMainWindow::routed(CommandRoute route, const QString &text)
{
    qCDebug(lcShell) << "text command" << route;
    emit sigCommandRouted(route, text);
}

void ORBMainWindow::applicationCommand(const QString &text)
{
    // Without a start-work page the text goes nowhere, but it is still reported as an application
    // route.
    if (ORBWebFrame *page = channelPage(StartWorkChannel))
        page->command(text);
    routed(RouteApplication, text);
}

void ORBMainWindow::webAction(const QString &text)
{
    QString channel;
    QString action;
    QString source;
    // Only the query after the first '?' is read, as '&'-separated pairs matched by name prefix.
    // For "ORBWebAction?Channel=News&Action=refresh&From=tray", channel is "News", action
    // "refresh" and source "tray". A pair without '=' gives indexOf -1, so its value is the whole
    // pair.
    const int question = text.indexOf(QLatin1Char('?'));
    const QStringList parts = question < 0 ? QStringList() : text.mid(question + 1).split(QLatin1Char('&'));
    for (const QString &part : parts) {
        const QString value = part.mid(part.indexOf(QLatin1Char('=')) + 1);
        if (part.startsWith(QLatin1String("Channel")))
            channel = value;
        else if (part.startsWith(QLatin1String("Action")))
            action = value;
        else if (part.startsWith(QLatin1String("From")))
            source = value;
    }
    // A missing or unknown channel is only reported. A known one is selected, shown, handed the
    // action and logged with "action;source", which is "refresh;tray" in the example.
    if (!channel.isEmpty() && ORBChannelManager::instance()->indexOf(channel) >= 0) {
        selectChannel(pageIndexOfChannel(channel));
        ShowMainWindow();
        if (ORBWebFrame *page = channelPage(channel))
            page->command(action);
        ORBUserDataLogUtils::instance().recordManualEvent(kWebActionRecord, channel, action + QLatin1Char(';') + source);
    }
    routed(RouteWebAction, text);
}

void ORBMainWindow::slotOnChannelMsg(const QString &text)
{
    // The last marker wins. For "go_Channel=News;reload" the name is "News" and the page command
    // "reload"; without a ';' the whole rest is the name and no command is sent.
    const int marker = text.lastIndexOf(kChannelMarker);
    if (marker < 0) {
        // The title bar's text handler ("logOut", "feedback") joins with it.
        routed(RouteNone, text);
        return;
    }
    const QString rest = text.mid(marker + kChannelMarker.size());
    const int separator = rest.indexOf(QLatin1Char(';'));
    const QString name = separator < 0 ? rest : rest.left(separator);
    const QString pageCommand = separator < 0 ? QString() : rest.mid(separator + 1);
    // The page is activated even when no command follows, and the route is reported whether the
    // channel is known or not.
    if (ORBChannelManager::instance()->indexOf(name) >= 0) {
        const int index = pageIndexOfChannel(name);
        if (index >= 0)
            selectChannel(index);
        if (ORBWebFrame *page = channelPage(name)) {
            page->pageActivated();
            if (!pageCommand.isEmpty())
                page->command(pageCommand);
        }
    }
    routed(RouteChannel, text);
}

// Only logs at most the first 64 characters of the text; nothing else is done with it.
void ORBMainWindow::slotOnChannelBlockMsg(const QString &text)
{
    // The channel block messages (login, log in again) belong to the title
    // bar, which joins with the account.
    qCDebug(lcShell) << "channel block message" << text.left(64);
}
