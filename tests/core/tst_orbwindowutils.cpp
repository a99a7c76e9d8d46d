/*
 * Tests the window and mutex helpers against a separate peer program, which command-line switches
 * tell to open windows with a property, hang, or hold a named mutex. The peer reports each
 * copy-data message it receives as a line holding the tag and the received bytes in hex, so the
 * test can compare the exact bytes sent. initTestCase must set up the shared environment first;
 * failed mutex creations land in that environment's usage records, which failedMutexIsRecorded
 * reads.
 */
#include "CoreTestEnvironment.h"
#include "PeerProcess.h"

#include "core/ORBMutexUtils.h"
#include "core/ORBWindowUtils.h"
#include "platform/LocalCodePage.h"

#include <QtTest>

class tst_ORBWindowUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void findsWindowsByProperty();
    void sendsCopyDataTexts_data();
    void sendsCopyDataTexts();
    void copyDataToAHungWindowGivesZero();
    void mutexExistsWhileHeld();
    void failedMutexIsRecorded();

private:
    // Set up once in initTestCase; its usage records collect what the mutex helper reports on
    // failure.
    CoreTestEnvironment m_environment;
};

void tst_ORBWindowUtils::initTestCase()
{
    QVERIFY(m_environment.setUp());
}

void tst_ORBWindowUtils::findsWindowsByProperty()
{
    // No window has the property before the peer starts, so a leftover window cannot make the
    // later lookups pass.
    QCOMPARE(FindWindowByProp(QStringLiteral("ORB_MAIN_FRAME")), WindowHandle(0));
    PeerProcess peer({QStringLiteral("--windows"), QStringLiteral("2"), QStringLiteral("--property"),
                      QStringLiteral("ORB_MAIN_FRAME")});
    QVERIFY(peer.waitReady());
    // With two matching windows, the single lookup gives the first of the peer's windows and the
    // all-windows lookup gives both, in the peer's order.
    QCOMPARE(FindWindowByProp(QStringLiteral("ORB_MAIN_FRAME")), peer.windows().first());
    QCOMPARE(FindAllWindowsByProp(QStringLiteral("ORB_MAIN_FRAME")), peer.windows());
}

void tst_ORBWindowUtils::sendsCopyDataTexts_data()
{
    QTest::addColumn<quint64>("tag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("localCodePage");
    QTest::addColumn<QByteArray>("bytes");

    const QString knowledge = QStringLiteral("Knowledge:钢筋算量");
    // Expected bytes are the encoded text plus a terminating zero.
    QTest::newRow("UTF-8") << quint64(0) << knowledge << false << knowledge.toUtf8() + '\0';
    QTest::newRow("GBK") << quint64(1004) << knowledge << true << LocalCodePage::fromUnicode(knowledge) + '\0';
    // A null QString still sends one zero byte, so the expected size is 1.
    QTest::newRow("empty text") << quint64(5) << QString() << false << QByteArray(1, '\0');
    // The length 9 takes the eight letters plus the literal's own zero, so the expected bytes
    // include the terminator.
    QTest::newRow("LOGINEDN") << quint64(0) << "LOGINEDN" << true << QByteArray("LOGINEDN", 9);
}

void tst_ORBWindowUtils::sendsCopyDataTexts()
{
    QFETCH(quint64, tag);
    QFETCH(QString, text);
    QFETCH(bool, localCodePage);
    QFETCH(QByteArray, bytes);

    PeerProcess peer({QStringLiteral("--windows"), QStringLiteral("1")});
    QVERIFY(peer.waitReady());
    // On success the result is the tag plus the byte count: "empty text" gives 5 + 1 = 6,
    // "LOGINEDN" gives 0 + 9 = 9.
    QCOMPARE(SendCopyData(peer.windows().first(), tag, text, localCodePage), qint64(tag) + bytes.size());
    // QTRY because the peer reports asynchronously; the hex must match the sent bytes, terminator
    // included.
    QTRY_COMPARE(peer.lines(), QStringList{QStringLiteral("copydata %1 %2").arg(tag).arg(QString::fromLatin1(bytes.toHex()))});
    // A zero handle gives 0.
    QCOMPARE(SendCopyData(0, tag, text, localCodePage), qint64(0));
}

void tst_ORBWindowUtils::copyDataToAHungWindowGivesZero()
{
    PeerProcess peer({QStringLiteral("--windows"), QStringLiteral("1"), QStringLiteral("--hang")});
    QVERIFY(peer.waitReady());
    // A window that never answers gives 0, and so does the same handle once its process is killed.
    QCOMPARE(SendCopyData(peer.windows().first(), 0, QStringLiteral("OpenApp|x"), false), qint64(0));
    peer.kill();
    QCOMPARE(SendCopyData(peer.windows().first(), 0, QStringLiteral("OpenApp|x"), false), qint64(0));
}

void tst_ORBWindowUtils::mutexExistsWhileHeld()
{
    const QString name = QStringLiteral("ORB-{2A81BC55-E64A-4F02-B7FF-AAACB826B74}");
    {
        ORBMutexUtils mutex;
        // mutexExists only looks the name up; it is false until createMutex runs.
        QVERIFY(!ORBMutexUtils::mutexExists(name));
        mutex.createMutex(name);
        QVERIFY(mutex.isHeld());
        QVERIFY(ORBMutexUtils::mutexExists(name));
    }
    // Leaving the scope destroys the ORBMutexUtils, and the name is gone with it.
    QVERIFY(!ORBMutexUtils::mutexExists(name));

    // A mutex held by another process counts too, and it disappears once that process is killed,
    // with no clean exit needed.
    PeerProcess holder({QStringLiteral("--mutex"), name});
    QVERIFY(holder.waitReady());
    QVERIFY(ORBMutexUtils::mutexExists(name));
    holder.kill();
    QVERIFY(!ORBMutexUtils::mutexExists(name));
}

void tst_ORBWindowUtils::failedMutexIsRecorded()
{
    // Longer than any file name may be.
    const QString name = QString(300, QLatin1Char('M'));
    // Only records added after this point are counted, so earlier tests' records don't interfere.
    const int before = m_environment.usageRecords().size();
    ORBMutexUtils mutex;
    mutex.createMutex(name);
    QVERIFY(!mutex.isHeld());
    const QVector<QJsonObject> records = m_environment.usageRecords().mid(before);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().value(QStringLiteral("funcName")).toString(), ORBMutexUtils::CreateFailedRecord);
    QCOMPARE(records.first().value(QStringLiteral("funcData")).toString(), name);
    // The failure reason is recorded as the decimal errno value.
    QCOMPARE(records.first().value(QStringLiteral("remarks")).toString(), QString::number(ENAMETOOLONG));
}

QTEST_GUILESS_MAIN(tst_ORBWindowUtils)
#include "tst_orbwindowutils.moc"
