#pragma once

#include <QWebPage>

// The page of a channel view: plug-ins and Java off, script messages to the
// library's log instead of standard output, and every followed link told to
// the wrapper before the engine goes there.
class ORBWebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit ORBWebPage(QObject *parent = nullptr);

signals:
    void sigNavigationRequest(QUrl url);

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    void javaScriptConsoleMessage(const QString &message, int lineNumber, const QString &sourceID) override;
    QString userAgentForUrl(const QUrl &url) const override;
};
