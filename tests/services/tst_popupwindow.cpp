/*
 * Tests how ORBPopupWindowImpl turns a message id and body into one launch of the tip program. It
 * also covers where that program is found, the login flag a survey invitation leaves in the
 * registry, and how a clicked survey comes back through the message centre. Most tests inject a
 * launcher lambda that captures the program and arguments instead of starting a process.
 * startedProgramGetsExactArguments keeps the default launcher, so the installed recorder copy
 * really runs and writes its argv to m_recordFolder. The message centre and the recorder are set
 * up once for the whole case, and init clears the login flag before each test.
 */
#include "../core/CoreTestEnvironment.h"
#include "core/ORBRegistryRoots.h"
#include "messaging/ORBMessageCenter.h"
#include "messaging/ORBMessageClient.h"
#include "platform/RegistrySettings.h"
#include "services/ORBPopupWindowImpl.h"
#include "services/ORBTipRequest.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds the expected argument lists from UTF-8 literals, so the Chinese text in the table rows
// compares exactly with what the popup code produces.
QStringList tokens(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// One captured launcher call: the program path and the argument list it would have been started
// with.
struct Launch
{
    QString program;
    QStringList arguments;
};

} // namespace

// The test process hosts the message centre, as the workbench does; the tip
// program is a recorder that writes down its arguments.
class tst_PopupWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void dispatch_data();
    void dispatch();
    void surveyInvitationSetsTheLoginFlag_data();
    void surveyInvitationSetsTheLoginFlag();
    void clickedSurveyReachesTheOpener();
    void tipProgramIsLocated();
    void noTipProgramNoPopup();
    void startedProgramGetsExactArguments();

private:
    // Copies the built tip_recorder beside the test binary into serviceFolder under the name the
    // popup code looks for, and returns its path or an empty string on failure.
    QString installRecorder(const QString &serviceFolder) const;
    // Polls the record folder for up to ten seconds until at least count JSON files exist, then
    // reads them all and deletes them.
    QVector<QJsonArray> waitForRecords(int count) const;

    // Must be set up before any filePath call, since every folder below is derived from it.
    CoreTestEnvironment m_env;
    // Lives through the whole case so that ORBMessageClient::sendMessage has a centre to reach in
    // the survey and end-to-end tests.
    std::unique_ptr<ORBMessageCenter> m_center;
    QString m_applicationFolder;
    // Exported as ORB_TIP_RECORD_DIR, where each recorder process writes "<pid>.json".
    QString m_recordFolder;
};

void tst_PopupWindow::initTestCase()
{
    // The application folder is app/bin and the recorder goes into app/Service, its sibling;
    // dispatch expects exactly that path. The variable is set here, before any launch, so started
    // recorders inherit it.
    QVERIFY(m_env.setUp());
    m_center = std::make_unique<ORBMessageCenter>();
    m_applicationFolder = m_env.filePath(QStringLiteral("app/bin"));
    m_recordFolder = m_env.filePath(QStringLiteral("records"));
    QVERIFY(QDir().mkpath(m_applicationFolder));
    QVERIFY(QDir().mkpath(m_recordFolder));
    QVERIFY(!installRecorder(m_env.filePath(QStringLiteral("app/Service"))).isEmpty());
    qputenv("ORB_TIP_RECORD_DIR", QFile::encodeName(m_recordFolder));
}

void tst_PopupWindow::init()
{
    // Without this, a flag written by one survey row would make a later row's contains() check
    // pass wrongly.
    RegistrySettings(ORBRegistryRoots::Options).remove(ORBPopupWindowImpl::ShowTipWithoutLoginValue);
}

void tst_PopupWindow::cleanupTestCase()
{
    m_center.reset();
}

QString tst_PopupWindow::installRecorder(const QString &serviceFolder) const
{
    // QFile::copy does not overwrite, so installing twice into the same folder returns empty;
    // tipProgramIsLocated therefore uses a separate folder.
    const QString target = QDir(serviceFolder).filePath(QStringLiteral("Tiplark"));
    if (!QDir().mkpath(serviceFolder) || !QFile::copy(QCoreApplication::applicationDirPath()
                                                          + QStringLiteral("/tip_recorder"), target))
        return QString();
    return target;
}

QVector<QJsonArray> tst_PopupWindow::waitForRecords(int count) const
{
    QVector<QJsonArray> records;
    const QDir dir(m_recordFolder);
    // On timeout an empty list comes back, which the caller's size check reports.
    if (!QTest::qWaitFor([&] { return dir.entryList({QStringLiteral("*.json")}, QDir::Files).size() >= count; }, 10000))
        return records;
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            records.append(QJsonDocument::fromJson(file.readAll()).array());
        // The file is removed even if it could not be opened, so each wait starts from an empty
        // folder.
        file.remove();
    }
    return records;
}

void tst_PopupWindow::dispatch_data()
{
    // Each expected token has the form "\"Key:value\"". Type depends on the id: 120 gives 8, 121
    // gives 7, 122 gives 0, 800 gives 4, 124 gives 3, 125 gives 2, 126 gives 1, 326 gives 6.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("message");
    // Empty when no popup may be shown.
    QTest::addColumn<QStringList>("arguments");

    // In the content token, each double quote gains a backslash, while backslashes and newlines
    // pass through unchanged. So the body's \" becomes \\\", and the 124 row keeps its raw
    // newline.
    const QString training = QStringLiteral("[{\"Class\":\"[2024-07-06]清单 \\\"实战\\\"\",\"ClassID\":5101}]");
    QTest::newRow("120 training") << 120 << training
                                  << tokens({"\"Type:8\"", "\"Title:\"",
                                                 "\"Content:[{\\\"Class\\\":\\\"[2024-07-06]清单 \\\\\"实战\\\\\"\\\"," "\\\"ClassID\\\":5101}]\"",
                                                 "\"ShowTime:-1\"", "\"ID:0\""});
    QTest::newRow("121 notice") << 121 << QStringLiteral("{\"Title\":\"a\"}")
                                << tokens({"\"Type:7\"", "\"Title:\"", "\"Content:{\\\"Title\\\":\\\"a\\\"}\"",
                                               "\"ShowTime:-1\"", "\"ID:0\""});
    QTest::newRow("121 not JSON") << 121 << QStringLiteral("{\"Title\":") << QStringList();
    QTest::newRow("121 array") << 121 << QStringLiteral("[1]") << QStringList();
    // For 122 the ShowType seconds become ShowTime milliseconds: 8 gives 8000 and 2.5 gives 2500.
    // A ShowType of 0 or a missing one gives -1, and a body that is not JSON gives no popup.
    QTest::newRow("122 ShowType 8") << 122 << QStringLiteral("{\"ID\":1,\"ShowType\":8}")
                                    << tokens({"\"Type:0\"", "\"Title:\"",
                                                   "\"Content:{\\\"ID\\\":1,\\\"ShowType\\\":8}\"",
                                                   "\"ShowTime:8000\"", "\"ID:0\""});
    QTest::newRow("122 ShowType 2.5") << 122 << QStringLiteral("{\"ShowType\":2.5}")
                                      << tokens({"\"Type:0\"", "\"Title:\"", "\"Content:{\\\"ShowType\\\":2.5}\"",
                                                     "\"ShowTime:2500\"", "\"ID:0\""});
    QTest::newRow("122 ShowType 0") << 122 << QStringLiteral("{\"ShowType\":0}")
                                    << tokens({"\"Type:0\"", "\"Title:\"", "\"Content:{\\\"ShowType\\\":0}\"",
                                                   "\"ShowTime:-1\"", "\"ID:0\""});
    QTest::newRow("122 no ShowType") << 122 << QStringLiteral("{}")
                                     << tokens({"\"Type:0\"", "\"Title:\"", "\"Content:{}\"", "\"ShowTime:-1\"",
                                                    "\"ID:0\""});
    QTest::newRow("122 not JSON") << 122 << QStringLiteral("ShowType 8") << QStringList();
    QTest::newRow("800 news") << 800 << QStringLiteral("计价 5.1")
                              << tokens({"\"Type:4\"", "\"Title:\"", "\"Content:计价 5.1\"", "\"ShowTime:-1\"",
                                             "\"ID:0\""});
    // Ids 124 and 126 take a fixed ShowTime of 15000 whatever their body holds.
    QTest::newRow("124 relayed") << 124 << QStringLiteral("line \"1\"\nline 2")
                                 << tokens({"\"Type:3\"", "\"Title:\"", "\"Content:line \\\"1\\\"\nline 2\"",
                                                "\"ShowTime:15000\"", "\"ID:0\""});
    // Only the survey row carries ID:322. An empty url, a body that is not JSON, id 322 itself and
    // the unknown id 123 launch nothing.
    QTest::newRow("125 survey") << 125 << QStringLiteral("{\"url\":\"http://s/\"}")
                                << tokens({"\"Type:2\"", "\"Title:\"", "\"Content:{\\\"url\\\":\\\"http://s/\\\"}\"",
                                               "\"ShowTime:-1\"", "\"ID:322\""});
    QTest::newRow("125 empty url") << 125 << QStringLiteral("{\"url\":\"\"}") << QStringList();
    QTest::newRow("125 not JSON") << 125 << QStringLiteral("url") << QStringList();
    // The 126 row gets a fixed title, and the body is prefixed inside Content.
    QTest::newRow("126 installed") << 126 << QStringLiteral("广联 \"X\"")
                                   << tokens({"\"Type:1\"", "\"Title:恭喜！软件已安装成功了\"",
                                                  "\"Content:新装:广联 \\\"X\\\"\"", "\"ShowTime:15000\"", "\"ID:0\""});
    QTest::newRow("326 region") << 326 << QStringLiteral("广东广州")
                                << tokens({"\"Type:6\"", "\"Title:\"", "\"Content:广东广州\"", "\"ShowTime:-1\"",
                                               "\"ID:0\""});
    QTest::newRow("322 no popup") << 322 << QStringLiteral("{\"url\":\"http://s/\"}") << QStringList();
    QTest::newRow("unknown id") << 123 << QStringLiteral("x") << QStringList();
}

void tst_PopupWindow::dispatch()
{
    QFETCH(int, id);
    QFETCH(QString, message);
    QFETCH(QStringList, arguments);

    ORBPopupWindowImpl popups;
    popups.setApplicationFolder(m_applicationFolder);
    QVector<Launch> launches;
    // The lambda reports success, so the popup code sees each launch as started and no real
    // process runs.
    popups.setLauncher([&launches](const QString &program, const QStringList &args) {
        launches.append({program, args});
        return true;
    });
    popups.slotMessage(id, message);
    if (arguments.isEmpty()) {
        QVERIFY(launches.isEmpty());
        return;
    }
    QCOMPARE(launches.size(), 1);
    // The program path comes from the application folder app/bin: its sibling Service folder holds
    // Tiplark.
    QCOMPARE(launches.first().program, QDir::cleanPath(m_env.filePath(QStringLiteral("app/Service/Tiplark"))));
    QCOMPARE(launches.first().arguments, arguments);
}

void tst_PopupWindow::surveyInvitationSetsTheLoginFlag_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("flag");
    QTest::newRow("url") << QStringLiteral("{\"issur\":\"1\",\"url\":\"http://s/\"}") << true;
    QTest::newRow("empty url") << QStringLiteral("{\"url\":\"\"}") << false;
    QTest::newRow("no JSON") << QStringLiteral("busy") << false;
}

void tst_PopupWindow::surveyInvitationSetsTheLoginFlag()
{
    QFETCH(QString, message);
    QFETCH(bool, flag);
    ORBPopupWindowImpl popups;
    popups.setApplicationFolder(m_applicationFolder);
    // The launcher is stubbed only so no recorder starts; the test checks just the registry.
    popups.setLauncher([](const QString &, const QStringList &) { return true; });
    popups.slotMessage(ORBMessage::ForeignNotice, message);
    const RegistrySettings options(ORBRegistryRoots::Options);
    // contains() and value() are both checked, so the table can tell a flag that was never written
    // from one written as false.
    QCOMPARE(options.contains(ORBPopupWindowImpl::ShowTipWithoutLoginValue), flag);
    QCOMPARE(options.value(ORBPopupWindowImpl::ShowTipWithoutLoginValue, false).toBool(), flag);
}

void tst_PopupWindow::clickedSurveyReachesTheOpener()
{
    // No launcher is set, because the 322 path only emits sigOpenSurvey. The body must arrive
    // unchanged, together with SurveyPopupMode.
    ORBPopupWindowImpl popups;
    QSignalSpy opener(&popups, &ORBPopupWindowImpl::sigOpenSurvey);
    const QString content = QStringLiteral("{\"url\":\"http://s/\"}");
    // As the tip program does when its survey popup is clicked.
    QVERIFY(ORBMessageClient::sendMessage(ORBMessage::ForeignNotice322, content));
    // QSignalSpy::wait spins the event loop until the centre delivers the message to popups, or
    // times out.
    QVERIFY(opener.wait());
    QCOMPARE(opener.first().at(0).toInt(), ORBPopupWindowImpl::SurveyPopupMode);
    QCOMPARE(opener.first().at(1).toString(), content);
}

void tst_PopupWindow::tipProgramIsLocated()
{
    // Nothing beside the application folder: the installed workbench's
    // service folder, from the registry.
    const QString install = m_env.filePath(QStringLiteral("installed"));
    // Layout expected under the registry install path: Core, then the version, then Service, then
    // Tiplark.
    const QString installed = installRecorder(install + QStringLiteral("/Core/5.0.8/Service"));
    QVERIFY(!installed.isEmpty());
    RegistrySettings root(ORBRegistryRoots::Root);
    root.setValue(ORBRegistryRoots::PathValue, install);
    root.setValue(ORBRegistryRoots::VersionValue, QStringLiteral("5.0.8"));

    ORBPopupWindowImpl popups;
    popups.setApplicationFolder(m_env.filePath(QStringLiteral("elsewhere/bin")));
    // elsewhere/bin has no sibling Service folder, so the path falls back to the registry install
    // path and version.
    QCOMPARE(QDir::cleanPath(popups.tipProgramPath()), installed);
    popups.setApplicationFolder(m_applicationFolder);
    // Once a recorder sits beside the application folder, that path wins over the registry one.
    QCOMPARE(popups.tipProgramPath(), QDir::cleanPath(m_env.filePath(QStringLiteral("app/Service/Tiplark"))));
    // Restores the install path for the tests that follow; the version value is left as written.
    root.setValue(ORBRegistryRoots::PathValue, m_env.installFolder());
}

void tst_PopupWindow::noTipProgramNoPopup()
{
    ORBPopupWindowImpl popups;
    popups.setApplicationFolder(m_env.filePath(QStringLiteral("elsewhere/bin")));
    bool launched = false;
    // The assignment inside the return both records the call and reports success.
    popups.setLauncher([&launched](const QString &, const QStringList &) { return launched = true; });
    QVERIFY(popups.tipProgramPath().isEmpty());
    // With no tip program found, slotMessage must not reach the launcher at all.
    popups.slotMessage(ORBMessage::PipeNotice1001, QStringLiteral("x"));
    QVERIFY(!launched);
}

void tst_PopupWindow::startedProgramGetsExactArguments()
{
    ORBPopupWindowImpl popups;
    popups.setApplicationFolder(m_applicationFolder);
    // Through the message centre, as the query threads publish; the body
    // holds everything a command line could trip over.
    const QString body = QStringLiteral(
        "{\"MessageTitle\":\"a \\\"b\\\" c\",\"MessageContent\":\"x\\\\\\\"y\\n$(rm -rf ~) `id` ; |\",\n\"ShowType\":8}");
    // Guards the test data itself: a 122 body that is not a JSON object would give no popup, and
    // records would time out.
    QVERIFY(QJsonDocument::fromJson(body.toUtf8()).isObject());
    // The body has quotes, backslashes, a newline and shell metacharacters, so any shell-style
    // quoting loss would show up in the recorded argv.
    QVERIFY(ORBMessageClient::sendMessage(ORBMessage::PushMessage, body));
    const QVector<QJsonArray> records = waitForRecords(1);
    QCOMPARE(records.size(), 1);
    QStringList received;
    for (const QJsonValue &value : records.first())
        received.append(value.toString());
    // Type 0 with ShowTime 8000 is what ShowType 8 yields, as in the dispatch table.
    QCOMPARE(received, (ORBTipRequest{0, QString(), body, 8000, 0}.arguments()));
    // Parsing the received argv back must recover the body exactly, so arguments() and
    // fromArguments are inverses across a real process boundary.
    const auto parsed = ORBTipRequest::fromArguments(received);
    QVERIFY(parsed);
    QCOMPARE(parsed->content, body);
}

QTEST_MAIN(tst_PopupWindow)
#include "tst_popupwindow.moc"
