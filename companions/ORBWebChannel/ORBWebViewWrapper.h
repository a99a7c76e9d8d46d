#pragma once

#include "ORBBurstLimit.h"
#include "ORBWebFrame.h"
#include "ORBWebView.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class ORBFrameScriptObject;
class ORBLoadingIndicator;
class QNetworkAccessManager;
class QNetworkReply;
class QWebFrame;

// One channel page: the web view, its loading indicator, the fallback when a
// load fails, the link rules and the text commands of the main window. A page
// that is given no address is the start-work page, shipped with the library.
class ORBWebViewWrapper : public QWidget, public ORBWebFrame
{
    Q_OBJECT
public:
    enum LoadState { LoadingRequested = 1, LoadingErrorPage = 2, LoadingFallback = 3 };
    static constexpr int DefaultTimeoutMs = 30000;
    // Commands that come before the page is there wait, the newest kept.
    static constexpr int MaxPendingCommands = 32;
    static inline const QString StartWorkPage = QStringLiteral("qrc:/startwork/index.html");
    // What one page may open outside or in the image viewer in a burst.
    static constexpr int MaxOpensPerBurst = 5;
    static constexpr int OpenBurstMs = 5000;

    explicit ORBWebViewWrapper(QWidget *parent = nullptr);
    ~ORBWebViewWrapper() override;

    void command(const QString &text) override;
    void load(const QUrl &url, const Cookies &cookies) override;
    void setDisplayMode(int mode) override { m_displayMode = mode; }
    void pageActivated() override;
    QWidget *widget() override { return this; }

    void setErrorPageUrl(const QString &url) { m_errorPageUrl = url; }
    void setTimeoutInterval(int ms) { m_timeout.setInterval(ms); }
    int loadState() const { return m_state; }
    int lastStatus() const { return m_status; }
    QUrl currentUrl() const { return m_currentUrl; }
    ORBWebView *view() const { return m_view; }

signals:
    void onRetry(QUrl url, bool &bHandled);
    void onNewLink(QUrl url, int linkType);
    void onQureyLinkType(QUrl &url, int &linkType);
    void javaScriptWindowObjectCleared();
    void signalLoadFinished(bool ok);
    void sigQueryJSNewWindowType(JsNewWindowType &windowType);
    void sigwindowCloseRequested();
    void sigUrlChanged(QUrl url);
    void sigJSNewWindowUrl(QUrl url);
    void sigInitialLayoutCompleted(QWebFrame *frame);
    void sigWheelEvent(QWheelEvent *e);
    // Toward the main window.
    void sigLogin();
    void postMsg(const QString &text);
    void sendMsg(const QString &text);
    // Opened outside, for the tests and the usage records.
    void sigOpenedOutside(QUrl url);
    void sigImageShown(QUrl url);

public slots:
    void onLinkClicked(QUrl url);
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void onRequestFinished(QNetworkReply *reply);
    void onInitialLayoutCompleted();
    void slotOnTimeout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void startLoading(const QUrl &url, bool asUserInput = false);
    void failCurrentLoad(int status);
    void openOutside(const QUrl &url);
    void showImage(const QUrl &url);
    // False, with a warning, when the page has opened too much just now.
    bool mayOpen(const QUrl &url);
    void exposeScriptObject();
    void deliverPendingCommands();

    ORBWebView *m_view = nullptr;
    ORBBurstLimit m_opens{MaxOpensPerBurst, OpenBurstMs};
    ORBLoadingIndicator *m_loading = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<ORBFrameScriptObject> m_scriptObject;
    QTimer m_timeout;
    QUrl m_currentUrl;
    QString m_mainUrl;
    QString m_errorPageUrl;
    QStringList m_pendingCommands;
    int m_state = LoadingRequested;
    int m_status = 0;
    int m_displayMode = 1;
    bool m_preferErrorPage = true;
    bool m_ready = false;
    bool m_pageLoaded = false;
};
