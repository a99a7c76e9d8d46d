/*
 * Starts a real workbench process against a local sample service that every service host in the
 * registry points to. The process runs from a scratch folder holding a copy of its web-channel
 * library and a channel.ini written from m_channels. initTestCase waits until the log shows one
 * loaded page per channel, or until the process stops. The other slots then read the merged
 * process output for build order, paint order and load results, and the service's request log for
 * cookies. cleanupTestCase asks the main window to exit through a native message, and kills the
 * process and fails if it does not end in time.
 */
#include "../core/CoreTestEnvironment.h"
#include "../service/SampleService.h"

#include "core/ORBCompanionNames.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "core/ORBWindowMessages.h"
#include "core/ORBWindowUtils.h"
#include "platform/NativeWindows.h"
#include "platform/RegistrySettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// The pages of a real workbench process, laid out beside its web-channel
// library with a channel list of its own, against orb-service: built in the
// list's order, loaded, and the web channels' requests carry their cookies.
class tst_ChannelPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesAreBuiltInChannelOrder();
    void pagesWaitForTheFirstPaint();
    void everyPageLoads();
    void webChannelsSendTheirCookies_data();
    void webChannelsSendTheirCookies();

private:
    // One row of the channel list; id also names the INI section and the channel folder. The type
    // 4 rows carry a service path, and the type 0 row is the start-work page.
    struct Channel
    {
        int id;
        int type;
        QString name;
        QString path;  // on the service; empty for the start-work page
    };

    bool layOutWorkbench(const QString &folder) const;
    QStringList loadedPages() const;
    WindowHandle mainWindow() const;

    SampleService m_service;
    CoreTestEnvironment m_environment;
    QProcess m_workbench;
    // Everything the workbench writes, with stdout and stderr merged, appended as it arrives.
    QByteArray m_output;
    // The start-work page sits second, so the order checks show that list order is kept rather
    // than page kind deciding the order.
    const QVector<Channel> m_channels{
        {21, 4, QStringLiteral("在线服务"), QStringLiteral("/pages/service/")},
        {22, 0, QStringLiteral("开始工作"), QString()},
        {23, 4, QStringLiteral("行业资讯"), QStringLiteral("/pages/home/news.html")},
    };
};

// Written to the registry as the user name, and expected back in each web request's ORBUserName
// cookie.
static const QString UserName = QStringLiteral("demo");

// Copies the workbench executable and its web-channel library from the test's own folder, then
// writes channel.ini. It returns false on the first failed copy or on a short write. QFile::copy
// does not overwrite, so the folder must not already hold these files.
bool tst_ChannelPages::layOutWorkbench(const QString &folder) const
{
    const QString from = QCoreApplication::applicationDirPath();
    for (const QString &name : {QStringLiteral("ORB"), QStringLiteral("libORBWebChannelDll.so")}) {
        if (!QFile::copy(from + QLatin1Char('/') + name, folder + QLatin1Char('/') + name))
            return false;
    }
    QByteArray list;
    for (const Channel &channel : m_channels) {
        // Each channel becomes an INI section named by its id, e.g. [21] with id, activeID and
        // path Channels/21. A channel with a path gets a URL on the service, while the start-work
        // page gets fileName instead.
        list += QStringLiteral("[%1]\nid=%1\nactiveID=%1\nname=%2\ntype=%3\npath=Channels/%1\n")
                    .arg(channel.id)
                    .arg(channel.name)
                    .arg(channel.type)
                    .toUtf8();
        list += channel.path.isEmpty() ? QByteArray("fileName=ORBHomePage.dll\n")
                                       : "URL=" + m_service.url(channel.path).toUtf8() + '\n';
        list += '\n';
    }
    QFile file(folder + QStringLiteral("/channel.ini"));
    // Fails if the file cannot be opened or if fewer bytes are written than were built.
    return file.open(QIODevice::WriteOnly) && file.write(list) == list.size();
}

void tst_ChannelPages::initTestCase()
{
    // The service first: it points HOME at its own folder, the environment
    // then gives every process of the test its own.
    QVERIFY(m_service.start());
    QVERIFY(m_environment.setUp());
    RegistrySettings services(ORBRegistryRoots::Services);
    for (const auto service : {ORBServiceHosts::WorkbenchService, ORBServiceHosts::UpdateService,
                               ORBServiceHosts::ClientWebService, ORBServiceHosts::ServiceSite,
                               ORBServiceHosts::AccountApi})
        services.setValue(ORBServiceHosts::valueName(service), m_service.baseUrl());
    // The user name the workbench reads; it should come back in the web channels' cookies.
    RegistrySettings(ORBRegistryRoots::Root).setValue(ORBRegistryRoots::UserNameValue, UserName);

    const QString folder = m_environment.filePath(QStringLiteral("workbench"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(layOutWorkbench(folder));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orb.shell.info=true;orb.webchannel.info=true"));
    const QString runtime = m_environment.filePath(QStringLiteral("xdg-runtime"));
    QVERIFY(QDir().mkpath(runtime));
    // The runtime folder is limited to its owner, the permission the XDG base directory rules
    // require of XDG_RUNTIME_DIR.
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The channel names come back through the log.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    m_workbench.setProcessEnvironment(environment);
    // Merging puts log lines into m_output whichever stream they are written to.
    m_workbench.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_workbench, &QProcess::readyRead, this, [this] { m_output += m_workbench.readAll(); });
    m_workbench.start(folder + QStringLiteral("/ORB"), QStringList());
    QVERIFY(m_workbench.waitForStarted(10000));
    // Waits up to a minute for as many loaded-page lines as there are channels, or for the process
    // to stop. The next check then fails with the whole output if it stopped.
    QTRY_VERIFY_WITH_TIMEOUT(loadedPages().size() >= m_channels.size() || m_workbench.state() != QProcess::Running,
                             60000);
    QVERIFY2(m_workbench.state() == QProcess::Running, m_output.constData());
}

void tst_ChannelPages::cleanupTestCase()
{
    // Nothing to stop if the process has already ended.
    if (m_workbench.state() == QProcess::NotRunning)
        return;
    const WindowHandle window = mainWindow();
    WindowMessage exit;
    exit.message = ORBWindowMessage::ExitRequest;
    // The exit request needs the main window. If there is none, or the process does not end within
    // 20 s, it is killed and the test fails; the first message names a missing window when that
    // was the cause.
    const bool asked = window && NativeWindows::post(window, exit);
    if (!asked || !m_workbench.waitForFinished(20000)) {
        m_workbench.kill();
        m_workbench.waitForFinished(10000);
        QVERIFY2(asked, "no main window to send the exit request to");
        QFAIL("the workbench did not end on the exit request");
    }
    // A clean end means normal exit status and exit code 0.
    QCOMPARE(m_workbench.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_workbench.exitCode(), 0);
}

WindowHandle tst_ChannelPages::mainWindow() const
{
    // Other processes can own windows carrying the companion property, so the workbench's window
    // is picked by process id; 0 means none was found.
    for (WindowHandle window : FindAllWindowsByProp(ORBCompanion::MainWindowProperty)) {
        if (NativeWindows::processId(window) == m_workbench.processId())
            return window;
    }
    return 0;
}

// The addresses of "page loaded: true" lines, in the order they came.
QStringList tst_ChannelPages::loadedPages() const
{
    // Captures the quoted address that follows page loaded: true.
    static const QRegularExpression loaded(QStringLiteral("page loaded: true \"([^\"]*)\""));
    QStringList pages;
    auto match = loaded.globalMatch(QString::fromUtf8(m_output));
    while (match.hasNext())
        pages << match.next().captured(1);
    return pages;
}

void tst_ChannelPages::pagesAreBuiltInChannelOrder()
{
    // Captures the index and name from each channel page line. Indexes must rise strictly and the
    // names must equal the list, so a skipped, repeated or reordered page fails.
    static const QRegularExpression built(QStringLiteral("channel page (\\d+) (\\S+)"));
    QStringList names;
    int lastIndex = -1;
    auto match = built.globalMatch(QString::fromUtf8(m_output));
    while (match.hasNext()) {
        const QRegularExpressionMatch line = match.next();
        QVERIFY2(line.captured(1).toInt() > lastIndex, qPrintable(line.captured(0)));
        lastIndex = line.captured(1).toInt();
        names << line.captured(2);
    }
    QStringList expected;
    for (const Channel &channel : m_channels)
        expected << channel.name;
    QCOMPARE(names, expected);
}

// The web engine is loaded for the pages, and the software manager is
// checked (a process started): the window paints before either, and the
// shown window's own check does not come on top of the start's.
void tst_ChannelPages::pagesWaitForTheFirstPaint()
{
    // indexOf gives first occurrences and -1 when a line is absent, so a missing check line also
    // fails the painted < check comparison.
    const int painted = m_output.indexOf("first paint");
    QVERIFY2(painted >= 0, m_output.constData());
    const int firstPage = m_output.indexOf("channel page");
    QVERIFY(firstPage >= 0);
    QVERIFY2(painted < firstPage, m_output.constData());
    const int check = m_output.indexOf("software manager check");
    QVERIFY2(painted < check, m_output.constData());
    QCOMPARE(m_output.count("software manager check"), 1);
}

void tst_ChannelPages::everyPageLoads()
{
    QStringList expected;
    for (const Channel &channel : m_channels)
        expected << (channel.path.isEmpty() ? QStringLiteral("qrc:/startwork/index.html") : m_service.url(channel.path));
    QStringList pages = loadedPages();
    pages.sort();
    expected.sort();
    QCOMPARE(pages, expected);
    // No page may report a failed load either.
    QVERIFY(!m_output.contains("page loaded: false"));
}

void tst_ChannelPages::webChannelsSendTheirCookies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("channelId");
    // Only channels with a service path are web channels; each gets one row, named by its path.
    for (const Channel &channel : m_channels) {
        if (!channel.path.isEmpty())
            QTest::newRow(qPrintable(channel.path)) << channel.path << channel.id;
    }
}

void tst_ChannelPages::webChannelsSendTheirCookies()
{
    QFETCH(QString, path);
    QFETCH(int, channelId);

    QFile log(m_service.logFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    int requests = 0;
    // The service log holds one JSON object per line. Lines that are not JSON give an empty
    // object, which the path test skips.
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        if (request.value(QStringLiteral("path")).toString() != path)
            continue;
        ++requests;
        QMap<QString, QString> cookies;
        // The cookie header is split on semicolon-space, and each pair is split at its first
        // equals sign.
        for (const QString &cookie : request.value(QStringLiteral("cookies")).toString().split(QStringLiteral("; "))) {
            const int equals = cookie.indexOf(QLatin1Char('='));
            cookies.insert(cookie.left(equals), cookie.mid(equals + 1));
        }
        QCOMPARE(cookies.value(QStringLiteral("ORBChannelID")), QString::number(channelId));
        QCOMPARE(cookies.value(QStringLiteral("ORBUserName")), UserName);
    }
    // At least one request must have reached the path, so the cookie checks actually ran.
    QVERIFY(requests > 0);
}

QTEST_GUILESS_MAIN(tst_ChannelPages)
#include "tst_channelpages.moc"
