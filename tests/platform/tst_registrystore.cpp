/*
 * Tests RegistryStore, a per-hive database file, and RegistryWatcher polling it. init creates a
 * new folder and store for each test; cleanup closes the store and keeps the folder if the test
 * failed. Cross-process tests start the registry_writer helper with ORB_REGISTRY_DIR set to that
 * folder and expect it to reach the same CurrentUser file as m_store. Checks cover: names that
 * ignore case but keep their first spelling, odd names and values that round-trip through the
 * file, subtree deletion that spares siblings with the same prefix, all-or-nothing batches,
 * private file modes, damaged files left untouched, watcher scope, and values that survive
 * concurrent or killed writers.
 */
#include "platform/RegistryStore.h"
#include "platform/RegistryWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
const QString kKey = QStringLiteral("Software\\Kelmar\\ORB");
}

class tst_RegistryStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namesIgnoreCaseAndKeepSpelling();
    void oddNamesRoundTrip_data();
    void oddNamesRoundTrip();
    void deleteTreeRemovesEverythingBelow();
    void batchIsAllOrNothing();
    void filesArePrivate();
    void damagedFileIsLeftAlone();
    void watcherSeesWhatItWatches_data();
    void watcherSeesWhatItWatches();
    void otherProcessWritesAreSeen();
    void concurrentWritersLoseNothing();
    void killedWriterKeepsCommittedValues();

private:
    // The CurrentUser hive file inside this test's folder, under the name RegistryStore::fileName
    // gives.
    QString databaseFile() const { return m_dir->filePath(RegistryStore::fileName(RegistryHive::CurrentUser)); }
    QProcess *startWriter(const QStringList &arguments);

    // Members are destroyed in reverse order, so m_store closes before m_dir removes the folder.
    // The old folder goes when init replaces m_dir, and only if cleanup left auto-remove on.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RegistryStore> m_store;
};

void tst_RegistryStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<RegistryStore>(databaseFile());
    QVERIFY2(m_store->isValid(), qPrintable(m_store->errorString()));
}

void tst_RegistryStore::cleanup()
{
    m_store.reset();
    m_dir->setAutoRemove(!QTest::currentTestFailed());
}

QProcess *tst_RegistryStore::startWriter(const QStringList &arguments)
{
    // Parented to the test object, so the QProcess lives until the test object is destroyed, not
    // just until the test ends.
    auto *process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORB_REGISTRY_DIR"), m_dir->path());
    process->setProcessEnvironment(environment);
    // The writer's stderr goes straight to the test's stderr, while its stdout stays readable;
    // killedWriterKeepsCommittedValues reads committed indices from it.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/registry_writer"), arguments);
    return process;
}

void tst_RegistryStore::namesIgnoreCaseAndKeepSpelling()
{
    QVERIFY(m_store->setValue(QStringLiteral("Software\\Kelmar"), QStringLiteral("Path"),
                              RegistryValue::fromString(QStringLiteral("/opt"))));
    // The same key and value in other case: the value is overwritten, while the names keep the
    // spelling of the first write, as the following checks show.
    QVERIFY(m_store->setValue(QStringLiteral("SOFTWARE\\kelmar"), QStringLiteral("PATH"),
                              RegistryValue::fromString(QStringLiteral("/usr"))));

    QCOMPARE(m_store->value(QStringLiteral("software\\KELMAR"), QStringLiteral("path"))->toString(),
             QStringLiteral("/usr"));
    QCOMPARE(m_store->subKeys(QString()), QStringList{QStringLiteral("Software")});
    QCOMPARE(m_store->subKeys(QStringLiteral("SoftWare")), QStringList{QStringLiteral("Kelmar")});
    const auto values = m_store->values(QStringLiteral("Software\\Kelmar"));
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.first().name, QStringLiteral("Path"));
    // Leading, trailing and doubled backslashes are tolerated in a key path.
    QVERIFY(m_store->keyExists(QStringLiteral("\\software\\\\kelmar\\")));
}

void tst_RegistryStore::oddNamesRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<RegistryValue>("value");

    QTest::newRow("quotes and backslash") << kKey << QStringLiteral("a \"quoted\" \\ name")
                                          << RegistryValue::fromString(QStringLiteral("it's \"x\" \\ y"));
    QTest::newRow("Chinese") << QStringLiteral("Software\\Kelmar\\频道") << QStringLiteral("开始工作")
                             << RegistryValue::fromString(QStringLiteral("广联达"));
    // The name is stored and read back as literal text.
    QTest::newRow("SQL-like") << kKey << QStringLiteral("x'); DROP TABLE vals; --")
                              << RegistryValue::fromDWord(7);
    // An empty name addresses the key's default value.
    QTest::newRow("default value") << kKey << QString() << RegistryValue::fromQWord(0x1122334455667788ull);
    QTest::newRow("multi-string") << kKey << QStringLiteral("list")
                                  << RegistryValue::fromMultiString({QStringLiteral("a"), QStringLiteral("二")});
    QTest::newRow("binary with zeros") << kKey << QStringLiteral("bin")
                                       << RegistryValue::fromBinary(QByteArray("\0\1\0\xff", 4));
    QTest::newRow("empty binary") << kKey << QStringLiteral("nothing") << RegistryValue::fromBinary({});
}

void tst_RegistryStore::oddNamesRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(RegistryValue, value);

    QVERIFY(m_store->setValue(key, name, value));
    QCOMPARE(m_store->value(key, name), std::optional<RegistryValue>(value));

    // A second store reads from the file, not from the first one's cache.
    RegistryStore fresh(databaseFile());
    QCOMPARE(fresh.value(key, name), std::optional<RegistryValue>(value));
    // The stored name comes back with its exact spelling.
    QCOMPARE(fresh.values(key).first().name, name);
}

void tst_RegistryStore::deleteTreeRemovesEverythingBelow()
{
    const RegistryValue one = RegistryValue::fromDWord(1);
    QVERIFY(m_store->setValue(QStringLiteral("A\\B"), QStringLiteral("v"), one));
    QVERIFY(m_store->setValue(QStringLiteral("A\\B\\C"), QStringLiteral("v"), one));
    // Siblings that share the prefix text must survive.
    QVERIFY(m_store->setValue(QStringLiteral("A\\BB"), QStringLiteral("v"), one));
    // "B]" also shares the "B" prefix and must survive as well.
    QVERIFY(m_store->setValue(QStringLiteral("A\\B]"), QStringLiteral("v"), one));

    QVERIFY(m_store->deleteTree(QStringLiteral("a\\b")));
    QVERIFY(!m_store->keyExists(QStringLiteral("A\\B")));
    QVERIFY(!m_store->keyExists(QStringLiteral("A\\B\\C")));
    QVERIFY(!m_store->value(QStringLiteral("A\\B\\C"), QStringLiteral("v")));
    QCOMPARE(m_store->subKeys(QStringLiteral("A")), (QStringList{QStringLiteral("B]"), QStringLiteral("BB")}));
    QVERIFY(m_store->value(QStringLiteral("A\\BB"), QStringLiteral("v")));

    // Deleting the empty path, the whole hive, is refused and nothing is removed.
    QVERIFY(!m_store->deleteTree(QString()));
    QVERIFY(m_store->keyExists(QStringLiteral("A")));
}

void tst_RegistryStore::batchIsAllOrNothing()
{
    RegistryBatch batch;
    batch.setValue(kKey, QStringLiteral("first"), RegistryValue::fromDWord(1));
    batch.deleteTree(QString()); // refused, so nothing of the batch may land
    // The batch fails as a whole: an error is set and the earlier setValue in it did not land.
    QVERIFY(!m_store->apply(batch));
    QVERIFY(!m_store->errorString().isEmpty());
    QVERIFY(!m_store->keyExists(kKey));
    QVERIFY(!m_store->value(kKey, QStringLiteral("first")));
}

void tst_RegistryStore::filesArePrivate()
{
    QVERIFY(m_store->setValue(kKey, QStringLiteral("v"), RegistryValue::fromDWord(1)));
    const QDir dir(m_dir->path());
    for (const QString &name : dir.entryList(QDir::Files)) {
        // Every file in the folder must lack all group and other permission bits (mode & 077 ==
        // 0).
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(name)).constData(), &st), 0);
        QVERIFY2((st.st_mode & 077) == 0, qPrintable(name));
    }

    // A new folder for the hives is created private as well.
    const QString nested = m_dir->filePath(QStringLiteral("deeper/registry"));
    // The nested folder does not exist yet; opening the store creates it with mode 0700.
    RegistryStore store(nested + QStringLiteral("/HKEY_LOCAL_MACHINE.db"));
    QVERIFY(store.isValid());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(nested).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
}

void tst_RegistryStore::damagedFileIsLeftAlone()
{
    m_store.reset();
    const QString damaged = m_dir->filePath(QStringLiteral("damaged.db"));
    // 30 bytes repeated 200 times, 6000 bytes in all.
    const QByteArray garbage = QByteArray("this is not a database at all ").repeated(200);
    {
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }

    RegistryStore store(damaged);
    QVERIFY(!store.isValid());
    QVERIFY(!store.errorString().isEmpty());
    QVERIFY(!store.value(kKey, QStringLiteral("v")));
    QVERIFY(store.subKeys(QString()).isEmpty());
    // A damaged store answers reads with nothing and refuses writes, and the file below stays byte
    // for byte as it was.
    QVERIFY(!store.setValue(kKey, QStringLiteral("v"), RegistryValue::fromDWord(1)));

    QFile file(damaged);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);
}

void tst_RegistryStore::watcherSeesWhatItWatches_data()
{
    QTest::addColumn<QString>("watched");
    QTest::addColumn<bool>("subtree");
    QTest::addColumn<QString>("writtenKey");
    QTest::addColumn<bool>("deleteInstead");
    QTest::addColumn<bool>("expected");

    const QString a = QStringLiteral("Watch\\A");
    const QString below = QStringLiteral("Watch\\A\\B\\C");
    const QString sibling = QStringLiteral("Watch\\AB");
    // In these rows, other spelling of the watched key still matches. A deep write is seen only
    // with subtree on, and "Watch\AB" is never inside "Watch\A". A new direct sub-key is seen even
    // without subtree, and deleting an ancestor is seen by a watcher on a key below it.
    QTest::newRow("own value") << a << false << a << false << true;
    QTest::newRow("own value, other spelling") << QStringLiteral("WATCH\\a") << false << a << false << true;
    QTest::newRow("deep value, key only") << a << false << below << false << false;
    QTest::newRow("deep value, subtree") << a << true << below << false << true;
    QTest::newRow("sibling with shared prefix") << a << true << sibling << false << false;
    QTest::newRow("new direct sub-key") << a << false << QStringLiteral("Watch\\A\\New") << false << true;
    QTest::newRow("ancestor deleted") << below << false << QStringLiteral("Watch") << true << true;
}

void tst_RegistryStore::watcherSeesWhatItWatches()
{
    QFETCH(QString, watched);
    QFETCH(bool, subtree);
    QFETCH(QString, writtenKey);
    QFETCH(bool, deleteInstead);
    QFETCH(bool, expected);

    const RegistryValue one = RegistryValue::fromDWord(1);
    // Seeded before the watcher exists, so the watched keys are present and the seed itself is
    // never reported.
    QVERIFY(m_store->setValue(QStringLiteral("Watch\\A\\B\\C"), QStringLiteral("seed"), one));

    RegistryWatcher watcher(*m_store, watched, subtree);
    // A short interval keeps the waits below short.
    watcher.setInterval(10);
    QSignalSpy spy(&watcher, &RegistryWatcher::changed);
    QVERIFY(deleteInstead ? m_store->deleteTree(writtenKey) : m_store->setValue(writtenKey, QStringLiteral("v"), one));

    if (expected) {
        QVERIFY(spy.wait(2000));
    } else {
        // Something the watcher must see, written after the one it must not,
        // bounds the wait without sleeping.
        RegistryWatcher all(*m_store, QString(), true);
        all.setInterval(10);
        QSignalSpy allSpy(&all, &RegistryWatcher::changed);
        QVERIFY(m_store->setValue(QStringLiteral("Elsewhere"), QStringLiteral("v"), one));
        QVERIFY(allSpy.wait(2000));
        // Lets any pending changed signal from the first watcher be delivered before its count is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
    }
}

void tst_RegistryStore::otherProcessWritesAreSeen()
{
    QVERIFY(m_store->setValue(kKey, QStringLiteral("Shared"), RegistryValue::fromString(QStringLiteral("old"))));
    QCOMPARE(m_store->value(kKey, QStringLiteral("Shared"))->toString(), QStringLiteral("old")); // now cached

    RegistryWatcher watcher(*m_store, QStringLiteral("Software"), true);
    watcher.setInterval(10);
    QSignalSpy spy(&watcher, &RegistryWatcher::changed);

    // The writer sets "shared", in other case, to "新"; the next read must return that instead of
    // the cached "old", and the subtree watcher on Software must fire.
    QProcess *writer = startWriter({QStringLiteral("set"), kKey, QStringLiteral("shared"), QStringLiteral("新")});
    QVERIFY(writer->waitForFinished(10000));
    QCOMPARE(writer->exitCode(), 0);

    QCOMPARE(m_store->value(kKey, QStringLiteral("Shared"))->toString(), QStringLiteral("新"));
    QVERIFY(spy.wait(2000));
}

void tst_RegistryStore::concurrentWritersLoseNothing()
{
    // Each writer stores names a0…a299 or b0…b299 with its index as a DWord, 600 values in all
    // when neither writer loses any.
    constexpr int kCount = 300;
    QProcess *first = startWriter({QStringLiteral("burst"), kKey, QStringLiteral("a"), QString::number(kCount)});
    QProcess *second = startWriter({QStringLiteral("burst"), kKey, QStringLiteral("b"), QString::number(kCount)});
    QVERIFY(first->waitForFinished(60000));
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(second->exitCode(), 0);

    const auto values = m_store->values(kKey);
    QCOMPARE(values.size(), 2 * kCount);
    for (int i = 0; i < kCount; ++i) {
        QCOMPARE(m_store->value(kKey, QStringLiteral("a%1").arg(i))->toDWord(), quint32(i));
        QCOMPARE(m_store->value(kKey, QStringLiteral("b%1").arg(i))->toDWord(), quint32(i));
    }
}

void tst_RegistryStore::killedWriterKeepsCommittedValues()
{
    // A million values keep the writer busy until it is killed. It prints each committed index on
    // its own line, and the loop reads until index 200 or later has been reported.
    QProcess *writer = startWriter({QStringLiteral("burst"), kKey, QStringLiteral("v"), QStringLiteral("1000000")});
    int lastCommitted = -1;
    while (lastCommitted < 200) {
        QVERIFY(writer->waitForReadyRead(10000));
        while (writer->canReadLine())
            lastCommitted = writer->readLine().trimmed().toInt();
    }
    writer->kill(); // SIGKILL, in the middle of the burst
    QVERIFY(writer->waitForFinished(10000));

    RegistryStore reopened(databaseFile());
    QVERIFY(reopened.isValid());
    // Every index the writer reported as committed must be present in a store freshly opened from
    // the file.
    for (int i = 0; i <= lastCommitted; ++i)
        QVERIFY2(reopened.value(kKey, QStringLiteral("v%1").arg(i)), qPrintable(QString::number(i)));
    // The store still takes writes.
    QVERIFY(reopened.setValue(kKey, QStringLiteral("after"), RegistryValue::fromDWord(1)));
}

// No GUI is needed; QSignalSpy::wait runs the event loop the watchers need to emit.
QTEST_GUILESS_MAIN(tst_RegistryStore)
#include "tst_registrystore.moc"
