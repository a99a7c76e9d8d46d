#pragma once

#include "TipPresentation.h"
#include "services/ORBTipRequest.h"

#include <QWidget>

class QFileSystemWatcher;
class QPropertyAnimation;
class QTimer;
class TipStack;

// One popup of the tip program: a small frameless window in the bottom-right
// corner that fades in, stays for its display time (or until closed) and
// fades out. A link opens in the desktop's browser; a popup with a reply id
// publishes that message with its content through the message centre when
// clicked. It closes at once when a newer popup of the same content takes
// its place.
class TipPopup : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Width = 300;
    static constexpr int MinimumHeight = 140;
    static constexpr int MaximumHeight = 320;
    static constexpr int FadeInMs = 300;
    static constexpr int FadeOutMs = 500;

    TipPopup(const ORBTipRequest &request, TipStack *stack, QWidget *parent = nullptr);

    // A key of what the popup shows, the same for twins.
    static QString contentKey(const ORBTipRequest &request);

    // Claims a place among the other popups and shows the popup there.
    void showInCorner();
    const TipPresentation &presentation() const { return m_presentation; }

public slots:
    void fadeOut();
    // Publishes the reply message and fades out.
    void reply();
    void openLink();

signals:
    void replyFailed();
    // The popup is gone: the tip program has nothing more to do. (Closing a
    // tool window does not end an application by itself.)
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void checkStillClaimed();

    ORBTipRequest m_request;
    TipPresentation m_presentation;
    TipStack *m_stack;
    QTimer *m_displayTimer;
    QPropertyAnimation *m_fade;
    QFileSystemWatcher *m_watcher = nullptr;
    bool m_closing = false;
};
