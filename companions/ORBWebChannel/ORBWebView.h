#pragma once

#include <QWebView>
#include <QWheelEvent>

enum class JsNewWindowType { Refuse, AsLink };

// The view of a channel page. Windows a script opens become addresses the
// page decides about (sigJSNewWindowUrl), never windows of their own.
class ORBWebView : public QWebView
{
    Q_OBJECT
public:
    // Script windows waiting for their address; more are refused, so a
    // script opening windows in a loop makes no more than these.
    static constexpr int MaxPendingWindows = 4;

    explicit ORBWebView(QWidget *parent = nullptr);

signals:
    void sigQueryCanShowWindow(QUrl url, JsNewWindowType &windowType);
    void sigJSNewWindowUrl(QUrl url);
    void sigWheelEvent(QWheelEvent *e);

public slots:
    void slotLinkHovered(QString link, QString title, QString textContent);

protected:
    QWebView *createWindow(QWebPage::WebWindowType type) override;
    void wheelEvent(QWheelEvent *event) override;
};
