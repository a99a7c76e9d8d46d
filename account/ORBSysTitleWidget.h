#pragma once

#include "IORBChannelList.h"
#include "companions/ORBLogin/ORBLoginApi.h"

#include <QPixmap>
#include <QPointer>
#include <QVector>
#include <QWidget>

class ORBMenu;
class ORBUserIconLabel;
class QHBoxLayout;
class QLabel;
class QSignalMapper;
class QToolButton;

// The top band of the main window: product title with the edition, the
// channel buttons, the avatar and the function buttons. It moves the
// frameless window when dragged, and it is the workbench's end of the login
// flow: it starts the login component's window, follows its signals and
// tells the rest of the workbench and the maker's other programs.
class ORBSysTitleWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DefaultHeight = 110;
    // How far the window may go: its top stays this far above the bottom of
    // the available desktop.
    static constexpr int BottomMargin = 20;
    static constexpr int CopyDataTimeoutMs = 1000;

    // channels may be null (no channel buttons) and must outlive the band.
    ORBSysTitleWidget(const QString &version, QWidget *parent = nullptr, const IORBChannelList *channels = nullptr);

    // " " + product name + the edition suffix of the registry value "tag".
    static QString titleText();
    // Where the window would go when dragged from start by delta, or start
    // when that would leave the allowed area.
    static QPoint dragTarget(const QPoint &start, const QPoint &delta, const QRect &available, int windowWidth);

    // Follows the login component's signals. The component is loaded after
    // the window's first paint (it brings the keyring and TLS libraries), so
    // the band starts without it.
    void attachLogin(ILoginIntf *login);
    void setChannels(const IORBChannelList *channels);
    int currentChannel() const { return m_currentChannel; }
    QString shownUserName() const;
    ORBUserIconLabel *userIcon() const { return m_userIcon; }
    // Paints the band with the top of the skin's background, scaled to the
    // band's width; a null pixmap paints the built-in one.
    void setBackground(const QPixmap &background);

signals:
    void signalMinimizeMainForm();
    void signalCloseMainForm();
    void signalChangeToPage(int nIndex);
    void sigUserLogin(QString userInfo);
    void loging();
    void sigLoginCancel();
    void sigLoginFail(int failFlag);
    void sigLoginSuccessed();
    void sigHomePangeUserIconHadChange();
    void sigSkinChanged(QString skinPath);
    void sigChangeSkin();
    void sigChannelClicked(int);
    void sigShowOptions();
    void sigShowNewFeature();
    void sigShowFeedback();

public slots:
    void slotEnterGroup();
    void slotShowSkinManager();
    void slotShowFunMenu();
    void slotShowLoginForm(QString msg = QString());
    // The start-work page's own "log in" button.
    void slotHPLogin();
    void slotLogOutTriged();
    void slotGetUserIconFail();
    void slotGetUserIconSuccess();
    void slotUserOperate(QString userOperate);
    void slotOnChannelClicked(int index);
    // Tells the maker's skinned programs that the skin changed.
    void slotCurSkinChanged(const QString &backgroundPath = QString());
    void slotHasNewTB(bool bHasNew);
    void slotLoginSuccess(VUserInfo user);
    void slotGetUserInfoSuccess(QString userInfo);
    void slotFeedBack();
    void slotShowDailyNews();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The function menu, made on first use: a start never opens it.
    ORBMenu *menu();
    void showUserName(const QString &name);
    QToolButton *addFunctionButton(QHBoxLayout *row, const QString &icon, const QString &toolTip);
    void rebuildChannelButtons();
    void refreshAvatar();
    void sendToGntFrame(const QString &text);
    void startChannelProgram(const IORBChannelList::Entry &channel);
    int pageIndexOf(int channelIndex) const;

    const IORBChannelList *m_channels = nullptr;
    QPixmap m_background;
    bool m_dragging = false;
    QPoint m_pressPosition;
    QPoint m_pressWindowPosition;
    QHBoxLayout *m_channelRow = nullptr;
    QVector<QToolButton *> m_channelButtons;
    QSignalMapper *m_channelMapper;
    int m_currentChannel = -1;
    ORBUserIconLabel *m_userIcon;
    ORBMenu *m_menu = nullptr;
    QLabel *m_newSkinMark;
    QLabel *m_title;
    QLabel *m_userName;
};
