/*
 * Drives the login component end to end against the sample service, with two peer processes
 * holding the other programs' windows. QtTest runs the private slots in declared order, and these
 * tests depend on it. signInIsRelayedToTheOtherPrograms signs in with remembering and automatic
 * login, which restartedWorkbenchSignsInWithoutTyping needs, and stores the ticket in m_tickets.
 * The restarted workbench's output goes into m_workbenchLog. nothingSecretIsKept scans both,
 * together with the captured logs and the user's files. submit fills and clicks the dialog that
 * loginWindow finds by object name, and copyDataTexts turns a peer's output into the texts it
 * received.
 */
#include "AccountTestEnvironment.h"
#include "PeerProcess.h"

#include "account/ORBLoginComponent.h"
#include "account/ORBSysTitleWidget.h"
#include "account/ORBUserIconLabel.h"
#include "account/ORBUserInfoWidget.h"
#include "core/ORBServiceHosts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// The login component against the reference service, seen from the title
// bar, from the maker's other programs (real processes holding the windows
// "ORB_GNT_FRAME" and "PAKMON_MAIN_FRAME") and from a restarted workbench.
class tst_Login : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void failedSignIn_data();
    void failedSignIn();
    void signInIsRelayedToTheOtherPrograms();
    void loginFormRequests_data();
    void loginFormRequests();
    void userCardShowsPointsAndLevel();
    void pagesOpenThroughTheRedirect();
    void restartedWorkbenchSignsInWithoutTyping();
    void signOutIsRelayed();
    void nothingSecretIsKept();

private:
    QDialog *loginWindow() const;
    void submit(const QString &userName, const QString &password, bool remember, bool autoLogin);
    QStringList copyDataTexts(PeerProcess &peer);

    AccountTestEnvironment m_environment;
    ILoginIntf *m_login = nullptr;
    std::unique_ptr<ORBSysTitleWidget> m_titleBar;
    std::unique_ptr<PeerProcess> m_gntFrame;
    std::unique_ptr<PeerProcess> m_softwareManager;
    QStringList m_tickets;
    QByteArray m_workbenchLog;
};

void tst_Login::initTestCase()
{
    // The environment is set up before the login component is created or any window is shown.
    QVERIFY(m_environment.setUp());
    m_login = ORBLoginComponent::instance().login();
    QVERIFY2(m_login, "the login component is built beside the test");
    m_titleBar = std::make_unique<ORBSysTitleWidget>(QStringLiteral("5.0"));
    m_titleBar->attachLogin(m_login);
    // Each peer holds one window carrying the given property name.
    m_gntFrame = std::make_unique<PeerProcess>(QStringList{QStringLiteral("--windows"), QStringLiteral("1"), QStringLiteral("--property"), QStringLiteral("ORB_GNT_FRAME")});
    m_softwareManager =
        std::make_unique<PeerProcess>(QStringList{QStringLiteral("--windows"), QStringLiteral("1"), QStringLiteral("--property"), QStringLiteral("PAKMON_MAIN_FRAME")});
    QVERIFY(m_gntFrame->waitReady());
    QVERIFY(m_softwareManager->waitReady());
}

void tst_Login::cleanupTestCase()
{
    // The title bar is destroyed before the component it is attached to is released.
    m_titleBar.reset();
    ORBLoginComponent::instance().release();
}

// Returns null until the component has created its dialog; later tests rely on it existing after
// the first submit.
QDialog *tst_Login::loginWindow() const
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("ORBLoginWindow"))
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

void tst_Login::submit(const QString &userName, const QString &password, bool remember, bool autoLogin)
{
    m_login->showLoginWindow(userName);
    QDialog *window = loginWindow();
    // QVERIFY here only leaves this helper; the calling test goes on and fails at its own next
    // check.
    QVERIFY(window && window->isVisible());
    window->findChild<QLineEdit *>(QStringLiteral("userName"))->setText(userName);
    window->findChild<QLineEdit *>(QStringLiteral("password"))->setText(password);
    window->findChild<QCheckBox *>(QStringLiteral("rememberPassword"))->setChecked(remember);
    window->findChild<QCheckBox *>(QStringLiteral("autoLogin"))->setChecked(autoLogin);
    window->findChild<QPushButton *>(QStringLiteral("login"))->click();
}

// The texts the peer got by copy-data, decoded.
QStringList tst_Login::copyDataTexts(PeerProcess &peer)
{
    // Keeps lines of the form "copydata <field> <hex>", decodes the hex as Latin-1 and strips NUL
    // characters, so "copydata 1 414200" gives "AB".
    QStringList texts;
    for (const QString &line : peer.lines()) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 3 && parts.at(0) == QLatin1String("copydata"))
            texts.append(QString::fromLatin1(QByteArray::fromHex(parts.at(2).toLatin1())).remove(QChar(0)));
    }
    return texts;
}

void tst_Login::failedSignIn_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("tries");
    QTest::addColumn<bool>("serviceAway");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message");

    const QString wrong = QStringLiteral("用户名或密码错误");
    QTest::newRow("wrong password") << "demo" << "not-the-password" << 1 << false
                                    << int(ORBLoginApi::WrongCredentials) << wrong;
    QTest::newRow("unknown user") << "nobody" << "whatever" << 1 << false << int(ORBLoginApi::WrongCredentials)
                                  << wrong;
    QTest::newRow("service unreachable") << "demo" << "any" << 1 << true << int(ORBLoginApi::ServiceUnreachable)
                                         << QStringLiteral("无法连接账号服务，请检查网络后重试");
    // The service refuses a name for a while from its third failure on.
    QTest::newRow("too many tries") << "guesser" << "guess" << 4 << false << int(ORBLoginApi::TooManyAttempts)
                                    << QStringLiteral("登录失败次数过多，请 ");
}

void tst_Login::failedSignIn()
{
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(int, tries);
    QFETCH(bool, serviceAway);
    QFETCH(int, failure);
    QFETCH(QString, message);

    // Nothing listens on port 1 of the loopback.
    if (serviceAway)
        m_environment.setAccountApi(QStringLiteral("http://127.0.0.1:1"));
    // One spy on the component and one on the title bar check that the failure reaches both with
    // the same code.
    QSignalSpy failed(m_login, &ILoginIntf::sigLoginFail);
    QSignalSpy titleFailed(m_titleBar.get(), &ORBSysTitleWidget::sigLoginFail);
    for (int i = 0; i < tries; ++i) {
        submit(userName, password, false, false);
        // The request is asynchronous: right after the click the state is LoggingIn, and the
        // failure arrives later.
        QCOMPARE(m_login->loginState(), int(ORBLoginApi::LoggingIn));
        QVERIFY(failed.wait(15000));
    }
    // Restored before the checks so that the following rows and tests reach the sample service
    // again.
    m_environment.setAccountApi(QString());

    // Only the last emission is compared, so with four tries only the fourth must carry the given
    // code.
    QCOMPARE(failed.last().at(0).toInt(), failure);
    QCOMPARE(titleFailed.last().at(0).toInt(), failure);
    QCOMPARE(m_login->loginState(), int(ORBLoginApi::LoggedOut));
    QDialog *window = loginWindow();
    // The wait the service asks for shrinks while the test runs.
    const QString shown = window->findChild<QLabel *>(QStringLiteral("message"))->text();
    QVERIFY2(shown.startsWith(message), qPrintable(shown));
    // After a failure the dialog is usable again, and hiding it lets the next row's submit show it
    // afresh.
    QVERIFY(window->findChild<QPushButton *>(QStringLiteral("login"))->isEnabled());
    window->hide();
}

void tst_Login::signInIsRelayedToTheOtherPrograms()
{
    QSignalSpy loging(m_titleBar.get(), &ORBSysTitleWidget::loging);
    QSignalSpy userLogin(m_titleBar.get(), &ORBSysTitleWidget::sigUserLogin);
    QSignalSpy succeeded(m_titleBar.get(), &ORBSysTitleWidget::sigLoginSuccessed);
    // Remembering and automatic login are both on, and the restart test later depends on this.
    submit(QStringLiteral("demo"), QString::fromLatin1(SampleService::DemoPassword), true, true);
    // loging has fired once by the time submit returns, before the reply arrives.
    QCOMPARE(loging.count(), 1);
    QVERIFY(succeeded.wait(15000));

    QCOMPARE(m_login->loginState(), int(ORBLoginApi::LoggedIn));
    QCOMPARE(userLogin.count(), 1);
    // "logIn-" followed by the user name.
    QCOMPARE(userLogin.at(0).at(0).toString(), QStringLiteral("logIn-demo"));
    QCOMPARE(m_titleBar->shownUserName(), QStringLiteral("小演"));
    QVERIFY(!loginWindow()->isVisible());
    QCOMPARE(m_titleBar->userIcon()->iconPath(), QStringLiteral(":/Resources/Resources/userlog.png"));
    // QTRY_ retries because the peers receive their messages asynchronously.
    QTRY_COMPARE(copyDataTexts(*m_gntFrame), QStringList{QStringLiteral("LOGINEDN")});
    QTRY_VERIFY(m_softwareManager->lines().contains(QStringLiteral("message 2034 0 0")));

    ISSOIntf *sso = ORBLoginComponent::instance().sso();
    QVERIFY(sso->isSignedIn());
    // Kept for the redirect test and for the final scan for secrets.
    m_tickets.append(sso->ticket());
    QCOMPARE(ORBLoginComponent::instance().options()->currentUserName(), QStringLiteral("demo"));
}

void tst_Login::loginFormRequests_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("shownFor");

    // An empty request while signed in shows no dialog, and neither does "relog-" with nothing
    // after it; "relog-" followed by a name shows the dialog with that name filled in.
    QTest::newRow("empty while signed in") << QString() << QString();
    QTest::newRow("relog- alone is empty") << QStringLiteral("relog-") << QString();
    QTest::newRow("relog- and a name") << QStringLiteral("relog-zhang") << QStringLiteral("zhang");
}

void tst_Login::loginFormRequests()
{
    QFETCH(QString, request);
    QFETCH(QString, shownFor);

    // The dialog exists from the earlier sign-ins. It is hidden first so that its visibility
    // reflects only this request.
    QDialog *window = loginWindow();
    window->hide();
    m_titleBar->slotShowLoginForm(request);
    QCOMPARE(window->isVisible(), !shownFor.isEmpty());
    if (!shownFor.isEmpty())
        QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("userName"))->text(), shownFor);
    window->hide();
}

void tst_Login::userCardShowsPointsAndLevel()
{
    ORBUserInfoWidget *card = m_titleBar->userIcon()->userInfoWidget();
    // Points come from the service, so the card is polled for up to 15 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(card->pointsText(), QStringLiteral("1280 (我的积分)"), 15000);
    QCOMPARE(card->nameText(), QStringLiteral("小演"));
    QCOMPARE(card->levelPicture(), QStringLiteral(":/Resources/Resources/level4.png"));
    // Also checks that the named resource really loads as a picture.
    QVERIFY(!QPixmap(card->levelPicture()).isNull());
}

void tst_Login::pagesOpenThroughTheRedirect()
{
    const QString target = m_environment.service().url(QStringLiteral("/VUZ_M_Sys_Point.exml?a=1&b=2"));
    // signUrl wraps the target in the service's go.html redirect.
    const QString address = ORBLoginComponent::instance().sso()->signUrl(target);
    QVERIFY(address.startsWith(m_environment.service().url(QStringLiteral("/u/go.html?go="))));
    // The sign-in ticket must not travel in the visible address.
    QVERIFY(!m_tickets.isEmpty() && !address.contains(m_tickets.last()));
    const CurlReply reply = m_environment.service().curl().get(address);
    // Following the wrapped address must answer 302, with the untouched target, query included, as
    // its location.
    QCOMPARE(reply.status, 302);
    QCOMPARE(QString::fromUtf8(reply.header("location")), target);
}

// The sign-in was remembered with automatic login: a workbench started now
// signs in by itself, and the other programs hear of it.
void tst_Login::restartedWorkbenchSignsInWithoutTyping()
{
    // No keyring runs here: the ticket was sealed into the private folder.
    const QDir keep(m_environment.dataHome() + QStringLiteral("/ORB/Login/private"));
    // Expects exactly one ticket file, a key beside it, and a folder that group and others cannot
    // read.
    QCOMPARE(keep.entryList({QStringLiteral("ticket-*")}, QDir::Files).size(), 1);
    QVERIFY(keep.exists(QStringLiteral("ticket.key")));
    QCOMPARE(QFileInfo(keep.path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    QProcess workbench;
    workbench.setProcessChannelMode(QProcess::MergedChannels);
    // The workbench is started hidden from the test's own build folder.
    workbench.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ORB"), {QStringLiteral("-hide")});
    QVERIFY(workbench.waitForStarted());
    // Waits up to 20 seconds for a second copy-data text to reach the frame peer, or for the
    // workbench to exit early.
    QTRY_VERIFY_WITH_TIMEOUT(copyDataTexts(*m_gntFrame).size() == 2 || workbench.state() != QProcess::Running, 20000);
    m_workbenchLog = workbench.readAll();
    // On failure, the workbench's merged output is shown as the message.
    QVERIFY2(copyDataTexts(*m_gntFrame).size() == 2, m_workbenchLog.constData());
    QCOMPARE(copyDataTexts(*m_gntFrame).last(), QStringLiteral("LOGINEDN"));

    QProcess exitRequest;
    // orb-msg sends the request over the pipe named in its arguments; a workbench still running
    // ten seconds later is killed.
    exitRequest.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-msg"),
                      {QStringLiteral("pipe"), QStringLiteral("//./Pipe/ORB"), QStringLiteral("2027")});
    QVERIFY(exitRequest.waitForFinished(10000));
    if (!workbench.waitForFinished(10000))
        workbench.kill();
    // The rest of the output is appended for nothingSecretIsKept.
    m_workbenchLog += workbench.readAll();
}

void tst_Login::signOutIsRelayed()
{
    // A fresh spy, so only this sign-out's announcement is counted.
    QSignalSpy userLogin(m_titleBar.get(), &ORBSysTitleWidget::sigUserLogin);
    m_titleBar->slotUserOperate(QStringLiteral("logOut"));
    QCOMPARE(m_login->loginState(), int(ORBLoginApi::LoggedOut));
    QCOMPARE(userLogin.count(), 1);
    QCOMPARE(userLogin.at(0).at(0).toString(), QStringLiteral("logOut"));
    // Signing out clears the avatar picture and the shown name.
    QCOMPARE(m_titleBar->userIcon()->iconPath(), QString());
    QCOMPARE(m_titleBar->shownUserName(), QString());
    QTRY_COMPARE(copyDataTexts(*m_gntFrame).last(), QStringLiteral("LOGOUT"));
    QVERIFY(!ORBLoginComponent::instance().sso()->isSignedIn());
}

// Neither the password nor a ticket is in the registry, the option file,
// any other file of the user's data or a log.
void tst_Login::nothingSecretIsKept()
{
    const QByteArray password = SampleService::DemoPassword;
    QStringList files;
    // Collects every file, hidden ones included, from the data home, the registry folder and the
    // XDG configuration folder, searching recursively.
    for (const QString &folder : {m_environment.dataHome(), QString::fromLocal8Bit(qgetenv("ORB_REGISTRY_DIR")),
                                  QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))}) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    // Guards against a vacuous pass: the scan must at least find the option file.
    QVERIFY(files.contains(m_environment.dataHome() + QStringLiteral("/ORB/Login/LoginOption.ini")));
    QByteArray everything = m_workbenchLog + AccountTestEnvironment::logLines().join(QLatin1Char('\n')).toUtf8();
    // Likewise, the workbench log must hold a real sign-in line.
    QVERIFY(m_workbenchLog.contains("signed in"));
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        everything += file.readAll();
    }
    QVERIFY(!everything.contains(password));
    for (const QString &ticket : std::as_const(m_tickets)) {
        // An empty ticket would mean the sign-in test captured nothing to look for.
        QVERIFY(!ticket.isEmpty());
        QVERIFY(!everything.contains(ticket.toUtf8()));
    }
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(tst_Login)
#include "tst_login.moc"
