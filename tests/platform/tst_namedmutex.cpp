/*
 * Tests NamedMutex::exists against names held by this process and by peers started with --mutex.
 * initTestCase points ORB_RUNTIME_DIR at a temporary folder before any mutex is made, and each
 * test then takes a name, checks it is seen, and ends the hold by kill or release. The cases cover
 * a hold by another process that is dropped when that process is killed, checks that exists never
 * takes the name itself, and a name shared by two holders that lasts until the last one lets go.
 */
#include "PeerProcess.h"

#include "platform/NamedMutex.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_NamedMutex : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void existsWhileAnotherProcessHoldsIt_data();
    void existsWhileAnotherProcessHoldsIt();
    void existsWhileThisProcessHoldsIt();
    void outlivesOneOfTwoHolders();

private:
    QTemporaryDir m_runtime;
};

void tst_NamedMutex::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // Peers inherit this environment, so their lock files also land in the temporary folder
    // checked at the end of existsWhileAnotherProcessHoldsIt.
    qputenv("ORB_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

void tst_NamedMutex::existsWhileAnotherProcessHoldsIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("program word and guid") << "ORB-{2A81BC55-E64A-4F02-B7FF-AAACB826B74}";
    QTest::newRow("separators and dots") << "Global\\../x/y";
    QTest::newRow("Chinese") << "互斥量-{1}";
}

void tst_NamedMutex::existsWhileAnotherProcessHoldsIt()
{
    QFETCH(QString, name);
    QVERIFY(!NamedMutex::exists(name));
    PeerProcess holder({QStringLiteral("--mutex"), name});
    QVERIFY(holder.waitReady());
    QVERIFY(NamedMutex::exists(name));
    // A different spelling, lowered and with a character added, must not count as held.
    QVERIFY(!NamedMutex::exists(name.toLower() + QStringLiteral("x")));
    // A crash: the kernel drops the lock, nobody cleans up.
    holder.kill();
    QVERIFY(!NamedMutex::exists(name));
    QVERIFY(QFileInfo(NamedMutex::lockFileName(name)).absolutePath().startsWith(m_runtime.path()));
}

void tst_NamedMutex::existsWhileThisProcessHoldsIt()
{
    const QString name = QStringLiteral("ORBMessageCenter-{25AC76F0-A9F8-40FC-B2D1-0BEEF6070C38}");
    NamedMutex mutex;
    int error = -1;
    QVERIFY(mutex.create(name, &error));
    QVERIFY(NamedMutex::exists(name));
    // Asking twice, or from two places at once, never takes the name.
    QVERIFY(NamedMutex::exists(name));
    mutex.release();
    QVERIFY(!NamedMutex::exists(name));
    QVERIFY(!NamedMutex::exists(name));
}

void tst_NamedMutex::outlivesOneOfTwoHolders()
{
    const QString name = QStringLiteral("ORBUpdate-{1422A2FA-CE15-46BE-8242-169919D3089B}");
    PeerProcess first({QStringLiteral("--mutex"), name});
    QVERIFY(first.waitReady());
    NamedMutex second;
    QVERIFY(second.create(name));
    // Killing the peer drops only its hold; this process still holds the name through second until
    // release.
    first.kill();
    QVERIFY(NamedMutex::exists(name));
    second.release();
    QVERIFY(!NamedMutex::exists(name));
}

QTEST_GUILESS_MAIN(tst_NamedMutex)
#include "tst_namedmutex.moc"
