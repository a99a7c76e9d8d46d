/*
 * Tests where CQuireEngineUtils::getEngineFileName looks for the engine library and in what order:
 * a name given to the call, a name stored at construction, libQuireEngine.so beside the program,
 * then the QuireEngine environment variable. It also tests the QuireException thrown when none
 * exists. init and cleanup clear the variable and delete the file beside the program, so no test
 * sees another's setup.
 */
#include "archive/CQuireEngineUtils.h"
#include "archive/QuireException.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The data-engine locator: where it looks, in which order, and its failure.
class tst_QuireEngineUtils : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void givenNameIsMadeAbsolute();
    void storedNameComesNext();
    void besideTheProgram();
    void environmentFallback();
    void missingEverywhereThrows();

private:
    QString touch(const QString &path);
    QTemporaryDir m_dir;
};

QString tst_QuireEngineUtils::touch(const QString &path)
{
    QFile file(path);
    // Creates an empty file; a failed open is ignored. It returns the path so that calls can be
    // chained.
    file.open(QIODevice::WriteOnly);
    return path;
}

void tst_QuireEngineUtils::init()
{
    qunsetenv("QuireEngine");
    // The program folder is shared by all tests, so a library placed there by besideTheProgram
    // must not survive into the next test.
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/libQuireEngine.so"));
}

void tst_QuireEngineUtils::cleanup()
{
    init();
}

void tst_QuireEngineUtils::givenNameIsMadeAbsolute()
{
    QVERIFY(QDir::setCurrent(m_dir.path()));
    touch(m_dir.filePath(QStringLiteral("libEngine.so")));
    quire::CQuireEngineUtils utils;
    // A Windows-style name such as Engine.dll is mapped to libEngine.so and resolved against the
    // current folder, as is a relative path.
    QCOMPARE(utils.getEngineFileName(QStringLiteral("Engine.dll")), m_dir.filePath(QStringLiteral("libEngine.so")));
    QCOMPARE(utils.getEngineFileName(QStringLiteral("./libEngine.so")), m_dir.filePath(QStringLiteral("libEngine.so")));
}

void tst_QuireEngineUtils::storedNameComesNext()
{
    const QString stored = touch(m_dir.filePath(QStringLiteral("stored.so")));
    quire::CQuireEngineUtils utils(stored);
    QCOMPARE(utils.getEngineFileName(), stored);
}

void tst_QuireEngineUtils::besideTheProgram()
{
    const QString beside = touch(QCoreApplication::applicationDirPath() + QStringLiteral("/libQuireEngine.so"));
    // The environment names an existing file too, yet the copy beside the program wins.
    qputenv("QuireEngine", touch(m_dir.filePath(QStringLiteral("env.so"))).toLocal8Bit());
    quire::CQuireEngineUtils utils;
    QCOMPARE(utils.getEngineFileName(), beside);
}

void tst_QuireEngineUtils::environmentFallback()
{
    const QString fromEnvironment = touch(m_dir.filePath(QStringLiteral("QuireEngine.dll")));
    qputenv("QuireEngine", fromEnvironment.toLocal8Bit());
    touch(m_dir.filePath(QStringLiteral("libQuireEngine.so")));
    quire::CQuireEngineUtils utils;
    // An ignoreMessage that is never matched fails the test, so these lines also assert that the
    // locator logs both warnings on its way to the environment.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QuireEngine dll not exist : .*/libQuireEngine.so$")));
    QTest::ignoreMessage(QtWarningMsg, "Try QuireEngine in environment Config");
    // The environment names the library the Windows way; the file here is the mapped one.
    QCOMPARE(utils.getEngineFileName(), m_dir.filePath(QStringLiteral("libQuireEngine.so")));
}

void tst_QuireEngineUtils::missingEverywhereThrows()
{
    const QString missing = m_dir.filePath(QStringLiteral("nowhere/libQuireEngine.so"));
    qputenv("QuireEngine", missing.toLocal8Bit());
    quire::CQuireEngineUtils utils;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QuireEngine dll not exist : ")));
    QTest::ignoreMessage(QtWarningMsg, "Try QuireEngine in environment Config");
    // Before throwing, the locator logs a critical message that names the missing path.
    QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("QuireEngine dll not exist : ") + missing));
    try {
        utils.getEngineFileName();
        // Reached only if no exception was thrown.
        QFAIL("no exception");
    } catch (const quire::QuireException &e) {
        QCOMPARE(e.message(), QStringLiteral("Platform engine file %1 does not exist").arg(missing));
    }
}

QTEST_GUILESS_MAIN(tst_QuireEngineUtils)
#include "tst_quireengineutils.moc"
