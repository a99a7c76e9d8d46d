/*
 * Asks its owner, through a signal carrying a reference, whether a script window may open. It then
 * hands the engine a hidden inner view whose first address is re-emitted as sigJSNewWindowUrl.
 */
#include "ORBWebView.h"

#include "ORBInnerWebView.h"
#include "ORBWebPage.h"

#include "WebChannelLog.h"

#include <QWheelEvent>

ORBWebView::ORBWebView(QWidget *parent) : QWebView(parent)
{
    setPage(new ORBWebPage(this));
    connect(page(), &QWebPage::linkHovered, this, &ORBWebView::slotLinkHovered);
}

void ORBWebView::slotLinkHovered(QString link, QString, QString)
{
    setToolTip(link);
}

QWebView *ORBWebView::createWindow(QWebPage::WebWindowType)
{
    JsNewWindowType windowType = JsNewWindowType::AsLink;
    // A receiver may set the type to Refuse; with no receiver, the default AsLink stands.
    emit sigQueryCanShowWindow(QUrl(), windowType);
    if (windowType == JsNewWindowType::Refuse)
        return nullptr;
    // Only live direct-child inner views are counted; each one deletes itself, which frees its
    // slot.
    if (findChildren<ORBInnerWebView *>(QString(), Qt::FindDirectChildrenOnly).size() >= MaxPendingWindows) {
        qCWarning(lcWebChannel) << "a script window refused:" << MaxPendingWindows << "are waiting already";
        return nullptr;
    }
    auto *inner = new ORBInnerWebView(this);
    connect(inner, &ORBInnerWebView::sigUrl, this, &ORBWebView::sigJSNewWindowUrl);
    return inner;
}

void ORBWebView::wheelEvent(QWheelEvent *event)
{
    emit sigWheelEvent(event);
    QWebView::wheelEvent(event);
}
