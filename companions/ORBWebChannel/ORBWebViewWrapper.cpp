/*
 * Wraps the channel view with its own network manager and cookie jar, a load timeout, a spinner
 * and the script object. Each load runs through a small state machine. A requested load that fails
 * or times out moves to the error page when that page's host is reachable, or else to the
 * fallback, which reloads the main address; a failure in the fallback ends the chain. Commands
 * wait in a bounded queue until a requested load finishes successfully.
 */
#include "ORBWebViewWrapper.h"

#include "ORBFrameScriptObject.h"
#include "ORBLoadingIndicator.h"
#include "ORBWebLinks.h"
#include "ORBWebPage.h"
#include "WebChannelLog.h"
#include "companions/Imvora/Imvora.h"
#include "core/ORBServiceHosts.h"
#include "core/ORBUserDataLogUtils.h"
#include "platform/NetworkPresence.h"
#include "platform/PlatformNames.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLibrary>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebFrame>

namespace {

const QString kRequestFailed = QStringLiteral("请求URL失败");
const QString kServerError = QStringLiteral("网页500错误");
const QString kImageViewer = QStringLiteral("Imvora.dll");
constexpr int kStatusWithoutAnswer = 404;
constexpr int kStatusTimedOut = 408;

bool sameAddress(const QUrl &a, const QUrl &b)
{
    // Compares the full string forms ignoring case, so addresses that differ only in letter case,
    // query values included, count as the same.
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}

} // namespace

ORBWebViewWrapper::ORBWebViewWrapper(QWidget *parent) : QWidget(parent)
{
    m_errorPageUrl = ORBServiceHosts::url(ORBServiceHosts::WorkbenchService, QStringLiteral("/pages/error/index.html"));
    m_view = new ORBWebView(this);
    m_network = new QNetworkAccessManager(this);
    // Each channel keeps its own cookies.
    m_network->setCookieJar(new QNetworkCookieJar(m_network));
    m_view->page()->setNetworkAccessManager(m_network);
    m_view->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    m_loading = new ORBLoadingIndicator(this);
    m_loading->hide();

    m_timeout.setSingleShot(true);
    m_timeout.setInterval(DefaultTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &ORBWebViewWrapper::slotOnTimeout);
    connect(m_view, &QWebView::linkClicked, this, &ORBWebViewWrapper::onLinkClicked);
    connect(m_view, &QWebView::loadStarted, this, &ORBWebViewWrapper::onLoadStarted);
    connect(m_view, &QWebView::loadFinished, this, &ORBWebViewWrapper::onLoadFinished);
    connect(m_view, &QWebView::urlChanged, this, &ORBWebViewWrapper::sigUrlChanged);
    connect(m_network, &QNetworkAccessManager::finished, this, &ORBWebViewWrapper::onRequestFinished);
    connect(m_view->page(), &QWebPage::windowCloseRequested, this, &ORBWebViewWrapper::sigwindowCloseRequested);
    QWebFrame *frame = m_view->page()->mainFrame();
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &ORBWebViewWrapper::exposeScriptObject);
    connect(frame, &QWebFrame::initialLayoutCompleted, this, &ORBWebViewWrapper::onInitialLayoutCompleted);
    connect(m_view, &ORBWebView::sigQueryCanShowWindow, this,
            [this](QUrl, JsNewWindowType &type) { emit sigQueryJSNewWindowType(type); });
    // A script window's address is announced and then handled exactly like a clicked link.
    connect(m_view, &ORBWebView::sigJSNewWindowUrl, this, [this](const QUrl &url) {
        emit sigJSNewWindowUrl(url);
        onLinkClicked(url);
    });
    connect(m_view, &ORBWebView::sigWheelEvent, this, &ORBWebViewWrapper::sigWheelEvent);

    // Built inside the main window's construction: the page starts loading
    // once the event loop runs, so the window paints first.
    QTimer::singleShot(0, this, [this] {
        // Addresses given before this point were only stored by load(); this replays the last one
        // with no cookies, since load() already put them in the jar.
        m_ready = true;
        if (m_currentUrl.isValid())
            load(m_currentUrl, {});
    });
}

ORBWebViewWrapper::~ORBWebViewWrapper()
{
    // The view ends its load as it goes; the page is half gone by then.
    m_view->disconnect(this);
    m_view->page()->disconnect(this);
    m_view->page()->mainFrame()->disconnect(this);
    m_network->disconnect(this);
}

void ORBWebViewWrapper::load(const QUrl &url, const Cookies &cookies)
{
    if (!url.isValid())
        return;
    m_currentUrl = url;
    // m_mainUrl is set once, by the first valid load, and is what the fallback reloads.
    if (m_mainUrl.isEmpty())
        m_mainUrl = url.toString();
    for (const auto &cookie : cookies) {
        if (cookie.first.isEmpty() || cookie.second.isEmpty())
            continue;
        m_network->cookieJar()->setCookiesFromUrl({QNetworkCookie(cookie.first.toUtf8(), cookie.second.toUtf8())}, url);
    }
    // Before the deferred start, only the address and cookies are kept.
    if (!m_ready)
        return;
    m_view->stop();
    // A new request restarts the state machine and clears the status the previous page reported.
    m_state = LoadingRequested;
    m_status = 0;
    startLoading(url);
}

void ORBWebViewWrapper::startLoading(const QUrl &url, bool asUserInput)
{
    // Clearing this makes commands queue until this load finishes.
    m_pageLoaded = false;
    // User-input parsing is asked for only when loading the error page.
    QNetworkRequest request(asUserInput ? QUrl::fromUserInput(url.toString()) : url);
    m_view->load(request);
}

void ORBWebViewWrapper::command(const QString &text)
{
    // A page given no address is the start-work page.
    if (!m_currentUrl.isValid())
        load(QUrl(StartWorkPage), {});
    if (!m_pageLoaded || !m_scriptObject) {
        m_pendingCommands.append(text);
        // Only the newest MaxPendingCommands survive; the oldest are dropped first.
        while (m_pendingCommands.size() > MaxPendingCommands)
            m_pendingCommands.removeFirst();
        return;
    }
    emit m_scriptObject->commandReceived(text);
}

void ORBWebViewWrapper::deliverPendingCommands()
{
    // The queue is emptied before the replay, so a command that queues again lands in a fresh list
    // rather than the one being walked.
    const QStringList pending = std::exchange(m_pendingCommands, {});
    for (const QString &text : pending)
        command(text);
}

void ORBWebViewWrapper::pageActivated()
{
    if (m_scriptObject)
        emit m_scriptObject->pageActivated();
}

void ORBWebViewWrapper::exposeScriptObject()
{
    // The only thing of the workbench a page's script can reach; programs
    // are started from the page shipped with the library only.
    const bool startWork = m_view->page()->mainFrame()->requestedUrl().scheme() == QLatin1String("qrc");
    // One object per wrapper, added again each time the frame's window object is cleared; only the
    // start-applications flag changes.
    if (!m_scriptObject) {
        m_scriptObject = new ORBFrameScriptObject(this);
        connect(m_scriptObject, &ORBFrameScriptObject::loginRequested, this, &ORBWebViewWrapper::sigLogin);
        connect(m_scriptObject, &ORBFrameScriptObject::channelText, this, &ORBWebViewWrapper::postMsg);
    }
    // Set on every clearing, so a page navigated away from a qrc address loses application access.
    m_scriptObject->setStartsApplications(startWork);
    m_view->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("ORBFrame"), m_scriptObject,
                                                             QWebFrame::QtOwnership);
    emit javaScriptWindowObjectCleared();
}

void ORBWebViewWrapper::onLinkClicked(QUrl url)
{
    // Images are checked before the same-address and link-type checks, and they count against the
    // open limit.
    if (ORBWebLinks::isImageLink(url)) {
        showImage(url);
        return;
    }
    if (!url.isValid() || sameAddress(url, m_currentUrl)
        || (url.toString() == QLatin1String("file:///") && m_state == LoadingErrorPage)) {
        // The same page again, or the error page's own link: nothing to follow.
        return;
    }
    // The type comes from the owner's answer to onQureyLinkType when it sets one, or else from the
    // address's linktype item.
    int linkType = ORBWebLinks::Unknown;
    emit onQureyLinkType(url, linkType);
    if (linkType == ORBWebLinks::Unknown)
        linkType = ORBWebLinks::linkType(url);
    // The item is stripped only for a positive type: for ...?a=1&linktype=3, ...?a=1 goes on.
    if (linkType > 0 && url.toString().toLower().contains(QLatin1String("linktype")))
        url = ORBWebLinks::withoutLinkType(url);
    switch (linkType) {
    case ORBWebLinks::Ignored:
    case ORBWebLinks::Nothing:
        return;
    case ORBWebLinks::NewLink:
    case ORBWebLinks::NewLinkTab:
    case ORBWebLinks::NewLinkApp:
        emit onNewLink(url, linkType);
        return;
    case ORBWebLinks::Outside:
        openOutside(url);
        return;
    default:
        break;
    }
    // Unknown types follow the display mode: anything but 1 sends the link outside.
    if (m_displayMode != 1) {
        openOutside(url);
        return;
    }
    m_view->stop();
    // Link navigations enter the state machine like load(), but m_mainUrl keeps the first address.
    m_currentUrl = url;
    m_state = LoadingRequested;
    m_status = 0;
    QNetworkRequest request(url);
    // The referer is the page being left, read before the new load changes it.
    const QUrl referer = m_view->url();
    if (!referer.isEmpty())
        request.setRawHeader("Referer", referer.toEncoded());
    m_view->load(request);
}

void ORBWebViewWrapper::openOutside(const QUrl &url)
{
    // Only web addresses leave the page: a page cannot make the desktop open
    // a file or run a program.
    const QString scheme = url.scheme().toLower();
    // Schemes are compared lower-cased; anything else, such as file, is logged and dropped before
    // the burst limit is charged.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")) {
        qCWarning(lcWebChannel) << "not opened outside:" << url.scheme();
        return;
    }
    if (!mayOpen(url))
        return;
    // Emitted before the desktop call, whatever its result.
    emit sigOpenedOutside(url);
    if (!QDesktopServices::openUrl(url))
        qCWarning(lcWebChannel) << "the desktop could not open" << url.toString();
}

bool ORBWebViewWrapper::mayOpen(const QUrl &url)
{
    // Outside links and images share this limiter, so both draw on one budget.
    if (m_opens.take())
        return true;
    qCWarning(lcWebChannel) << "not opened: the page opened" << MaxOpensPerBurst << "things in" << OpenBurstMs
                            << "ms already:" << url.toString(QUrl::RemoveQuery);
    return false;
}

void ORBWebViewWrapper::showImage(const QUrl &url)
{
    if (!mayOpen(url))
        return;
    emit sigImageShown(url);
    // Loaded on first use and kept, like every companion library.
    QLibrary viewer(QCoreApplication::applicationDirPath() + QLatin1Char('/') + PlatformNames::fileName(kImageViewer));
    // resolve() loads the library when needed; a missing library or symbol only logs.
    auto show = reinterpret_cast<ImvoraShowNetImage>(viewer.resolve("showNetImage"));
    if (!show) {
        qCInfo(lcWebChannel) << "no image viewer:" << viewer.errorString();
        return;
    }
    const QByteArray address = url.toString().toUtf8();
    show(address.constData());
}

void ORBWebViewWrapper::onLoadStarted()
{
    // Started only when idle, so more load starts during one load do not push the deadline back.
    if (!m_timeout.isActive())
        m_timeout.start();
    m_loading->setGeometry(rect());
    m_loading->start();
    m_loading->raise();
}

void ORBWebViewWrapper::onLoadFinished(bool ok)
{
    m_timeout.stop();
    qCInfo(lcWebChannel) << "page loaded:" << ok << m_view->url().toString();
    // A 500 status is recorded even when the engine reports the load as successful.
    if (m_status == 500)
        ORBUserDataLogUtils::instance().recordAutomaticEvent(kServerError, m_currentUrl.toString());
    // The page's own getStatusCode, if it defines one, gets any status other than 0 or 200. After
    // a failure with 503, the error page loaded next receives 503.
    if (ok && m_status != 0 && m_status != 200)
        m_view->page()->mainFrame()->evaluateJavaScript(
            QStringLiteral("if (typeof getStatusCode === 'function') getStatusCode(%1);").arg(m_status));
    m_loading->stop();
    m_view->raise();
    // Only a requested load reports and unlocks commands; the error page and fallback finish
    // silently and leave commands queued.
    if (m_state == LoadingRequested) {
        m_pageLoaded = ok;
        emit signalLoadFinished(ok);
        if (ok)
            deliverPendingCommands();
    }
}

void ORBWebViewWrapper::onRequestFinished(QNetworkReply *reply)
{
    // Replies for other addresses are ignored unless the error page is loading; then every reply
    // counts.
    if (m_state != LoadingErrorPage && !sameAddress(reply->url(), m_currentUrl))
        return;
    const int error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Cancelled replies, such as those ended by stop(), are not failures.
    if (error == QNetworkReply::NoError || error == QNetworkReply::OperationCanceledError) {
        // The error page and the fallback keep the failed page's status, which
        // the error page is given to show.
        if (error == QNetworkReply::NoError && m_state == LoadingRequested)
            m_status = status;
        return;
    }
    // Outside a requested load, an unknown-protocol reply is ignored.
    if (m_state != LoadingRequested && error == QNetworkReply::ProtocolUnknownError)
        return;
    // A failing address containing errorpage sets m_preferErrorPage for this and every later
    // failure; nothing clears it.
    if (reply->url().toString().contains(QLatin1String("errorpage"), Qt::CaseInsensitive))
        m_preferErrorPage = true;
    // A reply without an HTTP status is reported as 404.
    failCurrentLoad(status == 0 ? kStatusWithoutAnswer : status);
}

void ORBWebViewWrapper::failCurrentLoad(int status)
{
    m_view->stop();
    m_timeout.stop();
    // Each failure moves one step: requested to error page or fallback, error page to fallback,
    // and fallback to a stop.
    switch (m_state) {
    case LoadingRequested:
        // When the main address is the error page itself, the error page is skipped.
        if (m_errorPageUrl != m_mainUrl)
            m_state = NetworkPresence::isNetworkAlive(QUrl(m_errorPageUrl).host()) ? LoadingErrorPage
                                                                                     : LoadingFallback;
        else
            m_state = LoadingFallback;
        break;
    case LoadingErrorPage:
        m_state = LoadingFallback;
        break;
    default:
        // The fallback failed too: the page stays as it is.
        m_loading->stop();
        m_view->raise();
        return;
    }
    // Kept for getStatusCode on the page that loads next.
    m_status = status;
    ORBUserDataLogUtils::instance().recordAutomaticEvent(kRequestFailed, QString::number(status));
    // Without m_preferErrorPage, the error-page state also reloads the main address.
    if (m_state == LoadingErrorPage && m_preferErrorPage)
        startLoading(QUrl(m_errorPageUrl), true);
    else
        startLoading(QUrl(m_mainUrl));
}

void ORBWebViewWrapper::slotOnTimeout()
{
    // A page that never answers counts as a failed one.
    qCInfo(lcWebChannel) << "page load timed out:" << m_view->url().toString();
    // Runs through the same failure chain as a network error, with status 408.
    failCurrentLoad(kStatusTimedOut);
}

void ORBWebViewWrapper::onInitialLayoutCompleted()
{
    emit sigInitialLayoutCompleted(m_view->page()->mainFrame());
}

void ORBWebViewWrapper::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The view and the spinner always cover the whole wrapper.
    m_view->setGeometry(rect());
    m_loading->setGeometry(rect());
}

void ORBWebViewWrapper::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_view->setGeometry(rect());
}
