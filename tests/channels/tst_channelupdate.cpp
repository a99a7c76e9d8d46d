/*
 * Checks the query strings ORBChannelUpdate sends to the fixture's service for channel info and
 * for upgrades, and how it reports a service that cannot be reached. init sets edition tag 2 and
 * writes a program file with no version record, which the queries carry as tag=2 and
 * version=0.0.0.0.
 */
#include "ChannelFixture.h"

#include "channels/ORBChannelConfig.h"
#include "channels/ORBChannelUpdate.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QSignalSpy>
#include <QtTest>

class tst_ChannelUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void requestTexts_data();
    void requestTexts();
    void noAnswerEndsTheCheck();

private:
    // Returns the query of the one logged request for path, or an empty string when there are none
    // or several. QTRY_COMPARE therefore keeps polling until exactly one has arrived.
    QString queryOf(const QString &path) const;

    std::unique_ptr<ChannelFixture> m_fixture;
};

void tst_ChannelUpdate::initTestCase()
{
    m_fixture = std::make_unique<ChannelFixture>();
    QVERIFY(m_fixture->setUp());
}

void tst_ChannelUpdate::init()
{
    QVERIFY(m_fixture->reset());
    // Read back by the update as tag=2 in both queries.
    RegistrySettings(ORBRegistryRoots::Root).setValue(ORBRegistryRoots::EditionTagValue, 2);
    // A program without a version record.
    QVERIFY(ChannelFixture::writeFile(m_fixture->applicationFolder() + QStringLiteral("/ORB"), "no record"));
}

QString tst_ChannelUpdate::queryOf(const QString &path) const
{
    const auto requests = m_fixture->service().requestsFor(path);
    return requests.size() == 1 ? requests.first().value(QStringLiteral("query")).toString() : QString();
}

void tst_ChannelUpdate::requestTexts_data()
{
    QTest::addColumn<QByteArray>("channelInfo");
    QTest::addColumn<QString>("updatedAt");
    // Without a readable updateAt stamp, the info query sends 200001010101.
    QTest::newRow("no channelinfo.ini") << QByteArray() << QStringLiteral("200001010101");
    QTest::newRow("channelinfo.ini without the stamp") << QByteArray("[config]\n") << QStringLiteral("200001010101");
    QTest::newRow("stamp of the list in use") << QByteArray("[config]\nupdateAt=202401020304\n")
                                              << QStringLiteral("202401020304");
}

void tst_ChannelUpdate::requestTexts()
{
    QFETCH(QByteArray, channelInfo);
    QFETCH(QString, updatedAt);
    // Only the first row has a null QByteArray. "[config]\n" is not null, so that row writes a
    // file with no stamp.
    if (!channelInfo.isNull())
        QVERIFY(ChannelFixture::writeFile(m_fixture->applicationFolder() + QStringLiteral("/channelinfo.ini"), channelInfo));
    // Group names only order the channels; type 3 (a web link) is never asked about.
    QVERIFY(m_fixture->writeChannelList("[a]\nid=1\ntype=0\nfileName=ORBHomePage.dll\npath=Channels/ORBHomePage\n"
                                        "[b]\nid=2\ntype=2\nfileName=Pakmon\npath=Channels/Pakmon\n"
                                        "[c]\nid=4\ntype=3\nfileName=News.exe\npath=Channels/News\n"
                                        "[d]\nid=5\ntype=2\nfileName=Dorvel.tar.exe\npath=Channels/Dorvel\n"));
    QVERIFY(ORBChannelConfig::setInstalledVersion(QStringLiteral("ORBHomePage"), QStringLiteral("1.0.0.1")));
    // Pakmon gets no recorded version, so it is sent as 0.0.0.0.
    QVERIFY(ORBChannelConfig::setInstalledVersion(QStringLiteral("Dorvel"), QStringLiteral("2.1.0.0")));

    ORBChannelUpdate update(m_fixture->applicationFolder(), m_fixture->userDataFolder());
    update.startCheckSlot();

    QTRY_COMPARE(queryOf(QStringLiteral("/api/v1/channel/info")),
             QStringLiteral("version=0.0.0.0&&tag=2&&updated_at=") + updatedAt);
    QTRY_COMPARE(queryOf(QStringLiteral("/api/v1/channel/check_for_upgrade")),
             QStringLiteral("version=0.0.0.0&&tag=2&&c_id=1,2,5&&c_version=1.0.0.1,0.0.0.0,2.1.0.0"));
}

void tst_ChannelUpdate::noAnswerEndsTheCheck()
{
    QVERIFY(m_fixture->writeChannelList("[a]\nid=1\ntype=0\nfileName=ORBHomePage.dll\npath=Channels/ORBHomePage\n"));
    ORBChannelUpdate update(m_fixture->applicationFolder(), m_fixture->userDataFolder());
    QSignalSpy over(&update, &ORBChannelUpdate::checkUpdateOver);
    QSignalSpy failed(&update, &ORBChannelUpdate::netWorkError);
    // Points the service at port 1 on the loopback address, where the request is expected to fail.
    RegistrySettings(ORBRegistryRoots::Services)
        .setValue(QStringLiteral("WorkbenchService"), QStringLiteral("http://127.0.0.1:1"));

    update.startCheckSlot();

    // The counts are read right after startCheckSlot returns, with no waiting. The failure is
    // reported as netWorkError within the call, and checkUpdateOver is not emitted.
    QCOMPARE(over.count(), 0);
    QCOMPARE(failed.count(), 1);
    // Restores the fixture's own service address for the tests that follow.
    RegistrySettings(ORBRegistryRoots::Services)
        .setValue(QStringLiteral("WorkbenchService"), m_fixture->service().service().baseUrl());
}

QTEST_GUILESS_MAIN(tst_ChannelUpdate)
#include "tst_channelupdate.moc"
