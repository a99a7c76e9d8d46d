/*
 * A throwaway view that catches the first real address a script window is sent to. Main-frame
 * navigation requests and delegated link clicks both store the address and call slotSendUrl, which
 * emits it once and schedules deletion. A finished load, a close request or the lifetime timer
 * also delete the view.
 */
#include "ORBInnerWebView.h"

#include "ORBWebPage.h"

#include <QTimer>

ORBInnerWebView::ORBInnerWebView(QWidget *parent) : QWebView(parent)
{
    setAttribute(Qt::WA_DontShowOnScreen);
    // Deletion is scheduled up front, so a script that never navigates still frees the view after
    // LifetimeMs.
    QTimer::singleShot(LifetimeMs, this, &QObject::deleteLater);
    auto *page = new ORBWebPage(this);
    setPage(page);
    page->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(page, &ORBWebPage::sigNavigationRequest, this, [this](const QUrl &url) {
        m_url = url;
        slotSendUrl();
    });
    connect(page, &QWebPage::linkClicked, this, &ORBInnerWebView::slotLinkClicked);
    connect(this, &QWebView::titleChanged, this, &ORBInnerWebView::slotTitleChanged);
    connect(this, &QWebView::loadFinished, this, &ORBInnerWebView::slotLoadFinished);
    connect(page, &QWebPage::windowCloseRequested, this, &ORBInnerWebView::slotWindowCloseRequested);
    connect(page, &QWebPage::geometryChangeRequested, this, &ORBInnerWebView::slotGeometryChangeRequested);
}

void ORBInnerWebView::slotLinkClicked(QUrl url)
{
    m_url = url;
    slotSendUrl();
}

void ORBInnerWebView::slotTitleChanged(QString)
{
}

void ORBInnerWebView::slotLoadFinished(bool)
{
    deleteLater();
}

void ORBInnerWebView::slotWindowCloseRequested()
{
    deleteLater();
}

void ORBInnerWebView::slotGeometryChangeRequested(QRect)
{
    // It is never shown: the size a script asks for does not matter.
}

void ORBInnerWebView::slotSendUrl()
{
    // Invalid, empty and about:blank addresses are skipped, so only a real target is emitted;
    // m_sent keeps any later address from being emitted.
    if (m_sent || !m_url.isValid() || m_url.isEmpty() || m_url.toString() == QLatin1String("about:blank"))
        return;
    m_sent = true;
    emit sigUrl(m_url);
    // Nothing of the script's window is loaded here: the page decides where
    // the address opens.
    stop();
    deleteLater();
}
