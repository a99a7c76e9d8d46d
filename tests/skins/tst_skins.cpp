/*
 * Drives the skin catalogue end to end against the local sample service. initTestCase points the
 * workbench service host at that service and publishes a catalogue file. The later slots run in
 * declaration order and share the skin folders and registry values on disk. The two fetching slots
 * run ORBWebSkinThread with its signals wired to an ORBSkins object. The restart slots build fresh
 * ORBSkins objects that read what earlier slots left, so running one slot alone or reordering them
 * changes what it sees.
 */
#include "../core/CoreTestEnvironment.h"
#include "../service/SampleService.h"

#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "platform/RegistrySettings.h"
#include "skins/ORBSkins.h"
#include "skins/ORBWebSkinThread.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

// The skin catalogue against the reference service: skins on disk, the
// online catalogue page by page, new and forced skins, titles and pictures
// the catalogue must not be trusted with, and the current skin across
// restarts (a new catalogue object reads what the last one left).
class tst_Skins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void safeTitles_data();
    void safeTitles();
    void firstRunMergesThreePages();
    void laterRunMarksNewSkins();
    void currentSkinSurvivesARestart();
    void removedSkinFolderFallsBackToTheDefault();
    void forcedSkinBecomesCurrentAtTheNextStart();

private:
    void publish(const QJsonArray &skins);
    QJsonObject entry(const QString &title, bool force = false, const QString &image = QString()) const;
    void makeLocalSkin(const QString &title);
    QStringList titles(const ORBSkins &skins) const;

    CoreTestEnvironment m_environment;
    SampleService m_service;
    QJsonArray m_catalogue;
};

void tst_Skins::initTestCase()
{
    // Every later step writes into the environment's registry and folders, so a failed setup stops
    // the whole run here.
    QVERIFY(m_environment.setUp());
    QVERIFY(m_service.start());
    // Routing the WorkbenchService host to the sample service's base URL is what makes the fetch
    // thread reach the catalogue published below.
    RegistrySettings(ORBRegistryRoots::Services)
        .setValue(ORBServiceHosts::valueName(ORBServiceHosts::WorkbenchService), m_service.baseUrl());

    // 23 skins: three pages. One title would leave the skin folder, one
    // "thumbnail" is an XML file, one skin is forced.
    for (int i = 1; i <= 20; ++i)
        m_catalogue.append(entry(QStringLiteral("皮肤%1").arg(i, 2, 10, QLatin1Char('0'))));
    // The inserts shift later positions: 20 entries become 21, then 22, then 23, and "强制" ends at
    // index 21. As the 22nd entry it matches the serial that firstRunMergesThreePages expects.
    m_catalogue.insert(4, entry(QStringLiteral("../逃逸")));
    m_catalogue.insert(12, entry(QStringLiteral("坏图"), false, QStringLiteral("ServerConfig.xml")));
    m_catalogue.insert(21, entry(QStringLiteral("强制"), true));
    publish(m_catalogue);
}

// Unless an image is given, each entry shares the same picture and package paths; only
// force_update and the title tell entries apart.
QJsonObject tst_Skins::entry(const QString &title, bool force, const QString &image) const
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("image"), image.isEmpty() ? QStringLiteral("skins/青山/thumbnail.png") : image},
            {QStringLiteral("package"), QStringLiteral("skins/青山/skin.zip")},
            {QStringLiteral("force_update"), force},
            {QStringLiteral("created_at"), QStringLiteral("2024-05-20 09:00:00")}};
}

// Truncate makes a shorter catalogue replace a longer one completely, which laterRunMarksNewSkins
// relies on when it restores the original.
void tst_Skins::publish(const QJsonArray &skins)
{
    QFile file(m_service.dataFolder() + QStringLiteral("/skins/skins.json"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(skins).toJson());
}

// The picture is named after the title, so currentSkinSurvivesARestart can expect "皮肤01.png" as
// the stored skin name.
void tst_Skins::makeLocalSkin(const QString &title)
{
    const QString folder = ORBSkins::skinRoot() + title;
    QVERIFY(QDir().mkpath(folder));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(folder + QLatin1Char('/') + title + QStringLiteral(".png")));
}

// Titles come in the catalogue's own order, so the comparisons below check order as well as
// content.
QStringList tst_Skins::titles(const ORBSkins &skins) const
{
    QStringList list;
    for (const ORBSkinInfo *skin : skins.skins())
        list.append(skin->title);
    return list;
}

// Dots inside a name are allowed. The whole names "." and "..", either kind of separator, an empty
// title and a whitespace-only title are all rejected.
void tst_Skins::safeTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << QStringLiteral("青山") << true;
    QTest::newRow("dots inside") << QStringLiteral("a..b") << true;
    QTest::newRow("parent") << QStringLiteral("..") << false;
    QTest::newRow("self") << QStringLiteral(".") << false;
    QTest::newRow("slash") << QStringLiteral("../x") << false;
    QTest::newRow("backslash") << QStringLiteral("..\\x") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blank") << QStringLiteral("  ") << false;
}

void tst_Skins::safeTitles()
{
    QFETCH(QString, title);
    QFETCH(bool, safe);
    QCOMPARE(ORBSkins::isSafeTitle(title), safe);
}

void tst_Skins::firstRunMergesThreePages()
{
    ORBSkins skins;
    // Before any fetch, with nothing on disk, the list holds only the default tile and the "more"
    // tile.
    QCOMPARE(titles(skins), (QStringList{ORBSkins::DefaultTitle, ORBSkins::MoreTitle}));
    QSignalSpy finished(&skins, &ORBSkins::signalFinishGetPageInfo);
    QSignalSpy hasNew(&skins, &ORBSkins::sigHasNewTB);
    QSignalSpy forced(&skins, &ORBSkins::sigFindForceDownSkin);
    ORBWebSkinThread thread(&skins);
    connect(&thread, &ORBWebSkinThread::signalFinishGetPageInfo, &skins, &ORBSkins::slotFinishGetPageInfo);
    connect(&thread, &ORBWebSkinThread::sigHasNewTB, &skins, &ORBSkins::slotHasNewTB);
    // This connects a signal to a signal, so the forced skin reaches the spy without passing
    // through an ORBSkins slot.
    connect(&thread, &ORBWebSkinThread::sigFindForceDownSkin, &skins, &ORBSkins::sigFindForceDownSkin);
    thread.start();
    QVERIFY(finished.wait(60000));
    // sigHasNewTB may arrive after the finish signal, so it is polled rather than checked at once.
    QTRY_COMPARE(hasNew.count(), 1);
    // Joining the thread before reading its counters keeps them from changing under the checks.
    QVERIFY(thread.wait(10000));

    QCOMPARE(thread.total(), 23);
    QCOMPARE(thread.pagesFetched(), 3);
    // On a first run nothing counts as new.
    QCOMPARE(hasNew.at(0).at(0).toBool(), false);
    QCOMPARE(forced.count(), 1);
    auto *forcedSkin = forced.at(0).at(0).value<ORBSkinInfo *>();
    QCOMPARE(forcedSkin->title, QStringLiteral("强制"));
    // The serial is the 1-based catalogue position: index 21 after the three inserts.
    QCOMPARE(forcedSkin->serial, 22);
    QVERIFY(forcedSkin->downloadUrl.endsWith(QStringLiteral("/skin.zip")));
    // 32 characters is the length of an MD5 digest written as hex.
    QCOMPARE(forcedSkin->md5.size(), 32);

    const QStringList list = titles(skins);
    // 1 default + 21 catalogue skins (23 minus the escaping title and the XML thumbnail) + the
    // "more" tile.
    QCOMPARE(list.size(), 1 + 21 + 1);
    QCOMPARE(list.last(), ORBSkins::MoreTitle);
    QVERIFY(list.contains(QStringLiteral("皮肤20")));
    QVERIFY(!list.contains(QStringLiteral("../逃逸")));
    QVERIFY(!list.contains(QStringLiteral("坏图")));
    // Checking the path outside the skin root proves the escaping title created nothing anywhere,
    // not just that it was hidden from the list.
    QVERIFY(!QDir(ORBSkins::skinRoot() + QStringLiteral("../逃逸")).exists());
    QVERIFY(!QDir(ORBSkins::skinRoot() + QStringLiteral("坏图")).exists());
    for (const ORBSkinInfo *skin : skins.skins())
        QVERIFY(!skin->isNew);
}

// The catalogue gains one entry at the end, 24 in all, yet still takes three pages.
void tst_Skins::laterRunMarksNewSkins()
{
    QJsonArray catalogue = m_catalogue;
    catalogue.append(entry(QStringLiteral("新来")));
    publish(catalogue);
    ORBSkins skins;
    // Without any fetch, the 23 tiles from the previous slot's run are already there, so the
    // catalogue is loaded from what the last object stored.
    QCOMPARE(skins.count(), 1 + 21 + 1);
    QSignalSpy hasNew(&skins, &ORBSkins::sigHasNewTB);
    ORBWebSkinThread thread(&skins);
    connect(&thread, &ORBWebSkinThread::sigHasNewTB, &skins, &ORBSkins::slotHasNewTB);
    thread.start();
    QVERIFY(hasNew.wait(60000));
    QVERIFY(thread.wait(10000));
    QCOMPARE(hasNew.at(0).at(0).toBool(), true);
    QCOMPARE(thread.pagesFetched(), 3);
    for (const ORBSkinInfo *skin : skins.skins())
        QVERIFY2(skin->isNew == (skin->title == QStringLiteral("新来")), qPrintable(skin->title));
    // This restores the original catalogue for later slots. A failed check above returns early and
    // skips it.
    publish(m_catalogue);
}

void tst_Skins::currentSkinSurvivesARestart()
{
    makeLocalSkin(QStringLiteral("皮肤01"));
    {
        ORBSkins skins;
        const int index = skins.indexOfTitle(QStringLiteral("皮肤01"));
        // Index 0 is the default tile, so a downloaded skin must sit after it.
        QVERIFY(index > 0);
        ORBSkinInfo *skin = skins.skins().at(index);
        QVERIFY(skin->downloaded);
        QSignalSpy changed(&skins, &ORBSkins::signalCurSkinChanged);
        skins.setCurrentSkin(skin);
        // Setting the same skin a second time must not emit again, so the count stays at 1.
        skins.setCurrentSkin(skin);
        QCOMPARE(changed.count(), 1);
    }
    // The inner block destroyed the first object, so this one starts only from stored state.
    ORBSkins restarted;
    QCOMPARE(restarted.currentSkin()->title, QStringLiteral("皮肤01"));
    // The registry keeps the picture's file name, not the title.
    QCOMPARE(RegistrySettings(ORBRegistryRoots::Skin).value(QStringLiteral("Name")).toString(),
             QStringLiteral("皮肤01.png"));
}

// This relies on the previous slot having made "皮肤01" current; once its folder is gone, startup
// falls back to the default skin and rewrites the stored name to the default's picture.
void tst_Skins::removedSkinFolderFallsBackToTheDefault()
{
    QVERIFY(QDir(ORBSkins::skinRoot() + QStringLiteral("皮肤01")).removeRecursively());
    ORBSkins skins;
    QCOMPARE(skins.currentSkin()->title, ORBSkins::DefaultTitle);
    QCOMPARE(RegistrySettings(ORBRegistryRoots::Skin).value(QStringLiteral("Name")).toString(),
             QFileInfo(skins.currentSkin()->backgroundPath).fileName());
}

// A "forceskin" value with a matching local folder wins at construction, and the value is consumed
// so it applies only once.
void tst_Skins::forcedSkinBecomesCurrentAtTheNextStart()
{
    makeLocalSkin(QStringLiteral("强制"));
    RegistrySettings(ORBRegistryRoots::Skin).setValue(QStringLiteral("forceskin"), QStringLiteral("强制"));
    ORBSkins skins;
    QCOMPARE(skins.currentSkin()->title, QStringLiteral("强制"));
    QVERIFY(!RegistrySettings(ORBRegistryRoots::Skin).contains(QStringLiteral("forceskin")));
}

QTEST_MAIN(tst_Skins)
#include "tst_skins.moc"
