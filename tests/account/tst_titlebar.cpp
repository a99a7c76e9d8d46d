/*
 * Exercises the title bar in isolation, mostly through static helpers and synthetic events, with
 * the core environment providing the registry and XDG folders. The hover tests send Enter and
 * Leave events directly and read the avatar's pending show and hide states. The channel tests
 * build the bar over a small in-memory channel list. The skin test starts two peer processes and
 * checks that each received the same message. The last test first emulates the protocol's registry
 * key, then a desktop scheme handler.
 */
#include "../core/CoreTestEnvironment.h"
#include "PeerProcess.h"

#include "account/ORBKeyedLinks.h"
#include "account/ORBNoUserWidget.h"
#include "account/ORBSysTitleWidget.h"
#include "account/ORBTitleButton.h"
#include "account/ORBUserIconLabel.h"
#include "account/ORBUserInfoWidget.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QApplication>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// A minimal channel list whose count and entries are read straight from m_entries, which the test
// fills.
class ChannelList : public IORBChannelList
{
public:
    int count() const override { return m_entries.size(); }
    Entry entry(int index) const override { return m_entries.at(index); }
    QVector<Entry> m_entries;
};

} // namespace

// The title bar on its own: its title, the limits of dragging, the hover
// card's timing, the channel buttons, the skin synchronisation with other
// programs' windows and the keyed links.
class tst_TitleBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void editionTag_data();
    void editionTag();
    void dragLimits_data();
    void dragLimits();
    void shortHoverShowsNoCard();
    void movingIntoTheCardKeepsIt();
    void channelButtonsFollowTheirKind();
    void channelOnShowIsWashedAndFits();
    void skinChangeReachesEverySkinnedWindow();
    void qqLinksNeedTheProtocol();

private:
    CoreTestEnvironment m_environment;
};

void tst_TitleBar::initTestCase()
{
    QVERIFY(m_environment.setUp());
    // The session bus address is removed for the rest of the program.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void tst_TitleBar::editionTag_data()
{
    QTest::addColumn<QVariant>("tag");
    QTest::addColumn<QString>("title");

    // Without a tag the plain title shows; "1x" gives the same title as "1", and "2" gives the
    // same title as no tag.
    QTest::newRow("absent") << QVariant() << QStringLiteral(" ORB工作台");
    QTest::newRow("0 internal test") << QVariant(QStringLiteral("0")) << QStringLiteral(" ORB工作台 - 内测版");
    QTest::newRow("1 preview") << QVariant(QStringLiteral("1")) << QStringLiteral(" ORB工作台 - 体验版");
    QTest::newRow("1 and more") << QVariant(QStringLiteral("1x")) << QStringLiteral(" ORB工作台 - 体验版");
    QTest::newRow("2 release") << QVariant(QStringLiteral("2")) << QStringLiteral(" ORB工作台");
}

void tst_TitleBar::editionTag()
{
    QFETCH(QVariant, tag);
    QFETCH(QString, title);
    RegistrySettings root(ORBRegistryRoots::Root);
    if (tag.isValid())
        root.setValue(ORBRegistryRoots::EditionTagValue, tag);
    else
        root.remove(ORBRegistryRoots::EditionTagValue);
    // titleText is static, so no title bar is built for this check.
    QCOMPARE(ORBSysTitleWidget::titleText(), title);
}

void tst_TitleBar::dragLimits_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QPoint>("expected");

    // A 989-pixel window at (100, 100) on a desktop of 1920 × 1040.
    QTest::newRow("inside") << QPoint(50, 60) << QPoint(150, 160);
    // Moving down 918 puts the top at 1018 and is accepted; 919 would put it at 1019 and is
    // refused.
    QTest::newRow("top just above the limit") << QPoint(0, 918) << QPoint(100, 1018);
    QTest::newRow("top on the limit stays") << QPoint(0, 919) << QPoint(100, 100);
    // A refused move returns the start position unchanged rather than clamping it.
    QTest::newRow("top below the limit stays") << QPoint(0, 2000) << QPoint(100, 100);
    // Left moves are accepted down to x = -493 and refused from x = -494.
    QTest::newRow("half out to the left") << QPoint(-593, 0) << QPoint(-493, 100);
    QTest::newRow("more than half out stays") << QPoint(-594, 0) << QPoint(100, 100);
}

void tst_TitleBar::dragLimits()
{
    QFETCH(QPoint, delta);
    QFETCH(QPoint, expected);
    const QRect desktop(0, 0, 1920, 1040);
    // dragTarget takes the start point, the delta, the desktop rectangle and the window width.
    QCOMPARE(ORBSysTitleWidget::dragTarget(QPoint(100, 100), delta, desktop, 989), expected);
}

void tst_TitleBar::shortHoverShowsNoCard()
{
    ORBSysTitleWidget titleBar(QStringLiteral("5.0"));
    titleBar.show();
    ORBUserIconLabel *avatar = titleBar.userIcon();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(avatar, &enter);
    // Enter only schedules the card; nothing is shown yet.
    QVERIFY(avatar->isShowPending());
    QVERIFY(!avatar->noUserWidget()->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(avatar, &leave);
    // Left before the card was due: the card can no longer come.
    QVERIFY(!avatar->isShowPending());
    QVERIFY(!avatar->noUserWidget()->isVisible());
    QVERIFY(!avatar->userInfoWidget()->isVisible());
}

void tst_TitleBar::movingIntoTheCardKeepsIt()
{
    ORBSysTitleWidget titleBar(QStringLiteral("5.0"));
    titleBar.show();
    ORBUserIconLabel *avatar = titleBar.userIcon();
    ORBNoUserWidget *card = avatar->noUserWidget();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(avatar, &enter);
    // QTRY_ waits for the scheduled show to happen.
    QTRY_VERIFY(card->isVisible());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(avatar, &leave);
    // Leaving the avatar schedules a hide instead of hiding at once.
    QVERIFY(avatar->isHidePending());
    QApplication::sendEvent(card, &enter);
    // Entering the card before the hide is due cancels it.
    QVERIFY(!avatar->isHidePending());
    QVERIFY(card->isVisible());

    QApplication::sendEvent(card, &leave);
    // Leaving the card hides it after its delay.
    QTRY_VERIFY(!card->isVisible());
}

void tst_TitleBar::channelButtonsFollowTheirKind()
{
    ChannelList channels;
    // Three entries, one of each kind, in the order Page, WebLink, WebPage.
    channels.m_entries = {{QStringLiteral("开始工作"), IORBChannelList::Page, QString()},
                          {QStringLiteral("网站"), IORBChannelList::WebLink, QString()},
                          {QStringLiteral("在线服务"), IORBChannelList::WebPage, QString()}};
    ORBSysTitleWidget titleBar(QStringLiteral("5.0"), nullptr, &channels);
    QSignalSpy pages(&titleBar, &ORBSysTitleWidget::signalChangeToPage);
    QSignalSpy clicks(&titleBar, &ORBSysTitleWidget::sigChannelClicked);
    const QList<QToolButton *> buttons = titleBar.findChildren<QToolButton *>(QStringLiteral("channel"));
    QCOMPARE(buttons.size(), 3);

    // Clicking the third button switches to page 1, makes channel 2 current and checks that button
    // while the first stays unchecked.
    buttons.at(2)->click();
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.at(0).at(0).toInt(), 1);
    QCOMPARE(titleBar.currentChannel(), 2);
    QVERIFY(buttons.at(2)->isChecked() && !buttons.at(0)->isChecked());

    // Index 3 is past the three entries: the click is still announced once, but channel 2 stays
    // current.
    titleBar.slotOnChannelClicked(3);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(titleBar.currentChannel(), 2);
}

// The channel on show is washed lighter than the others, and its bold text
// fits the button the plain text was laid out in.
void tst_TitleBar::channelOnShowIsWashedAndFits()
{
    ORBTitleButton button(ORBTitleButton::Channel);
    button.setText(QStringLiteral("行业资讯"));
    button.setCheckable(true);
    // Sized for the plain text, as the button would be laid out while not on show.
    button.resize(button.sizeHint());
    // Sampled two pixels in from the left edge at half height, before and after checking.
    const QPoint edge(2, button.height() / 2);
    const QRgb plain = button.grab().toImage().pixel(edge);
    button.setChecked(true);
    QVERIFY(qGray(button.grab().toImage().pixel(edge)) > qGray(plain));

    QFont bold = button.font();
    bold.setBold(true);
    // The bold width must stay below the width chosen for plain text, so checking never clips the
    // label.
    QVERIFY(QFontMetrics(bold).horizontalAdvance(button.text()) < button.width());
}

void tst_TitleBar::skinChangeReachesEverySkinnedWindow()
{
    const QStringList arguments{QStringLiteral("--windows"), QStringLiteral("1"), QStringLiteral("--property"),
                                QStringLiteral("SKIN_SYNC_WITH_ORB")};
    // Two peers each hold a window carrying the skin-sync property.
    PeerProcess first(arguments);
    PeerProcess second(arguments);
    QVERIFY(first.waitReady());
    QVERIFY(second.waitReady());
    ORBSysTitleWidget titleBar(QStringLiteral("5.0"));
    QSignalSpy changed(&titleBar, &ORBSysTitleWidget::sigSkinChanged);
    titleBar.slotCurSkinChanged();
    // The title bar's own signal fires once, and each peer receives exactly one message.
    QCOMPARE(changed.count(), 1);
    QTRY_COMPARE(first.lines(), QStringList{QStringLiteral("message 2025 0 0")});
    QTRY_COMPARE(second.lines(), QStringList{QStringLiteral("message 2025 0 0")});
}

// The emulated HKEY_CLASSES_ROOT, or the desktop's handler for the scheme,
// makes the menu open the instant-messaging client's link.
void tst_TitleBar::qqLinksNeedTheProtocol()
{
    const QString commandKey = QStringLiteral("HKEY_CLASSES_ROOT\\Tencent\\shell\\open\\command");
    // With neither the registry key nor a scheme handler, the address falls back to plain http.
    QVERIFY(!ORBKeyedLinks::isQQProtocolRegistered());
    QVERIFY(ORBKeyedLinks::address(ORBKeyedLinks::GroupKey).startsWith(QLatin1String("http://")));

    // A command value under the emulated key is enough to count the protocol as registered and
    // switch the address to its scheme.
    RegistrySettings(commandKey).setValue(QStringLiteral("Default"), QStringLiteral("\"/opt/qq/qq\" \"%1\""));
    QVERIFY(ORBKeyedLinks::isQQProtocolRegistered());
    QVERIFY(ORBKeyedLinks::address(ORBKeyedLinks::FeedbackKey).startsWith(QLatin1String("tencent://")));
    // Removed so that the second half tests the desktop handler on its own.
    RegistrySettings(commandKey).remove(QStringLiteral("Default"));

    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        QSKIP("xdg-mime is not installed");
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QVERIFY(QDir().mkpath(config));
    QFile mimeApps(config + QStringLiteral("/mimeapps.list"));
    QVERIFY(mimeApps.open(QIODevice::WriteOnly));
    // mimeapps.list names the desktop entry that handles the scheme.
    mimeApps.write("[Default Applications]\nx-scheme-handler/tencent=qq.desktop\n");
    mimeApps.close();
    // The desktop knows a handler only when its entry is installed.
    const QString applications = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications");
    QVERIFY(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/qq.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=QQ\nExec=qq %u\nMimeType=x-scheme-handler/tencent;\n");
    entry.close();
    QVERIFY(ORBKeyedLinks::isQQProtocolRegistered());
}

// QTEST_MAIN gives the widgets their QApplication.
QTEST_MAIN(tst_TitleBar)
#include "tst_titlebar.moc"
