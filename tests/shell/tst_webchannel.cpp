/*
 * Tests the web channel's page wrapper against a local SampleService. It covers link-click routing
 * by query value, display mode and extension, and error-page and fallback handling after failed or
 * silent loads. It also covers per-page cookies, commands given before the start page has loaded,
 * and caps on bursts of opened links and script windows. Desktop openings of http and https
 * addresses go to an OutsideOpener that records them instead of starting a browser. Failures are
 * counted through usage records as a difference from a count taken before each action, because
 * records accumulate across tests.
 */
#include "../core/CoreTestEnvironment.h"
#include "../service/SampleService.h"

#include "companions/ORBWebChannel/ORBInnerWebView.h"
#include "companions/ORBWebChannel/ORBWebLinks.h"
#include "companions/ORBWebChannel/ORBWebViewWrapper.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebFrame>
#include <QtTest>

// Where the desktop was asked to open addresses.
class OutsideOpener : public QObject
{
    Q_OBJECT
public:
    // Appended in call order; tests clear it before acting.
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class tst_WebChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void queryValue_data();
    void queryValue();
    void linkClick_data();
    void linkClick();
    void failedPageGoesToErrorPageThenFallback_data();
    void failedPageGoesToErrorPageThenFallback();
    void silentPageEndsAtTheTimeOut();
    void cancelledRequestChangesNothing();
    void cookiesAreThePageChannelsOwn();
    void startWorkPageTakesCommandsSentBeforeItLoaded();
    void linksOpenedInABurstAreBounded();
    void scriptWindowsInALoopAreBounded();

private:
    std::unique_ptr<ORBWebViewWrapper> newPage();
    int requestFailures() const;

    CoreTestEnvironment m_environment;
    SampleService m_service;
    OutsideOpener m_outside;
};

void tst_WebChannel::initTestCase()
{
    QVERIFY(m_environment.setUp());
    QVERIFY(m_service.start());
    for (const char *scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_outside, "open");
}

void tst_WebChannel::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

std::unique_ptr<ORBWebViewWrapper> tst_WebChannel::newPage()
{
    auto page = std::make_unique<ORBWebViewWrapper>();
    page->resize(800, 500);
    // The default error page lies on the sample service; a test that needs a failing error page
    // overrides it.
    page->setErrorPageUrl(m_service.url(QStringLiteral("/pages/error/index.html")));
    // Ready once the event loop has turned.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    return page;
}

int tst_WebChannel::requestFailures() const
{
    int count = 0;
    for (const QJsonObject &record : m_environment.usageRecords())
        count += record.value(QStringLiteral("funcName")).toString() == QStringLiteral("请求URL失败");
    return count;
}

void tst_WebChannel::queryValue_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // The key matches case-insensitively, the last occurrence wins, and the default is returned
    // when there is no query. The last row shows that mylinktype=4 also matches linktype.
    QTest::newRow("found, any case") << "http://a/b?x=1&LinkType=3" << "linktype" << "3";
    QTest::newRow("later part wins") << "http://a/b?linktype=2&linktype=5" << "linktype" << "5";
    QTest::newRow("no query") << "http://a/b" << "linktype" << "-1";
    QTest::newRow("key is a substring") << "http://a/b?mylinktype=4" << "linktype" << "4";
}

void tst_WebChannel::queryValue()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(ORBWebLinks::queryValue(QUrl(url), key, QStringLiteral("-1")), value);
}

void tst_WebChannel::linkClick_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("displayMode");
    QTest::addColumn<QString>("outside"); // the address opened outside, empty for none
    QTest::addColumn<bool>("image");
    QTest::addColumn<int>("newLinkType"); // -1 for no onNewLink
    // linktype=3 opens outside with that item cut off; when it is the only item, the ? goes too.
    QTest::newRow("linktype=3 opens outside, cut") << "/pages/home/news.html?id=7&linktype=3" << 1
                                                   << "/pages/home/news.html?id=7" << false << -1;
    QTest::newRow("only item cut with its ?") << "/pages/home/qa.html?linktype=3" << 1 << "/pages/home/qa.html"
                                              << false << -1;
    // Only a lower-case .png path goes to the image viewer. In display mode 2 an upper-case path
    // opens outside, and PNG inside a query is ignored.
    QTest::newRow("png goes to the image viewer") << "/skins/a.png" << 1 << "" << true << -1;
    QTest::newRow("PNG does not") << "/pages/home/qa.html?x=A.PNG&linktype=3" << 1 << "/pages/home/qa.html?x=A.PNG"
                                  << false << -1;
    QTest::newRow("PNG file stays a link") << "/skins/A.PNG" << 2 << "/skins/A.PNG" << false << -1;
    // linktype=2 emits onNewLink with 2 as its second argument.
    QTest::newRow("linktype=2 is a new link") << "/pages/home/qa.html?linktype=2" << 1 << "" << false << 2;
    QTest::newRow("linktype=4 does nothing") << "/pages/home/qa.html?linktype=4" << 1 << "" << false << -1;
    QTest::newRow("other links outside when mode is not 1") << "/pages/home/qa.html" << 2 << "/pages/home/qa.html"
                                                            << false << -1;
    // In mode 1 other links load inside the page; in mode 2 they open outside.
    QTest::newRow("other links inside when mode is 1") << "/pages/home/training.html" << 1 << "" << false << -1;
}

void tst_WebChannel::linkClick()
{
    QFETCH(QString, path);
    QFETCH(int, displayMode);
    QFETCH(QString, outside);
    QFETCH(bool, image);
    QFETCH(int, newLinkType);

    auto page = newPage();
    page->setDisplayMode(displayMode);
    QSignalSpy images(page.get(), &ORBWebViewWrapper::sigImageShown);
    QSignalSpy newLinks(page.get(), &ORBWebViewWrapper::onNewLink);
    m_outside.opened.clear();
    const QUrl url(m_service.url(path));
    page->onLinkClicked(url);

    QCOMPARE(m_outside.opened.isEmpty(), outside.isEmpty());
    if (!outside.isEmpty())
        QCOMPARE(m_outside.opened.first(), QUrl(m_service.url(outside)));
    QCOMPARE(images.count(), image ? 1 : 0);
    QCOMPARE(newLinks.count(), newLinkType < 0 ? 0 : 1);
    if (newLinkType >= 0)
        QCOMPARE(newLinks.first().at(1).toInt(), newLinkType);
    // The page navigates to the link only when nothing else took it; a linktype=4 link is ignored
    // entirely.
    const bool inside = outside.isEmpty() && !image && newLinkType < 0 && !path.contains(QLatin1String("linktype=4"));
    QCOMPARE(page->currentUrl() == url, inside);
}

void tst_WebChannel::failedPageGoesToErrorPageThenFallback_data()
{
    QTest::addColumn<bool>("errorPageWorks");
    QTest::addColumn<int>("finalState");
    QTest::addColumn<int>("failures");
    // With a working error page, one failure is recorded and the state ends at LoadingErrorPage.
    // With the error page missing too, there are two failures and the state ends at
    // LoadingFallback.
    QTest::newRow("error page shown") << true << int(ORBWebViewWrapper::LoadingErrorPage) << 1;
    QTest::newRow("error page missing too: fallback, then stop") << false << int(ORBWebViewWrapper::LoadingFallback)
                                                                 << 2;
}

void tst_WebChannel::failedPageGoesToErrorPageThenFallback()
{
    QFETCH(bool, errorPageWorks);
    QFETCH(int, finalState);
    QFETCH(int, failures);

    auto page = newPage();
    if (!errorPageWorks)
        page->setErrorPageUrl(m_service.url(QStringLiteral("/pages/no-such-error-page.html")));
    const int before = requestFailures();
    QSignalSpy loads(page->view(), &QWebView::loadFinished);
    page->load(QUrl(m_service.url(QStringLiteral("/pages/missing.html"))), {});
    QTRY_COMPARE_WITH_TIMEOUT(requestFailures() - before, failures, 10000);
    QTRY_COMPARE(page->loadState(), finalState);
    // After 300 ms the count must not have grown, so the fallback does not trigger further failed
    // loads.
    QTest::qWait(300);
    QCOMPARE(requestFailures() - before, failures);
    // The status kept is the original page's 404, not the error page's.
    QCOMPARE(page->lastStatus(), 404);
    if (errorPageWorks)
        QTRY_VERIFY(page->view()->url().path().startsWith(QLatin1String("/pages/error/")));
}

void tst_WebChannel::silentPageEndsAtTheTimeOut()
{
    // Accepts connections but never replies. The sockets are kept so the connections stay open
    // until the server is destroyed.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, [&] { held.append(silent.nextPendingConnection()); });

    auto page = newPage();
    // With a 300 ms timeout, both the page and the error page on the silent server time out,
    // giving two failures and then the fallback.
    page->setTimeoutInterval(300);
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
    page->setErrorPageUrl(address + QStringLiteral("error"));
    const int before = requestFailures();
    page->load(QUrl(address + QStringLiteral("page")), {});
    QTRY_COMPARE_WITH_TIMEOUT(page->loadState(), int(ORBWebViewWrapper::LoadingFallback), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(requestFailures() - before, 2, 5000);
    // No retry follows the fallback: 800 ms later the count is still two.
    QTest::qWait(800);
    QCOMPARE(requestFailures() - before, 2);
}

void tst_WebChannel::cancelledRequestChangesNothing()
{
    auto page = newPage();
    const int before = requestFailures();
    page->load(QUrl(m_service.url(QStringLiteral("/pages/home/index.html"))), {});
    // Stopped immediately: a cancelled request is not a failure, and the state stays
    // LoadingRequested.
    page->view()->stop();
    QTest::qWait(500);
    QCOMPARE(page->loadState(), int(ORBWebViewWrapper::LoadingRequested));
    QCOMPARE(requestFailures(), before);
}

void tst_WebChannel::cookiesAreThePageChannelsOwn()
{
    auto first = newPage();
    auto second = newPage();
    QSignalSpy loaded(first.get(), &ORBWebViewWrapper::signalLoadFinished);
    QSignalSpy loadedSecond(second.get(), &ORBWebViewWrapper::signalLoadFinished);
    const QUrl url(m_service.url(QStringLiteral("/pages/home/index.html")));
    // The entry with an empty value and the one with an empty name set nothing, leaving only
    // ORBChannelID=2 in document.cookie.
    first->load(url, {{QStringLiteral("ORBChannelID"), QStringLiteral("2")},
                      {QStringLiteral("ORBUserName"), QString()},
                      {QString(), QStringLiteral("x")}});
    second->load(url, {});
    QVERIFY(loaded.wait(10000));
    // Either page may finish first; the second is waited for only if it has not finished already.
    if (loadedSecond.isEmpty())
        QVERIFY(loadedSecond.wait(10000));
    QCOMPARE(first->view()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("document.cookie")).toString(),
             QStringLiteral("ORBChannelID=2"));
    // The second page sees no cookie, so cookies set for one page do not reach another.
    QCOMPARE(second->view()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("document.cookie")).toString(),
             QString());
}

void tst_WebChannel::startWorkPageTakesCommandsSentBeforeItLoaded()
{
    auto page = newPage();
    QSignalSpy loaded(page.get(), &ORBWebViewWrapper::signalLoadFinished);
    // No load is called: commands given to a fresh wrapper bring up StartWorkPage and are applied
    // once it has loaded.
    page->command(QStringLiteral("logOut"));
    page->command(QStringLiteral("ShowApp|Pakmon"));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(page->currentUrl(), QUrl(ORBWebViewWrapper::StartWorkPage));
    QWebFrame *frame = page->view()->page()->mainFrame();
    QTRY_COMPARE(frame->evaluateJavaScript(QStringLiteral("document.getElementById('listTitle').textContent"))
                     .toString(),
                 QStringLiteral("应用：Pakmon"));
    // The lower-case form is accepted as well.
    page->command(QStringLiteral("showallapp"));
    QTRY_COMPARE(frame->evaluateJavaScript(QStringLiteral("document.getElementById('listTitle').textContent"))
                     .toString(),
                 QStringLiteral("全部应用"));
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("document.getElementById('greeting').textContent")).toString(),
             QStringLiteral("未登录"));
    // An install of something that is none of the page's applications (the
    // workbench's own channel, say) announces nothing.
    page->command(QStringLiteral("SoftWareInstallOver:ORBHomePage"));
    // One pass of the event loop, after which the notice must still be hidden.
    QCoreApplication::processEvents();
    QVERIFY(frame->evaluateJavaScript(QStringLiteral("document.getElementById('notice').hidden")).toBool());
}

// A person clicking links never opens five things in five seconds; a
// script in a loop could start a browser or a viewer hundreds of times.
void tst_WebChannel::linksOpenedInABurstAreBounded()
{
    auto page = newPage();
    QSignalSpy images(page.get(), &ORBWebViewWrapper::sigImageShown);
    m_outside.opened.clear();
    // 20 rounds of one outside link and one image make 40 attempts.
    for (int i = 0; i < 20; ++i) {
        page->onLinkClicked(QUrl(m_service.url(QStringLiteral("/pages/home/qa.html?n=%1&linktype=3").arg(i))));
        page->onLinkClicked(QUrl(m_service.url(QStringLiteral("/pictures/%1.png").arg(i))));
    }
    // Outside openings and images share one cap: their sum equals MaxOpensPerBurst.
    QCOMPARE(m_outside.opened.size() + images.count(), ORBWebViewWrapper::MaxOpensPerBurst);
    // The first ones went, in order.
    QCOMPARE(m_outside.opened.first(), QUrl(m_service.url(QStringLiteral("/pages/home/qa.html?n=0"))));
}

void tst_WebChannel::scriptWindowsInALoopAreBounded()
{
    auto page = newPage();
    // Display mode 2, so the script's windows end up opened outside.
    page->setDisplayMode(2);
    QSignalSpy loaded(page.get(), &ORBWebViewWrapper::signalLoadFinished);
    page->load(QUrl(m_service.url(QStringLiteral("/pages/home/news.html"))), {});
    QVERIFY(loaded.wait(20000));
    m_outside.opened.clear();
    const QString target = m_service.url(QStringLiteral("/pages/home/qa.html?linktype=3&n="));
    // A single script run calls window.open 200 times.
    page->view()->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("for (var i = 0; i < 200; ++i) window.open('%1' + i);").arg(target));
    const auto waiting = [&page] {
        // Each pending script window appears as a direct ORBInnerWebView child of the view.
        return page->view()->findChildren<ORBInnerWebView *>(QString(), Qt::FindDirectChildrenOnly).size();
    };
    // Checked right after the script: no more than MaxPendingWindows are pending at once.
    QVERIFY(waiting() <= ORBWebView::MaxPendingWindows);
    // Exactly MaxPendingWindows addresses reach the outside opener, and afterwards no pending
    // window remains.
    QTRY_COMPARE(m_outside.opened.size(), ORBWebView::MaxPendingWindows);
    QTRY_COMPARE(waiting(), 0);
}

QTEST_MAIN(tst_WebChannel)
#include "tst_webchannel.moc"
