/*
 * Checks how the main window routes text commands that arrive as copy-data. Each row launches the
 * orb-spy helper to send one tag and one text to the window's native handle. A spy on
 * sigCommandRouted records the chosen route and the text. The route depends on the tag for 1001 to
 * 1005 and for 2048; otherwise it depends on the text's prefix, with case rules that differ by
 * prefix. A final test floods the window with large messages and checks that its copy-data queue
 * stays capped and then drains.
 */
#include "../core/CoreTestEnvironment.h"

#include "core/ORBWindowUtils.h"
#include "shell/ORBMainWindow.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

// The text commands as another program sends them: by copy-data through
// orb-spy, routed by the main window.
class tst_TextCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void routes_data();
    void routes();
    void queueIsBounded();

private:
    CoreTestEnvironment m_environment;
    std::unique_ptr<ORBMainWindow> m_window;
};

// Declared here and registered in initTestCase so the enum can be a data column and be read back
// from the spy's QVariant.
Q_DECLARE_METATYPE(ORBMainWindow::CommandRoute)

void tst_TextCommands::initTestCase()
{
    QVERIFY(m_environment.setUp());
    qRegisterMetaType<ORBMainWindow::CommandRoute>();
    m_window = std::make_unique<ORBMainWindow>();
    m_window->initialize();
}

void tst_TextCommands::routes_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ORBMainWindow::CommandRoute>("route");
    // Tags 1001, 1002 and 1005 publish whatever the text is, even an OpenApp| text under 1002, so
    // the tag is tested before the text.
    QTest::newRow("1001 published") << 1001 << "notice" << ORBMainWindow::RoutePublished;
    QTest::newRow("1002 published") << 1002 << "OpenApp|x" << ORBMainWindow::RoutePublished;
    QTest::newRow("1003 single sign-on") << 1003 << "http://a/" << ORBMainWindow::RouteSingleSignOn;
    QTest::newRow("1004 push hand-over") << 1004 << "{}" << ORBMainWindow::RoutePushHandOver;
    QTest::newRow("1005 published") << 1005 << "x" << ORBMainWindow::RoutePublished;
    // Under an ordinary tag such as 7, OpenApp| matches only with exactly this case, while
    // ShowApp| matches in any case.
    QTest::newRow("OpenApp| with another tag") << 7 << "OpenApp|Pakmon" << ORBMainWindow::RouteApplication;
    QTest::newRow("openapp| is not OpenApp|") << 7 << "openapp|Pakmon" << ORBMainWindow::RouteNone;
    QTest::newRow("ShowApp| in any case") << 7 << "sHoWaPp|Pakmon" << ORBMainWindow::RouteApplication;
    QTest::newRow("ShowAllApp") << 7 << "ShowAllApp" << ORBMainWindow::RouteApplication;
    // SoftWareInstallOver: is routed only with tag 2048; under tag 7 it goes nowhere.
    QTest::newRow("install over with 2048") << 2048 << "SoftWareInstallOver:Pakmon" << ORBMainWindow::RouteApplication;
    QTest::newRow("install over without 2048") << 7 << "SoftWareInstallOver:Pakmon" << ORBMainWindow::RouteNone;
    QTest::newRow("KillApp") << 7 << "KillApp:a:b" << ORBMainWindow::RouteKillApp;
    QTest::newRow("Knowledge:") << 7 << "Knowledge:rebar" << ORBMainWindow::RouteKnowledge;
    QTest::newRow("ORBWebAction, any case") << 7 << "orbwebaction?Channel=x&Action=y" << ORBMainWindow::RouteWebAction;
    // A LOGIN prefix takes precedence over an OpenApp| later in the same text.
    QTest::newRow("LOGIN before OpenApp|") << 7 << "LOGIN OpenApp|x" << ORBMainWindow::RouteLogin;
    QTest::newRow("channel text") << 7 << "_Channel=在线服务;go" << ORBMainWindow::RouteChannel;
    QTest::newRow("anything else") << 7 << "hello" << ORBMainWindow::RouteNone;
}

void tst_TextCommands::routes()
{
    QFETCH(int, tag);
    QFETCH(QString, text);
    QFETCH(ORBMainWindow::CommandRoute, route);

    // Created before orb-spy starts, so the routing cannot be missed.
    QSignalSpy routed(m_window.get(), &ORBMainWindow::sigCommandRouted);
    QProcess spy;
    spy.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-spy"),
              {QStringLiteral("copydata"), QString::number(m_window->nativeHandle()), QString::number(tag), text});
    // orb-spy waits for the answer, which needs this event loop.
    QTRY_VERIFY_WITH_TIMEOUT(spy.state() == QProcess::NotRunning, 10000);
    QCOMPARE(spy.exitCode(), 0);
    // Each copy-data message is routed exactly once, and nothing remains queued afterwards.
    QTRY_COMPARE(routed.count(), 1);
    QCOMPARE(routed.first().at(0).value<ORBMainWindow::CommandRoute>(), route);
    QCOMPARE(routed.first().at(1).toString(), text);
    QCOMPARE(m_window->queuedCopyDataCount(), 0);
}

void tst_TextCommands::queueIsBounded()
{
    // Each message is 1 Mi characters; the loop sends 40 of them.
    const QString large(1024 * 1024, QLatin1Char('x'));
    for (int i = 0; i < 40; ++i)
        QVERIFY(SendCopyData(m_window->nativeHandle(), 7, large, false) != 0);
    // Integer division gives the number of whole messages that fit under MaxQueuedCopyDataChars.
    // While the loop has not yet run, the queue may hold no more than that.
    QVERIFY(m_window->queuedCopyDataCount() <= ORBMainWindow::MaxQueuedCopyDataChars / large.size());
    // The queue drains once the event loop runs.
    QTRY_COMPARE(m_window->queuedCopyDataCount(), 0);
}

QTEST_MAIN(tst_TextCommands)
#include "tst_textcommands.moc"
