#include "CoreTestEnvironment.h"

#include "core/ORBThread.h"
#include "core/ORBThreadExecutor.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace {

enum class Failure { None, NullDereference, BadAddress, DivisionByZero, ThrownException, ThrownValue };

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
    std::atomic<qint64> threadId {0};
    std::atomic<bool> reachedEnd {false};

protected:
    void threadRun() override
    {
        threadId = ::gettid();
        fail(m_failure);
        reachedEnd = true;
    }

private:
    const Failure m_failure;
};

class EndlessThread : public ORBThread
{
    Q_OBJECT
public:
    std::atomic<bool> running {false};

protected:
    void threadRun() override
    {
        running = true;
        for (;;)
            QThread::sleep(60);
    }
};

class FailingExecutor : public ORBThreadExecutor
{
    Q_OBJECT
public:
    explicit FailingExecutor(Failure failure) : m_failure(failure) {}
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

Q_DECLARE_METATYPE(Failure)

class tst_ORBThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void containsAFailingJob_data();
    void containsAFailingJob();
    void destroyingARunningThreadEndsIt();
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

    const int before = m_environment.usageRecords().size();
    FailingThread thread(failure);
    if (!objectName.isEmpty())
        thread.setObjectName(objectName);
    QSignalSpy finished(&thread, &QThread::finished);
    thread.start();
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
    QCOMPARE(records.first().value(QStringLiteral("funcData")).toString(),
             QStringLiteral("className:%1 threadID:%2").arg(reportedName).arg(thread.threadId.load()));

    // The thread is usable for another run: its guard was left in order.
    FailingThread next(Failure::NullDereference);
    QSignalSpy nextFinished(&next, &QThread::finished);
    next.start();
    QVERIFY(nextFinished.wait());
    QCOMPARE(m_environment.usageRecords().size(), before + 2);
}

void tst_ORBThread::destroyingARunningThreadEndsIt()
{
    const int before = m_environment.usageRecords().size();
    auto *thread = new EndlessThread;
    thread->start();
    QTRY_VERIFY(thread->running.load());
    delete thread;
    QCOMPARE(m_environment.usageRecords().size(), before);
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
    QCOMPARE(here.runs, 2);

    QThread worker;
    FailingExecutor there(failure);
    there.moveToThread(&worker);
    connect(&worker, &QThread::started, &there, &ORBThreadExecutor::slotThreadExecute);
    connect(&worker, &QThread::started, &worker, &QThread::quit, Qt::DirectConnection);
    worker.start();
    QVERIFY(worker.wait(30000));
    QCOMPARE(there.runs, 1);
    QCOMPARE(m_environment.usageRecords().size(), before);
}

QTEST_GUILESS_MAIN(tst_ORBThread)
#include "tst_orbthread.moc"
