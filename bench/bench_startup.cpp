// Time from process start to the main window's first paint, and the peak
// resident memory at that moment, for the workbench and for a minimal Qt
// widgets program showing one window of the same size; offscreen and under
// Xvfb, in one run.
//
//   build/bin/bench_startup [RUNS]        (default 15; Xvfb must be installed)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Sample
{
    double milliseconds = 0;
    double peakMiB = 0;
};

double peakResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

Sample runOnce(const QString &program, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, QStringList());
    Sample sample;
    QByteArray said;
    while (!said.contains("first paint") && process.waitForReadyRead(30000))
        said += process.readAll();
    sample.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    sample.peakMiB = peakResidentMiB(process.processId());
    process.kill();
    process.waitForFinished();
    return sample;
}

Sample median(std::vector<Sample> samples)
{
    auto middle = [&samples](auto member) {
        std::vector<double> values;
        for (const Sample &sample : samples)
            values.push_back(sample.*member);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {middle(&Sample::milliseconds), middle(&Sample::peakMiB)};
}

Sample measure(const QString &program, const QProcessEnvironment &environment, int runs)
{
    std::vector<Sample> samples;
    for (int i = 0; i < runs; ++i)
        samples.push_back(runOnce(program, environment));
    return median(samples);
}

void report(const char *where, const Sample &workbench, const Sample &minimal)
{
    std::printf("%-10s workbench %6.1f ms %5.1f MiB | minimal %6.1f ms %5.1f MiB | %.2fx time\n", where,
                workbench.milliseconds, workbench.peakMiB, minimal.milliseconds, minimal.peakMiB,
                workbench.milliseconds / minimal.milliseconds);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 15;
    const QString folder = QCoreApplication::applicationDirPath();
    const QString workbench = folder + QStringLiteral("/ORB");
    const QString minimal = folder + QStringLiteral("/minimal_window");

    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORB_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("ORB_REGISTRY_DIR"), dir.filePath(QStringLiteral("registry")));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orb.shell.info=true"));

    QProcessEnvironment offscreen = environment;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    report("offscreen", measure(workbench, offscreen, runs), measure(minimal, offscreen, runs));

    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral(":93"), QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("1280x800x24")});
    if (!xvfb.waitForStarted(5000)) {
        std::printf("Xvfb is not installed: no figures under X\n");
        return 0;
    }
    QProcessEnvironment x11 = environment;
    x11.insert(QStringLiteral("DISPLAY"), QStringLiteral(":93"));
    x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    x11.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    // Wait until the server takes clients: the minimal program's first start.
    runOnce(minimal, x11);
    report("Xvfb", measure(workbench, x11, runs), measure(minimal, x11, runs));
    xvfb.terminate();
    xvfb.waitForFinished();
    return 0;
}
