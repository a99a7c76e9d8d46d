#include "messaging/ORBNamedPipe.h"
#include "messaging/ORBNamedPipeListener.h"
#include "messaging/ORBNamedPipeSender.h"
#include "platform/LocalPipe.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

const QString kPipe = QStringLiteral("//./Pipe/ORBTest");

QByteArray frame(qint32 number, quint32 length, const QByteArray &bytes)
{
    QByteArray data(8, Qt::Uninitialized);
    qToLittleEndian(number, data.data());
    qToLittleEndian(length, data.data() + 4);
    return data + bytes;
}

} // namespace

class tst_NamedPipe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void messagesArrive_data();
    void messagesArrive();
    void framingIsExact_data();
    void framingIsExact();
    void noServerFailsAfterRetries();
    void twoClientsAtOnce();
    void silentClientGivesReadFailed();
    void brokenFramesAreDroppedAndServingGoesOn_data();
    void brokenFramesAreDroppedAndServingGoesOn();
    void pipeNamesStayInTheirFolder_data();
    void pipeNamesStayInTheirFolder();
    void liveServerKeepsItsName();

private:
    QProcess *startClient(const QStringList &arguments);

    QTemporaryDir m_dir;
    std::unique_ptr<ORBNamedPipeListener> m_listener;
    std::unique_ptr<QSignalSpy> m_received;
};

void tst_NamedPipe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("ORB_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("run"))));
}

void tst_NamedPipe::cleanupTestCase()
{
    m_dir.setAutoRemove(!QTest::currentTestFailed());
}

void tst_NamedPipe::init()
{
    m_listener = std::make_unique<ORBNamedPipeListener>();
    m_received = std::make_unique<QSignalSpy>(m_listener.get(), &ORBNamedPipeListener::signalRecieveMsg);
    QVERIFY(m_listener->start(kPipe));
}

void tst_NamedPipe::cleanup()
{
    m_received.reset();
    m_listener.reset();
}

QProcess *tst_NamedPipe::startClient(const QStringList &arguments)
{
    auto *process = new QProcess(this);
    process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-msg"),
                   QStringList{QStringLiteral("pipe")} + arguments);
    return process;
}

void tst_NamedPipe::messagesArrive_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty text") << 2029 << QString();
    QTest::newRow("Chinese") << 1001 << QStringLiteral("打开应用|开始工作");
    QTest::newRow("negative number") << -7 << QStringLiteral("x");
    QTest::newRow("large text") << 1002 << QString(200000, QLatin1Char('z'));
}

void tst_NamedPipe::messagesArrive()
{
    QFETCH(int, number);
    QFETCH(QString, text);

    ORBNamedPipeSender sender;
    sender.setPipeName(kPipe);
    QVERIFY(sender.send(number, text));
    QVERIFY(m_received->wait(5000));
    QCOMPARE(m_received->first().at(0).toInt(), number);
    QCOMPARE(m_received->first().at(1).toString(), text);
}

void tst_NamedPipe::framingIsExact_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << frame(2029, 1, QByteArray(1, '\0'));
    QTest::newRow("UTF-8") << QStringLiteral("中") << frame(2029, 4, QByteArray("\xE4\xB8\xAD\0", 4));
}

void tst_NamedPipe::framingIsExact()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const QString raw = QStringLiteral("//./Pipe/Raw");
    LocalPipe server;
    QVERIFY(server.listen(raw));
    QProcess *client = startClient({raw, QStringLiteral("2029"), text});
    QCOMPARE(server.waitForClient(5000), LocalPipe::WaitResult::Connected);
    QByteArray received(bytes.size(), '\0');
    QVERIFY(server.read(received.data(), received.size(), 5000));
    QCOMPARE(received, bytes);
    char more;
    QVERIFY(!server.read(&more, 1, 5000)); // the client closed: nothing follows
    QVERIFY(client->waitForFinished(5000));
    QCOMPARE(client->exitCode(), 0);
}

void tst_NamedPipe::noServerFailsAfterRetries()
{
    ORBNamedPipeSender sender;
    QVERIFY(!sender.send(1, QStringLiteral("x"))); // no name at all

    sender.setPipeName(QStringLiteral("//./Pipe/Nobody"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!sender.send(1, QStringLiteral("x")));
    QVERIFY(timer.elapsed() >= ORBNamedPipeSender::Attempts * ORBNamedPipeSender::RetryDelayMs);
}

void tst_NamedPipe::twoClientsAtOnce()
{
    QProcess *first = startClient({kPipe, QStringLiteral("1"), QStringLiteral("one")});
    QProcess *second = startClient({kPipe, QStringLiteral("2"), QStringLiteral("two")});
    QVERIFY(first->waitForFinished(5000));
    QVERIFY(second->waitForFinished(5000));
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(second->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_received->count(), 2, 5000);
    QSet<QString> texts;
    for (const QList<QVariant> &message : std::as_const(*m_received))
        texts.insert(message.at(1).toString());
    QCOMPARE(texts, (QSet<QString>{QStringLiteral("one"), QStringLiteral("two")}));
}

void tst_NamedPipe::silentClientGivesReadFailed()
{
    {
        LocalPipe client;
        QVERIFY(client.connectTo(kPipe, 1000));
    }
    QVERIFY(m_received->wait(5000));
    QCOMPARE(m_received->first().at(0).toInt(), ORBNamedPipe::ReadFailed);
    QCOMPARE(m_received->first().at(1).toString(), QString());
}

void tst_NamedPipe::brokenFramesAreDroppedAndServingGoesOn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("keepOpen");

    QTest::newRow("absurd length") << frame(2029, 0xFFFFFFFFu, QByteArray("abc")) << false;
    QTest::newRow("over the limit") << frame(2029, ORBNamedPipe::MaxTextBytes + 1, QByteArray()) << false;
    QTest::newRow("shorter than claimed") << frame(2029, 100, QByteArray("short")) << false;
    QTest::newRow("stalls after the number") << frame(2029, 0, QByteArray()).left(4) << true;
}

void tst_NamedPipe::brokenFramesAreDroppedAndServingGoesOn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, keepOpen);

    LocalPipe bad;
    QVERIFY(bad.connectTo(kPipe, 1000));
    QVERIFY(bad.write(bytes.constData(), bytes.size(), 1000));
    if (!keepOpen)
        bad.close();

    ORBNamedPipeSender sender;
    sender.setPipeName(kPipe);
    QVERIFY(sender.send(5, QStringLiteral("after")));
    QVERIFY(m_received->wait(5000));
    QCOMPARE(m_received->count(), 1);
    QCOMPARE(m_received->first().at(0).toInt(), 5);
    QCOMPARE(m_received->first().at(1).toString(), QStringLiteral("after"));
}

void tst_NamedPipe::pipeNamesStayInTheirFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("relativePath");

    QTest::newRow("main pipe") << QStringLiteral("//./Pipe/ORB") << QStringLiteral("pipe/ORB");
    QTest::newRow("listener") << QStringLiteral("//./Pipe/ORBListener/{abc}") << QStringLiteral("pipe/ORBListener/{abc}");
    QTest::newRow("backslashes") << QStringLiteral("\\\\.\\pipe\\ORB") << QStringLiteral("pipe/ORB");
    QTest::newRow("climbing out") << QStringLiteral("//./Pipe/ORBListener/../../x") << QString();
    QTest::newRow("empty part") << QStringLiteral("//./Pipe/ORBListener/") << QString();
    QTest::newRow("not a pipe") << QStringLiteral("/tmp/x") << QString();
}

void tst_NamedPipe::pipeNamesStayInTheirFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, relativePath);

    const QString path = LocalPipe::socketPath(name);
    if (relativePath.isEmpty())
        QVERIFY2(path.isEmpty(), qPrintable(path));
    else
        QCOMPARE(path, m_dir.filePath(QStringLiteral("run/") + relativePath));
}

void tst_NamedPipe::liveServerKeepsItsName()
{
    ORBNamedPipeListener second;
    QVERIFY(!second.start(kPipe));

    ORBNamedPipeSender sender;
    sender.setPipeName(kPipe);
    QVERIFY(sender.send(9, QStringLiteral("still served")));
    QVERIFY(m_received->wait(5000));
    QCOMPARE(m_received->first().at(1).toString(), QStringLiteral("still served"));

    // The socket of a server that is gone is taken over.
    m_listener.reset();
    ORBNamedPipeListener third;
    QVERIFY(third.start(kPipe));
}

QTEST_GUILESS_MAIN(tst_NamedPipe)
#include "tst_namedpipe.moc"
