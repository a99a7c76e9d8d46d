/*
 * Runs ORBThread and ORBThreadExecutor jobs that fault or throw, and checks that each failure is
 * contained. A failing thread still finishes, and exactly one usage record naming its class or
 * object name and kernel thread id reaches the environment's mirror. Deleting a running thread
 * must return within ORBThread::StopWaitMs plus a margin. A job that ignores stop requests is
 * counted in detachedJobs until it ends. Spinning threads share g_releaseSpinners and g_spins, so
 * each test that uses them clears the release flag before starting any.
 */
#include "CoreTestEnvironment.h"

#include "core/ORBThread.h"
#include "core/ORBThreadExecutor.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace {

enum class Failure { None, NullDereference, BadAddress, DivisionByZero, ThrownException, ThrownValue };

// The volatile variables keep the compiler from removing or folding the faulting accesses and the
// division, so each case fails at run time.
void fail(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return;
    case Failure::NullDereference: {
        volatile int *volatile nowhere = nullptr;
        *nowhere = 1;
        return;
    }
    case Failure::BadAddress: {
        auto *volatile unmapped = reinterpret_cast<volatile int *>(quintptr(0x10));
        *unmapped = 1;
        return;
    }
    case Failure::DivisionByZero: {
        volatile int dividend = 1000;
        volatile int zero = 0;
        volatile int quotient = dividend / zero;
        Q_UNUSED(quotient);
        return;
    }
    case Failure::ThrownException:
        // One case throws a std::exception and one throws a plain int, so both kinds of exception
        // are covered.
        throw std::runtime_error("job failed");
    case Failure::ThrownValue:
        throw 42;
    }
}

class FailingThread : public ORBThread
{
    Q_OBJECT
public:
    explicit FailingThread(Failure failure) : m_failure(failure) {}
    // threadId is written on the job's own thread and read by the test after the thread finishes,
    // so it is atomic.
    std::atomic<qint64> threadId {0};
    std::atomic<bool> reachedEnd {false};

protected:
    void threadRun() override
    {
        // gettid gives the kernel thread id, the number the crash record is expected to contain.
        threadId = ::gettid();
        fail(m_failure);
        // reachedEnd is set only if fail returns, so it stays false for every failing case.
        reachedEnd = true;
    }

private:
    const Failure m_failure;
};

// Busy loops make no system call, so nothing but its own check can stop
// them: the kind of job (inflating, hashing) that a cancelled thread never
// notices.
std::atomic<bool> g_releaseSpinners {false};
std::atomic<quint64> g_spins {0};

class SpinningThread : public ORBThread
{
    Q_OBJECT
public:
    SpinningThread(bool honoursStop, bool faultsAtEnd) : m_honoursStop(honoursStop), m_faultsAtEnd(faultsAtEnd) {}
    std::atomic<bool> running {false};
    // Points to a flag owned by the test, so the test can still read it after the thread object
    // has been deleted.
    std::atomic<bool> *reachedEnd = nullptr;

protected:
    void threadRun() override
    {
        running = true;
        // The loop makes no system call and ends only when the global release flag is set, or, for
        // a thread that honours stop, when a stop is requested.
        while (!g_releaseSpinners.load(std::memory_order_relaxed) && !(m_honoursStop && stopRequested())) {
            // Its own memory stays valid while it runs, even once deleted.
            m_spins.fetch_add(1, std::memory_order_relaxed);
            g_spins.fetch_add(1, std::memory_order_relaxed);
        }
        if (reachedEnd)
            *reachedEnd = true;
        // The fault happens after the loop, so the test can trigger it from outside by setting the
        // release flag.
        fail(m_faultsAtEnd ? Failure::NullDereference : Failure::None);
    }

private:
    const bool m_honoursStop;
    const bool m_faultsAtEnd;
    std::atomic<quint64> m_spins {0};
};

class FailingExecutor : public ORBThreadExecutor
{
    Q_OBJECT
public:
    explicit FailingExecutor(Failure failure) : m_failure(failure) {}
    // runs counts every call to execute, including calls whose job then failed.
    int runs = 0;

protected:
    void execute() override
    {
        ++runs;
        fail(m_failure);
    }

private:
    const Failure m_failure;
};

} // namespace

// Registers Failure as a metatype so it can be used as a test data column.
Q_DECLARE_METATYPE(Failure)

class tst_ORBThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void containsAFailingJob_data();
    void containsAFailingJob();
    void deletingARunningThreadNeverHangs_data();
    void deletingARunningThreadNeverHangs();
    void stopWaitsOnlyAsLongAsAsked();
    void executorContainsAFailingJob_data();
    void executorContainsAFailingJob();

private:
    CoreTestEnvironment m_environment;
};

void tst_ORBThread::initTestCase()
{
    QVERIFY(m_environment.setUp());
}

void tst_ORBThread::containsAFailingJob_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("reportedName");

    QTest::newRow("null pointer") << Failure::NullDereference << QString() << "FailingThread";
    QTest::newRow("null pointer, named thread") << Failure::NullDereference << "ChannelWorker" << "ChannelWorker";
    QTest::newRow("bad address") << Failure::BadAddress << QString() << "FailingThread";
    QTest::newRow("division by zero") << Failure::DivisionByZero << QString() << "FailingThread";
    QTest::newRow("exception") << Failure::ThrownException << QString() << "FailingThread";
    QTest::newRow("thrown value") << Failure::ThrownValue << "Query" << "Query";
    QTest::newRow("no failure") << Failure::None << QString() << QString();
}

void tst_ORBThread::containsAFailingJob()
{
    QFETCH(Failure, failure);
    QFETCH(QString, objectName);
    QFETCH(QString, reportedName);

    // The mirror collects records across all rows, so only records after this baseline count.
    const int before = m_environment.usageRecords().size();
    FailingThread thread(failure);
    if (!objectName.isEmpty())
        thread.setObjectName(objectName);
    QSignalSpy finished(&thread, &QThread::finished);
    thread.start();
    // finished must still be emitted when the job faulted or threw.
    QVERIFY(finished.wait());
    QVERIFY(thread.wait());
    QCOMPARE(thread.reachedEnd.load(), failure == Failure::None);

    const QVector<QJsonObject> records = m_environment.usageRecords().mid(before);
    if (failure == Failure::None) {
        QVERIFY(records.isEmpty());
        return;
    }
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().value(QStringLiteral("funcName")).toString(), ORBThread::RunCrashRecord);
    // The record names the object name if one was set, otherwise the class name, for example
    // "className:Query threadID:" followed by the id.
    QCOMPARE(records.first().value(QStringLiteral("funcData")).toString(),
             QStringLiteral("className:%1 threadID:%2").arg(reportedName).arg(thread.threadId.load()));

    // The thread is usable for another run: its guard was left in order.
    FailingThread next(Failure::NullDereference);
    QSignalSpy nextFinished(&next, &QThread::finished);
    next.start();
    QVERIFY(nextFinished.wait());
    // before + 2 is the first thread's record plus the record of the second faulting thread.
    QCOMPARE(m_environment.usageRecords().size(), before + 2);
}

void tst_ORBThread::deletingARunningThreadNeverHangs_data()
{
    QTest::addColumn<bool>("honoursStop");
    QTest::addColumn<bool>("faultsAtEnd");
    QTest::addColumn<QString>("objectName");

    QTest::newRow("job that stops when asked") << true << false << QString();
    QTest::newRow("job that never looks") << false << false << QString();
    QTest::newRow("job that never looks, then faults") << false << true << QString();
    QTest::newRow("named job that never looks, then faults") << false << true << "Hashing";
}

void tst_ORBThread::deletingARunningThreadNeverHangs()
{
    QFETCH(bool, honoursStop);
    QFETCH(bool, faultsAtEnd);
    QFETCH(QString, objectName);

    g_releaseSpinners = false;
    const int before = m_environment.usageRecords().size();
    std::atomic<bool> reachedEnd {false};
    auto *thread = new SpinningThread(honoursStop, faultsAtEnd);
    thread->reachedEnd = &reachedEnd;
    if (!objectName.isEmpty())
        thread->setObjectName(objectName);
    thread->start();
    // Waiting until the job runs ensures delete acts on a thread that is actually running.
    QTRY_VERIFY(thread->running.load());

    QElapsedTimer deleting;
    deleting.start();
    delete thread;
    // Deletion must return within StopWaitMs plus 3000 ms, whether or not the job stops.
    QVERIFY2(deleting.elapsed() < ORBThread::StopWaitMs + 3000, qPrintable(QString::number(deleting.elapsed())));

    if (honoursStop) {
        QVERIFY(reachedEnd.load());
        // A job that stopped when asked has ended, so nothing is left detached.
        QCOMPARE(ORBThread::detachedJobs(), 0);
        return;
    }
    // Let go, the job runs on by itself until it ends.
    QCOMPARE(ORBThread::detachedJobs(), 1);
    const quint64 spins = g_spins.load();
    // g_spins keeps rising after the delete, which shows the detached job is still running.
    QTRY_VERIFY(g_spins.load() > spins);
    QVERIFY(!reachedEnd.load());

    g_releaseSpinners = true;
    // Once released, the job ends and the detached count drops back to 0.
    QTRY_COMPARE(ORBThread::detachedJobs(), 0);
    QVERIFY(reachedEnd.load());
    const QVector<QJsonObject> records = m_environment.usageRecords().mid(before);
    if (!faultsAtEnd) {
        QVERIFY(records.isEmpty());
        return;
    }
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().value(QStringLiteral("funcName")).toString(), ORBThread::RunCrashRecord);
    // The id is not compared, only the name: the object name, or SpinningThread when none is set.
    QVERIFY(records.first().value(QStringLiteral("funcData")).toString().startsWith(
        QStringLiteral("className:%1 threadID:").arg(objectName.isEmpty() ? QStringLiteral("SpinningThread") : objectName)));
}

void tst_ORBThread::stopWaitsOnlyAsLongAsAsked()
{
    g_releaseSpinners = false;
    SpinningThread stubborn(false, false);
    stubborn.start();
    QTRY_VERIFY(stubborn.running.load());
    // stop(50) returns false when the job has not ended within 50 ms, and the job is left running.
    // The job is then released and awaited before the object goes out of scope.
    QVERIFY(!stubborn.stop(50));
    QVERIFY(stubborn.isRunning());
    g_releaseSpinners = true;
    QVERIFY(stubborn.wait(30000));

    SpinningThread willing(true, false);
    willing.start();
    QTRY_VERIFY(willing.running.load());
    // A job that honours stop ends within the wait, so stop returns true.
    QVERIFY(willing.stop(30000));
    QVERIFY(willing.isFinished());
}

void tst_ORBThread::executorContainsAFailingJob_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::newRow("null pointer") << Failure::NullDereference;
    QTest::newRow("exception") << Failure::ThrownException;
}

void tst_ORBThread::executorContainsAFailingJob()
{
    QFETCH(Failure, failure);
    const int before = m_environment.usageRecords().size();

    FailingExecutor here(failure);
    here.slotThreadExecute();
    here.slotThreadExecute();
    // Both calls on this thread complete after the job fails, so the executor can run again.
    QCOMPARE(here.runs, 2);

    QThread worker;
    FailingExecutor there(failure);
    // The executor now lives in the worker thread, so the slot connected to started is queued to
    // and run on that thread. The test expects exactly one run before the thread ends.
    there.moveToThread(&worker);
    connect(&worker, &QThread::started, &there, &ORBThreadExecutor::slotThreadExecute);
    connect(&worker, &QThread::started, &worker, &QThread::quit, Qt::DirectConnection);
    worker.start();
    QVERIFY(worker.wait(30000));
    QCOMPARE(there.runs, 1);
    // Executor failures add no usage record; the count is the same as before.
    QCOMPARE(m_environment.usageRecords().size(), before);
}

QTEST_GUILESS_MAIN(tst_ORBThread)
#include "tst_orbthread.moc"
