/*
 * Checks ORBChannelListAdapter, which presents an ORBChannels list through the IORBChannelList
 * interface, along with the title bar built from it. initTestCase fills in five channels covering
 * each kind. The data-driven entries slot then checks each index's kind, target and name, plus one
 * index past the end. buttonsSelectTheirPages builds the title bar on the adapter and checks that
 * clicking the web page channel's button emits its page's stack index.
 */
#include "../core/CoreTestEnvironment.h"

#include "account/ORBSysTitleWidget.h"
#include "channels/ORBChannels.h"
#include "shell/ORBChannelListAdapter.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// The title bar reads the channel manager's list through the adapter: the
// buttons stand in channel order and a page channel's button shows the page
// the main window stacked for it.
class tst_ChannelListAdapter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void entries_data();
    void entries();
    void buttonsSelectTheirPages();

private:
    // Builds a channel with only name, type, target and url set; url defaults to empty.
    static ORBChannel channel(const QString &name, int type, const QString &target, const QString &url = QString());

    CoreTestEnvironment m_environment;
    ORBChannels m_channels;
};

ORBChannel tst_ChannelListAdapter::channel(const QString &name, int type, const QString &target, const QString &url)
{
    ORBChannel result;
    result.name = name;
    result.type = type;
    result.target = target;
    result.url = url;
    return result;
}

void tst_ChannelListAdapter::initTestCase()
{
    QVERIFY(m_environment.setUp());
    // The adapter and the title bar must keep the order used here. The two web links differ only
    // in whether url is set.
    m_channels.append(channel(QStringLiteral("开始工作"), ORBChannel::Page, QStringLiteral("/opt/ORB/Channels/ORBHomePage/1.0.0.0/ORB")));
    m_channels.append(channel(QStringLiteral("软件管家"), ORBChannel::Program, QStringLiteral("/opt/ORB/Channels/Pakmon/2.1.0.5/Pakmon")));
    m_channels.append(channel(QStringLiteral("官网"), ORBChannel::WebLink, QStringLiteral("http://www.example.com/old"),
                              QStringLiteral("http://www.example.com/")));
    m_channels.append(channel(QStringLiteral("论坛"), ORBChannel::WebLink, QStringLiteral("http://bbs.example.com/")));
    m_channels.append(channel(QStringLiteral("在线服务"), ORBChannel::WebPage, QStringLiteral("service"),
                              QStringLiteral("http://127.0.0.1:18680/pages/service/")));
}

void tst_ChannelListAdapter::entries_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");

    // For page and program entries the target is the channel's target path. A web link prefers url
    // and falls back to target when url is empty. A web page gives its url, not its short target
    // name.
    QTest::newRow("page: its program") << 0 << int(IORBChannelList::Page)
                                       << QStringLiteral("/opt/ORB/Channels/ORBHomePage/1.0.0.0/ORB");
    QTest::newRow("program: the installed program") << 1 << int(IORBChannelList::Program)
                                                    << QStringLiteral("/opt/ORB/Channels/Pakmon/2.1.0.5/Pakmon");
    QTest::newRow("web link: its URL") << 2 << int(IORBChannelList::WebLink) << QStringLiteral("http://www.example.com/");
    QTest::newRow("web link without URL: its path") << 3 << int(IORBChannelList::WebLink)
                                                    << QStringLiteral("http://bbs.example.com/");
    QTest::newRow("web page: its URL") << 4 << int(IORBChannelList::WebPage)
                                       << QStringLiteral("http://127.0.0.1:18680/pages/service/");
    // Index 5 is past the five channels and yields a default entry, with an empty target and a
    // kind equal to Page.
    QTest::newRow("past the end: nothing") << 5 << int(IORBChannelList::Page) << QString();
}

void tst_ChannelListAdapter::entries()
{
    QFETCH(int, index);
    QFETCH(int, kind);
    QFETCH(QString, target);

    const ORBChannelListAdapter adapter(m_channels);
    QCOMPARE(adapter.count(), 5);
    const IORBChannelList::Entry entry = adapter.entry(index);
    QCOMPARE(entry.kind, kind);
    QCOMPARE(entry.target, target);
    // The name is compared only for real indexes, because there is no channel to compare against
    // past the end.
    if (index < adapter.count())
        QCOMPARE(entry.name, m_channels.at(index)->name);
}

void tst_ChannelListAdapter::buttonsSelectTheirPages()
{
    const ORBChannelListAdapter adapter(m_channels);
    // The adapter is passed as the third argument, and the title bar builds its channel buttons
    // from it.
    ORBSysTitleWidget titleBar(QStringLiteral("5.0"), nullptr, &adapter);
    QSignalSpy pages(&titleBar, &ORBSysTitleWidget::signalChangeToPage);
    // Channel buttons are found by their object name; there is one per channel, in channel order.
    const QList<QToolButton *> buttons = titleBar.findChildren<QToolButton *>(QStringLiteral("channel"));
    QCOMPARE(buttons.size(), 5);
    QCOMPARE(buttons.at(4)->text(), QStringLiteral("在线服务"));

    // The second page of the stack: the start-work page is the first.
    buttons.at(4)->click();
    // A single click must emit exactly one signal, whose first argument is the page index.
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.at(0).at(0).toInt(), 1);
}

QTEST_MAIN(tst_ChannelListAdapter)
#include "tst_channellistadapter.moc"
