#pragma once

#include <QWebView>

// The hidden view a page's script gets when it opens a window: it never
// shows; the first address the script sends it to is handed back to the
// channel page, which treats it like a clicked link, and the view goes.
class ORBInnerWebView : public QWebView
{
    Q_OBJECT
public:
    // A window whose script never navigates goes after this long.
    static constexpr int LifetimeMs = 10000;

    explicit ORBInnerWebView(QWidget *parent = nullptr);

signals:
    void sigUrl(QUrl url);

public slots:
    void slotLinkClicked(QUrl url);
    void slotTitleChanged(QString title);
    void slotLoadFinished(bool ok);
    void slotWindowCloseRequested();
    void slotGeometryChangeRequested(QRect geom);
    void slotSendUrl();

private:
    QUrl m_url;
    bool m_sent = false;
};
