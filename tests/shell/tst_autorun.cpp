// A start with "-AutoRun" (the session's autostart) leaves the software
// manager alone: the workbench reads its start arguments from the
// application, so this program hands them over itself.
#include "../core/CoreTestEnvironment.h"

#include "shell/ORBMainWindow.h"

#include <QSignalSpy>
#include <QtTest>

#include <vector>

class tst_AutoRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void initializeLeavesTheSoftwareManagerAlone();

private:
    CoreTestEnvironment m_environment;
};

void tst_AutoRun::initTestCase()
{
    QCOMPARE(QCoreApplication::arguments().value(1), QStringLiteral("-AutoRun"));
    QVERIFY(m_environment.setUp());
}

void tst_AutoRun::initializeLeavesTheSoftwareManagerAlone()
{
    ORBMainWindow window;
    QSignalSpy startFinished(&window, &ORBMainWindow::sigPagesBuilt);
    window.initialize();
    // The check's turn comes with the pages', after the login is loaded.
    QVERIFY(startFinished.wait(5000));
    QCOMPARE(window.pakmonStartCount(), 0);
}

int main(int argc, char *argv[])
{
    std::vector<char *> arguments(argv, argv + argc);
    char autoRun[] = "-AutoRun";
    arguments.insert(arguments.begin() + 1, autoRun);
    int applicationArgc = argc + 1;
    arguments.push_back(nullptr);
    QApplication app(applicationArgc, arguments.data());
    tst_AutoRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_autorun.moc"
