/*
 * Tests the tip program at two levels. In process, TipPresentation maps a request's type, title
 * and content to a heading, an HTML body, a link and a clickable flag, and TipPopup with a
 * TipStack shows, places and retires one popup. Out of process, startTip launches the tip
 * executable with a request's arguments, and waitForEntries reads the shared tips folder to see
 * where each running popup sits. Every process started is kept in m_processes; cleanup kills and
 * deletes them and removes the tips folder after each test, so entries never leak into the next.
 * Popups are placed from the bottom-right corner of the primary screen's available area, inset by
 * Margin and separated by Gap.
 */
#include "../core/CoreTestEnvironment.h"
#include "companions/Tiplark/TipPopup.h"
#include "companions/Tiplark/TipPresentation.h"
#include "companions/Tiplark/TipStack.h"
#include "messaging/ORBMessageCenter.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBSignalSlotMessageListener.h"
#include "platform/ProcessList.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

// Receives what the desktop would have opened.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to open, in order of arrival.
    QList<QUrl> urls;
public slots:
    // Invoked by QDesktopServices through the slot name "open" for a scheme it is registered for.
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

// The tip program: what each popup type shows, and, with real Tiplark
// processes on the offscreen platform, how popups share the corner.
class tst_Tiplark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void presentation_data();
    void presentation();
    void onlyWebLinksOpen_data();
    void onlyWebLinksOpen();
    void displayTimeEndsThePopup();
    void linkOpensOutside();
    void clickedSurveyPublishesItsReply();
    void popupsStackUpwards();
    void twinReplacesInsteadOfStacking();
    void endedProcessesLeaveNoGap();
    void badArgumentsEndTheProgram();
    void programEndsAfterItsDisplayTime();

private:
    QProcess *startTip(const ORBTipRequest &request);
    QVector<TipStack::Entry> waitForEntries(int count) const;
    // The default folder, shared by the stacks created here and by the tip executables.
    static QString tipsFolder() { return TipStack::defaultFolder(); }

    CoreTestEnvironment m_env;
    QList<QProcess *> m_processes;
};

void tst_Tiplark::initTestCase()
{
    QVERIFY(m_env.setUp());
}

void tst_Tiplark::cleanup()
{
    // Kills each process, waits up to five seconds for it, then deletes it. The folder is removed
    // afterwards, so no entry file from a killed popup survives.
    for (QProcess *process : qAsConst(m_processes)) {
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
    m_processes.clear();
    QDir(tipsFolder()).removeRecursively();
}

QProcess *tst_Tiplark::startTip(const ORBTipRequest &request)
{
    // The process is owned through m_processes until cleanup. Its stderr is forwarded into the
    // test log. The executable sits in ../Service relative to the test binary.
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/../Service/Tiplark"),
                   request.arguments());
    m_processes.append(process);
    return process;
}

QVector<TipStack::Entry> tst_Tiplark::waitForEntries(int count) const
{
    // A stack of a process of its own, so that it lists every popup.
    const TipStack reader(tipsFolder());
    QVector<TipStack::Entry> entries;
    // On a time-out the caller compares the count it got.
    [[maybe_unused]] const bool complete =
        QTest::qWaitFor([&] { return (entries = reader.liveEntries()).size() == count; }, 15000);
    // Sorted by descending y, so index 0 is the bottom-most popup, the one in the corner.
    std::sort(entries.begin(), entries.end(),
              [](const TipStack::Entry &a, const TipStack::Entry &b) { return a.geometry.y() > b.geometry.y(); });
    return entries;
}

void tst_Tiplark::presentation_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("clickable");

    // Push content is JSON. Its title is HTML-escaped, and its URL becomes the link.
    QTest::newRow("push") << 0 << QString()
                          << QStringLiteral("{\"MessageTitle\":\"新版 <b>发布</b>\",\"MessageContent\":\"欢迎升级\","
                                            "\"MessageUrl\":\"http://127.0.0.1/news\"}")
                          << QStringLiteral("消息推送")
                          << QStringList{QStringLiteral("新版 &lt;b&gt;发布&lt;/b&gt;"), QStringLiteral("欢迎升级")}
                          << QStringLiteral("http://127.0.0.1/news") << false;
    // Content that is not JSON is shown as escaped text, with no link.
    QTest::newRow("push not JSON") << 0 << QString() << QStringLiteral("plain <i>text</i>")
                                   << QStringLiteral("消息推送") << QStringList{QStringLiteral("plain &lt;i&gt;text")}
                                   << QString() << false;
    QTest::newRow("installed") << 1 << QStringLiteral("恭喜！软件已安装成功了") << QStringLiteral("新装:计价")
                               << QStringLiteral("恭喜！软件已安装成功了") << QStringList{QStringLiteral("新装:计价")}
                               << QString() << false;
    QTest::newRow("survey") << 2 << QString()
                            << QStringLiteral("{\"title\":\"满意度调查\",\"url\":\"http://s/\"}")
                            << QStringLiteral("问卷调查") << QStringList{QStringLiteral("满意度调查")} << QString()
                            << true;
    // A newline in relayed content becomes <br>.
    QTest::newRow("relayed") << 3 << QString() << QStringLiteral("a\nb") << QStringLiteral("消息提示")
                             << QStringList{QStringLiteral("a<br>b")} << QString() << false;
    QTest::newRow("version recovery") << 4 << QString() << QStringLiteral("计价 5.1") << QStringLiteral("版本找回")
                                      << QStringList{QStringLiteral("计价 5.1")} << QString() << false;
    QTest::newRow("region") << 6 << QString() << QStringLiteral("广东广州") << QStringLiteral("地区定位")
                            << QStringList{QStringLiteral("广东广州")} << QString() << false;
    // Empty content for this type shows a fixed text instead.
    QTest::newRow("region unknown") << 6 << QString() << QString() << QStringLiteral("地区定位")
                                    << QStringList{QStringLiteral("未能确定")} << QString() << false;
    QTest::newRow("Q&A") << 7 << QString()
                         << QStringLiteral("{\"Title\":\"新回答\",\"Description\":\"锚固\",\"Url\":\"https://q/1\"}")
                         << QStringLiteral("答疑解惑") << QStringList{QStringLiteral("新回答"), QStringLiteral("锚固")}
                         << QStringLiteral("https://q/1") << false;
    QTest::newRow("training") << 8 << QString()
                              << QStringLiteral("[{\"Class\":\"[07-06]清单班\"},{\"Class\":\"[07-13]钢筋\"}]")
                              << QStringLiteral("培训信息")
                              << QStringList{QStringLiteral("[07-06]清单班"), QStringLiteral("[07-13]钢筋")}
                              << QString() << false;
    // An unknown type uses the title as its heading. Because a reply id is set, it is clickable.
    QTest::newRow("unknown type with reply id") << 42 << QStringLiteral("自定义") << QStringLiteral("x")
                                                << QStringLiteral("自定义") << QStringList{QStringLiteral("x")}
                                                << QString() << true;
}

void tst_Tiplark::presentation()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, heading);
    QFETCH(QStringList, shown);
    QFETCH(QString, link);
    QFETCH(bool, clickable);

    // Only the survey row and the unknown-type row get reply id 322; all others use 0. The request
    // fields are type, title, content, display time (-1 here) and reply id.
    const int replyId = type == 2 || type == 42 ? 322 : 0;
    const TipPresentation tip = TipPresentation::fromRequest({type, title, content, -1, replyId});
    QCOMPARE(tip.heading, heading);
    for (const QString &text : shown)
        QVERIFY2(tip.bodyHtml.contains(text), qPrintable(tip.bodyHtml));
    // No row's body may keep a raw <i>, so tags inside content must always arrive escaped.
    QVERIFY(!tip.bodyHtml.contains(QStringLiteral("<i>")));
    // An empty link string compares as an empty QUrl.
    QCOMPARE(tip.link, QUrl(link));
    QCOMPARE(tip.clickable, clickable);
}

void tst_Tiplark::onlyWebLinksOpen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opens");
    QTest::newRow("http") << QStringLiteral("http://127.0.0.1:18680/pages/home/news.html#1201") << true;
    QTest::newRow("https") << QStringLiteral("https://example.com/a?b=c") << true;
    QTest::newRow("file") << QStringLiteral("file:///usr/bin/xterm") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("relative") << QStringLiteral("/etc/passwd") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_Tiplark::onlyWebLinksOpen()
{
    QFETCH(QString, text);
    QFETCH(bool, opens);
    // Only http and https give a non-empty result; file, javascript, a bare path and an empty
    // string give none.
    QCOMPARE(!TipPresentation::webLink(text).isEmpty(), opens);
}

void tst_Tiplark::displayTimeEndsThePopup()
{
    TipStack stack(tipsFolder());
    // A 100 ms display time. The entry file exists while the popup is visible and must be gone
    // once it hides.
    TipPopup popup({3, QString(), QStringLiteral("x"), 100, 0}, &stack);
    popup.showInCorner();
    QVERIFY(popup.isVisible());
    QVERIFY(QFile::exists(stack.entryPath()));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(popup.geometry().right(), area.right() - TipStack::Margin);
    QCOMPARE(popup.geometry().bottom(), area.bottom() - TipStack::Margin);
    QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), 5000);
    QVERIFY(!QFile::exists(stack.entryPath()));
}

void tst_Tiplark::linkOpensOutside()
{
    UrlCatcher catcher;
    // Registers the catcher for http, so the click's URL is recorded here instead of being passed
    // to the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    TipStack stack(tipsFolder());
    TipPopup popup({0, QString(), QStringLiteral("{\"MessageUrl\":\"http://127.0.0.1/news#1\"}"), -1, 0}, &stack);
    popup.showInCorner();
    auto *action = popup.findChild<QPushButton *>(QStringLiteral("action"));
    QVERIFY(action);
    QTest::mouseClick(action, Qt::LeftButton);
    // Unregistered before the comparison, so a failing compare cannot leave the handler in place
    // for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1/news#1"))});
    QTRY_VERIFY(!popup.isVisible());
}

void tst_Tiplark::clickedSurveyPublishesItsReply()
{
    // A local message center, with a listener for id 322. Clicking the survey's action must
    // publish id 322 with the request's content unchanged as its payload.
    ORBMessageCenter center;
    ORBSignalSlotMessageListener listener;
    listener.addMessageID(322);
    QVERIFY(ORBMessageClient::registerListener(&listener));
    QSignalSpy replies(&listener, &ORBSignalSlotMessageListener::sigSendMessage);

    const QString content = QStringLiteral("{\"issur\":\"1\",\"url\":\"http://s/\"}");
    TipStack stack(tipsFolder());
    TipPopup popup({2, QString(), content, -1, 322}, &stack);
    popup.showInCorner();
    QTest::mouseClick(popup.findChild<QPushButton *>(QStringLiteral("action")), Qt::LeftButton);
    QVERIFY(replies.wait());
    QCOMPARE(replies.first().at(0).toInt(), 322);
    QCOMPARE(replies.first().at(1).toString(), content);
}

void tst_Tiplark::popupsStackUpwards()
{
    // Three separate processes, each with a 60 s display time, so none expires while the placement
    // is checked.
    startTip({0, QString(), QStringLiteral("{\"MessageTitle\":\"one\"}"), 60000, 0});
    startTip({8, QString(), QStringLiteral("[{\"Class\":\"two\"}]"), 60000, 0});
    startTip({2, QString(), QStringLiteral("{\"url\":\"http://s/\"}"), 60000, 322});
    const QVector<TipStack::Entry> entries = waitForEntries(3);
    QCOMPARE(entries.size(), 3);

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(entries.at(0).geometry.bottom(), area.bottom() - TipStack::Margin);
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.at(i).geometry.right(), area.right() - TipStack::Margin);
        if (i > 0)
            QCOMPARE(entries.at(i).geometry.bottom(), entries.at(i - 1).geometry.top() - TipStack::Gap - 1);
    }
}

void tst_Tiplark::twinReplacesInsteadOfStacking()
{
    const ORBTipRequest first{3, QString(), QStringLiteral("first"), 60000, 0};
    // The twin has the same type as the first request but different content, so the two stack side
    // by side at first.
    const ORBTipRequest twin{3, QString(), QStringLiteral("twin"), 60000, 0};
    startTip(first);
    QCOMPARE(waitForEntries(1).size(), 1);
    QProcess *original = startTip(twin);
    const QVector<TipStack::Entry> before = waitForEntries(2);
    QCOMPARE(before.size(), 2);

    // Starting an identical twin must end the process of the earlier twin and take over its slot:
    // same geometry, different pid.
    startTip(twin);
    QVERIFY(original->waitForFinished(10000));
    const QVector<TipStack::Entry> after = waitForEntries(2);
    QCOMPARE(after.size(), 2);
    QCOMPARE(after.at(1).geometry, before.at(1).geometry);
    QVERIFY(after.at(1).pid != before.at(1).pid);
}

void tst_Tiplark::endedProcessesLeaveNoGap()
{
    // An entry left by a popup that was killed names a process that no
    // longer runs: the next popup takes the corner and drops the entry.
    QVERIFY(QDir().mkpath(tipsFolder()));
    // Runs true and waits for it, so its pid names a process that has already ended.
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForFinished());
    const QString stale = QDir(tipsFolder()).filePath(QStringLiteral("%1-1.json").arg(ended.processId()));
    QFile file(stale);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A 300×140 entry at x = right - 308 and y = bottom - 148. Its right and bottom edges land
    // nine pixels in from the area's right() and bottom(), taking the corner.
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("pid"), QString::number(ended.processId())},
                                         {QStringLiteral("started"), QStringLiteral("1")},
                                         {QStringLiteral("x"), area.right() - 308},
                                         {QStringLiteral("y"), area.bottom() - 148},
                                         {QStringLiteral("width"), 300},
                                         {QStringLiteral("height"), 140}})
                   .toJson());
    file.close();

    TipStack stack(tipsFolder());
    // Claiming the same size must still land on the corner's bottom edge, and must delete the
    // stale file.
    const QRect placed = stack.claim(area, QSize(300, 140), QStringLiteral("key"));
    QCOMPARE(placed.bottom(), area.bottom() - TipStack::Margin);
    QVERIFY(!QFile::exists(stale));
}

void tst_Tiplark::badArgumentsEndTheProgram()
{
    QProcess tip;
    // A single malformed argument must end the program with exit code 2 and leave no entry behind.
    tip.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../Service/Tiplark"),
              {QStringLiteral("\"Type:x\"")});
    QVERIFY(tip.waitForFinished(10000));
    QCOMPARE(tip.exitCode(), 2);
    QVERIFY(waitForEntries(0).isEmpty());
}

void tst_Tiplark::programEndsAfterItsDisplayTime()
{
    // A 200 ms display time. The program must exit on its own, normally and with code 0, and
    // remove its entry.
    QProcess *tip = startTip({3, QString(), QStringLiteral("brief"), 200, 0});
    QVERIFY(tip->waitForFinished(10000));
    QCOMPARE(tip->exitStatus(), QProcess::NormalExit);
    QCOMPARE(tip->exitCode(), 0);
    QVERIFY(waitForEntries(0).isEmpty());
}

QTEST_MAIN(tst_Tiplark)
#include "tst_tiplark.moc"
