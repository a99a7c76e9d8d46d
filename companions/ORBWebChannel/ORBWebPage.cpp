/*
 * Sets each page's settings at construction and hooks three engine callbacks. Main-frame
 * navigations are announced before the default decision, console output goes to the channel log,
 * and the user agent gets an ORB suffix.
 */
#include "ORBWebPage.h"

#include "WebChannelLog.h"

#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebSettings>

ORBWebPage::ORBWebPage(QObject *parent) : QWebPage(parent)
{
    QWebSettings *web = settings();
    web->setAttribute(QWebSettings::PluginsEnabled, false);
    web->setAttribute(QWebSettings::JavaEnabled, false);
    web->setAttribute(QWebSettings::JavascriptCanAccessClipboard, false);
    web->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    web->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    // Script windows are allowed; the views turn them into addresses instead of showing them.
    web->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);
}

bool ORBWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    // Subframe navigations, such as those of iframes, are not announced.
    if (frame == mainFrame())
        emit sigNavigationRequest(request.url());
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

void ORBWebPage::javaScriptConsoleMessage(const QString &message, int lineNumber, const QString &sourceID)
{
    qCDebug(lcWebChannel) << "script" << sourceID << lineNumber << message;
}

QString ORBWebPage::userAgentForUrl(const QUrl &url) const
{
    return QWebPage::userAgentForUrl(url) + QStringLiteral(" ORB/1.0");
}
