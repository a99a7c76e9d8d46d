/*
 * Checks that operator commands, run through the program's admin entry, change what the already
 * running service answers. One service and one data folder serve the whole class, and QtTest runs
 * the slots in declaration order, so each slot sees the changes of the slots before it. For
 * example, addSkin turns the sample's three skins into four, and initKeepsAnExistingFolder still
 * expects four. The rows of addItems likewise add to the same data one after another.
 */
#include "SampleService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

// The operators' commands change what a running orb-service answers next,
// without a restart.
class tst_ServiceAdmin : public QObject
{
    Q_OBJECT

private slots:
    // A failed start stops the whole run. cleanupTestCase then requires exit code 0 after SIGTERM,
    // so a crash or a hang during shutdown also fails.
    void initTestCase() { QVERIFY(m_service.start()); }
    void cleanupTestCase() { QCOMPARE(m_service.stop(), 0); }
    void publishChannel();
    void publishList();
    void addSkin();
    void addItems_data();
    void addItems();
    void addUser();
    void refusesBadInput_data();
    void refusesBadInput();
    // Must stay after addSkin, because it expects that slot's fourth skin to survive a second
    // init.
    void initKeepsAnExistingFolder();

private:
    QString makeFolder(const QString &name, const QMap<QString, QByteArray> &files);

    SampleService m_service;
};

// Keys may hold subfolders, such as "bin/start", which mkpath creates. Existing files are
// overwritten, and a file that cannot be opened is skipped without notice. The returned path lies
// under the temporary root, so it goes away with the service.
QString tst_ServiceAdmin::makeFolder(const QString &name, const QMap<QString, QByteArray> &files)
{
    const QString folder = m_service.path(name);
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(it.value());
    }
    return folder;
}

void tst_ServiceAdmin::publishChannel()
{
    const QString folder = makeFolder(QStringLiteral("home-1.0.0.4"), {{QStringLiteral("readme.txt"), "1.0.0.4"},
                                                                       {QStringLiteral("bin/start"), "#!/bin/sh\n"}});
    // Owner-only with the execute bit, so the test can see later whether that bit survives packing
    // and unpacking.
    QVERIFY(QFile::setPermissions(folder + QStringLiteral("/bin/start"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString check = QStringLiteral("/api/v1/channel/check_for_upgrade?version=&&tag=2&&c_id=1&&c_version=1.0.0.3");
    QCOMPARE(m_service.getJson(check).value(QStringLiteral("can_update")).toBool(), false);

    // A folder named relative to the working folder, as an operator types it.
    const QString working = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QFileInfo(folder).absolutePath() + QStringLiteral("/..")));
    const int published = m_service.admin({QStringLiteral("publish-channel"), QStringLiteral("--id"), QStringLiteral("1"),
                                           QStringLiteral("--version"), QStringLiteral("1.0.0.4"), QStringLiteral("--from"),
                                           QDir::current().relativeFilePath(folder)});
    // Restored before the QCOMPARE, because a failing QCOMPARE returns early and would leave later
    // slots in the wrong folder.
    QDir::setCurrent(working);
    QCOMPARE(published, 0);

    const QJsonObject offer = m_service.getJson(check);
    QCOMPARE(offer.value(QStringLiteral("can_update")).toBool(), true);
    const QJsonObject channel = offer.value(QStringLiteral("channels")).toArray().first().toObject();
    QCOMPARE(channel.value(QStringLiteral("version")).toString(), QStringLiteral("1.0.0.4"));
    // A new record, numbered above 103, the record id the sample gives channel 3's package.
    QVERIFY(channel.value(QStringLiteral("dbid")).toInt() > 103);
    const QString saved = m_service.path(QStringLiteral("home.zip"));
    // The url in the answer is absolute and names this service, so the client fetches it directly.
    const CurlReply package = m_service.curl().get(channel.value(QStringLiteral("url")).toString());
    QCOMPARE(package.status, 200);
    // The MD5 must be taken over the bytes as served, compared as lower-case hex.
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(package.body, QCryptographicHash::Md5).toHex()),
             channel.value(QStringLiteral("md5")).toString());
    QFile file(saved);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(package.body);
    file.close();
    QProcess unzip;
    // unzip -q unpacks into home-unpacked under the temporary root; -d creates that folder.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), saved, QStringLiteral("-d"), m_service.path(QStringLiteral("home-unpacked"))});
    QVERIFY(unzip.waitForFinished(30000));
    QCOMPARE(unzip.exitCode(), 0);
    // The execute bit given to bin/start must come through the package.
    QVERIFY(QFileInfo(m_service.path(QStringLiteral("home-unpacked/bin/start"))).isExecutable());
}

void tst_ServiceAdmin::publishList()
{
    // A stamp older than any list brings back the current one, whose updated_at is then the
    // client's "up to date" stamp.
    const QJsonObject before = m_service.getJson(QStringLiteral("/api/v1/channel/info?version=&&tag=2&&updated_at=200001010101"));
    const QString stamp = before.value(QStringLiteral("updated_at")).toString();
    // Precondition: with the current stamp, nothing is offered.
    QCOMPARE(m_service.getJson(QStringLiteral("/api/v1/channel/info?version=&&tag=2&&updated_at=") + stamp)
                 .value(QStringLiteral("has_info")).toBool(), false);

    const QString list = m_service.path(QStringLiteral("new-channel.ini"));
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A list with one section naming one channel, written as UTF-8.
    file.write(QStringLiteral("[1]\nid=1\nname=开始工作\ntype=0\nfileName=ORBHomePage.dll\npath=Channels/ORBHomePage\n").toUtf8());
    file.close();
    QCOMPARE(m_service.admin({QStringLiteral("publish-list"), QStringLiteral("--from"), list}), 0);

    const QJsonObject after = m_service.getJson(QStringLiteral("/api/v1/channel/info?version=&&tag=2&&updated_at=") + stamp);
    QCOMPARE(after.value(QStringLiteral("has_info")).toBool(), true);
    // A string comparison is enough here, because stamps are twelve-digit strings with the most
    // significant part first.
    QVERIFY(after.value(QStringLiteral("updated_at")).toString() > stamp);
    // Each publish adds exactly one record, so dbid goes up by one.
    QCOMPARE(after.value(QStringLiteral("dbid")).toInt(), before.value(QStringLiteral("dbid")).toInt() + 1);
    const CurlReply ini = m_service.curl().get(after.value(QStringLiteral("url")).toString());
    // The served file must be the new list alone: it has the given entry and lacks a channel name
    // that the new list does not contain.
    QVERIFY(ini.body.contains("fileName=ORBHomePage.dll") && !ini.body.contains("在线服务"));
    // The md5 in the answer must match the list bytes as served.
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(ini.body, QCryptographicHash::Md5).toHex()),
             after.value(QStringLiteral("md5")).toString());
}

void tst_ServiceAdmin::addSkin()
{
    // The background picture is named after the title; the thumbnail has a fixed name.
    const QString folder = makeFolder(QStringLiteral("skin"), {{QStringLiteral("秋叶.png"), "background"},
                                                               {QStringLiteral("thumbnail.png"), "thumbnail"}});
    // --force is what makes force_update true below.
    QCOMPARE(m_service.admin({QStringLiteral("add-skin"), QStringLiteral("--title"), QStringLiteral("秋叶"),
                              QStringLiteral("--from"), folder, QStringLiteral("--force")}), 0);
    // The sample's three skins plus this one.
    QCOMPARE(m_service.getJson(QStringLiteral("/api/v1/skin/4/info")).value(QStringLiteral("count")).toInt(), 4);
    // Page 1 of size 1 holds the newest skin, which must be the one just added.
    const QJsonObject first = m_service.getJson(QStringLiteral("/api/v1/skin/4?page=1&per_page=1"))
                                  .value(QStringLiteral("skins")).toArray().first().toObject();
    QCOMPARE(first.value(QStringLiteral("title")).toString(), QStringLiteral("秋叶"));
    QCOMPARE(first.value(QStringLiteral("force_update")).toBool(), true);
    // The thumbnail url serves the file's bytes unchanged.
    QCOMPARE(m_service.curl().get(first.value(QStringLiteral("image_url")).toString()).body, QByteArray("thumbnail"));
    QCOMPARE(m_service.curl().get(first.value(QStringLiteral("download_url")).toString()).status, 200);
}

void tst_ServiceAdmin::addItems_data()
{
    // If soapMethod is empty, path is fetched with GET; otherwise a SOAP request for that method
    // is posted to path.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("soapMethod");  // non-empty: path is the client web service

    // A nationwide push message. The SOAP query in addItems asks for area 11 with MaxID 1, so a
    // newer national message must show up in the answer.
    QTest::newRow("push") << QStringList{QStringLiteral("add-push"), QStringLiteral("--title"), QStringLiteral("全国推送测试"),
                                         QStringLiteral("--content"), QStringLiteral("内容")}
                          << "/DERorIdiduva/ClientService.asmx" << QStringLiteral("<MessageTitle>全国推送测试</MessageTitle>").toUtf8()
                          << QByteArray("MS_IF_GetDataInfoVersion");
    QTest::newRow("Q&A") << QStringList{QStringLiteral("add-qa"), QStringLiteral("--title"), QStringLiteral("新的问答"),
                                        QStringLiteral("--description"), QStringLiteral("说明")}
                         << "/DERorIdiduva/ClientService.asmx" << QStringLiteral("<Title>新的问答</Title>").toUtf8()
                         << QByteArray("AQ_IF_GetDataInfo");
    // Added under org 44 and expected in the answer for code 4403, so a lookup by a four-digit
    // code must also return this class of org 44.
    QTest::newRow("training class") << QStringList{QStringLiteral("add-training"), QStringLiteral("--name"), QStringLiteral("预算员速成班"),
                                                   QStringLiteral("--soft"), QStringLiteral("计价软件"), QStringLiteral("--begin"),
                                                   QStringLiteral("2030-01-05"), QStringLiteral("--org"), QStringLiteral("44")}
                                    << "/TrainInfo/GetPXClass.asp?org=4403" << QStringLiteral("<ClassName>预算员速成班</ClassName>").toUtf8()
                                    << QByteArray();
    // The notice is for user 20002 and is asked for by that id.
    QTest::newRow("training notice") << QStringList{QStringLiteral("add-notice"), QStringLiteral("--title"), QStringLiteral("新课上线"),
                                                    QStringLiteral("--user"), QStringLiteral("20002")}
                                     << "/pxinfos/new_by_user?id=20002" << QStringLiteral("<title>新课上线</title>").toUtf8() << QByteArray();
    QTest::newRow("survey") << QStringList{QStringLiteral("add-survey"), QStringLiteral("--title"), QStringLiteral("新功能调查"),
                                           QStringLiteral("--user"), QStringLiteral("zhao")}
                            << "/survey.do?name=zhao" << QStringLiteral("\"title\":\"新功能调查\"").toUtf8() << QByteArray();
    // The title contains a space, which must reach the JSON whole. BeginTime is earlier than any
    // new message, so the added message must appear.
    QTest::newRow("system message") << QStringList{QStringLiteral("add-message"), QStringLiteral("--user"), QStringLiteral("demo"),
                                                   QStringLiteral("--title"), QStringLiteral("版本找回 图形算量")}
                                    << "/u/u/sys_msg?UserName=demo&BeginTime=2025-01-01%2000:00:00"
                                    << QStringLiteral("\"Title\":\"版本找回 图形算量\"").toUtf8() << QByteArray();
}

void tst_ServiceAdmin::addItems()
{
    QFETCH(QStringList, command);
    QFETCH(QString, path);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, soapMethod);

    // The same request is sent before and after the command, so the only difference is the
    // command's effect.
    const auto ask = [&] {
        if (soapMethod.isEmpty())
            return m_service.get(path).body;
        // The Q&A method takes an empty user name; the push method takes an escaped message
        // request for area 11.
        const QByteArray params = soapMethod == "AQ_IF_GetDataInfo"
            ? QByteArray("<Request><UserName/></Request>")
            : QByteArray("<Request>&lt;MS_IO_GetMessageVersionListRequest&gt;&lt;resultList&gt;&lt;MS_IO_GetMessageVersionRequest&gt;"
                         "&lt;MaxID&gt;1&lt;/MaxID&gt;&lt;AllMaxID&gt;1&lt;/AllMaxID&gt;&lt;AreaID&gt;11&lt;/AreaID&gt;"
                         "&lt;/MS_IO_GetMessageVersionRequest&gt;&lt;/resultList&gt;&lt;/MS_IO_GetMessageVersionListRequest&gt;</Request>");
        // The GJUserName and GJPassWord pair is the caller check the service applies; in the
        // endpoint tests, a changed password makes the service answer with a fault.
        const QByteArray envelope = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                    "<soap:Body><" + soapMethod + " xmlns=\"http://tempuri.org/\">" + params
            + "<GJUserName>800</GJUserName><GJPassWord>286</GJPassWord></" + soapMethod + "></soap:Body></soap:Envelope>";
        return m_service.post(path, envelope, "text/xml; charset=utf-8").body;
    };
    // The rows share one service, so each expected text must be new to the data, or this
    // precondition fails.
    QVERIFY(!ask().contains(expected));
    QCOMPARE(m_service.admin(command), 0);
    const QByteArray answer = ask();
    // QVERIFY2 prints the whole answer when the text is missing.
    QVERIFY2(answer.contains(expected), answer.constData());
}

void tst_ServiceAdmin::addUser()
{
    const QByteArray login("{\"username\":\"liu\",\"password\":\"new secret\"}");
    // Before the command the name is unknown, so login fails with 401.
    QCOMPARE(m_service.post(QStringLiteral("/api/account/v1/login"), login, "application/json").status, 401);
    // The password is read from standard input as one line, ended by the newline.
    QCOMPARE(m_service.admin({QStringLiteral("add-user"), QStringLiteral("--name"), QStringLiteral("liu"),
                              QStringLiteral("--real-name"), QStringLiteral("刘工")},
                             "new secret\n"),
             0);
    const CurlReply reply = m_service.post(QStringLiteral("/api/account/v1/login"), login, "application/json");
    QCOMPARE(reply.status, 200);
    // The real name given to the command comes back in the login answer.
    QCOMPARE(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("user")).toObject()
                 .value(QStringLiteral("RealityName")).toString(), QStringLiteral("刘工"));
}

void tst_ServiceAdmin::refusesBadInput_data()
{
    QTest::addColumn<QStringList>("command");
    // Each row must make admin exit nonzero.
    QTest::newRow("unknown command") << QStringList{QStringLiteral("drop-everything")};
    // A version with two parts instead of four.
    QTest::newRow("bad version") << QStringList{QStringLiteral("publish-channel"), QStringLiteral("--id"), QStringLiteral("1"),
                                                QStringLiteral("--version"), QStringLiteral("1.0"), QStringLiteral("--from"), QStringLiteral("/tmp")};
    // ".." as a name would point outside the channels folder.
    QTest::newRow("channel name climbing out") << QStringList{QStringLiteral("publish-channel"), QStringLiteral("--id"), QStringLiteral("77"),
                                                              QStringLiteral("--version"), QStringLiteral("1.0.0.0"), QStringLiteral("--name"),
                                                              QStringLiteral(".."), QStringLiteral("--from"), QStringLiteral("/tmp")};
    // The source folder does not exist, so it holds no pictures.
    QTest::newRow("skin without pictures") << QStringList{QStringLiteral("add-skin"), QStringLiteral("--title"), QStringLiteral("空"),
                                                          QStringLiteral("--from"), QStringLiteral("/nonexistent")};
    // No stdin input is given, so no password can be read.
    QTest::newRow("user without password") << QStringList{QStringLiteral("add-user"), QStringLiteral("--name"), QStringLiteral("x")};
}

void tst_ServiceAdmin::refusesBadInput()
{
    QFETCH(QStringList, command);
    // A snapshot of a served file: a refused command must leave it byte for byte the same.
    const QByteArray channels = m_service.get(QStringLiteral("/workbench/channels.json")).body;
    QVERIFY(m_service.admin(command) != 0);
    QCOMPARE(m_service.get(QStringLiteral("/workbench/channels.json")).body, channels);
}

void tst_ServiceAdmin::initKeepsAnExistingFolder()
{
    QProcess init;
    // No --demo-password this time: init is run on the existing data folder.
    init.start(ServiceProcess::program(), {QStringLiteral("init"), m_service.dataFolder()});
    QVERIFY(init.waitForFinished(30000));
    // Exit code 1 means init refused a folder that already exists.
    QCOMPARE(init.exitCode(), 1);
    // Four skins, the sample's three plus the one addSkin added, so the folder was not reset.
    QCOMPARE(m_service.getJson(QStringLiteral("/api/v1/skin/4/info")).value(QStringLiteral("count")).toInt(), 4);
}

// A QCoreApplication is required, because program() uses applicationDirPath().
QTEST_GUILESS_MAIN(tst_ServiceAdmin)
#include "tst_serviceadmin.moc"
