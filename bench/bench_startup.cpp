// Time from process start to the main window's first paint, and the peak
// resident memory at that moment (as each program logs it with its first
// paint), for the workbench and for a minimal Qt widgets program showing one
// window of the same size with the same Chinese title; offscreen and under
// Xvfb, in one run. Then, offscreen, the time from process start to the
// start-work page's load-finished, for the workbench (a copy laid out beside
// the web-channel library and a channel list with the start-work channel)
// and for a plain QWebView program loading the same page. The two programs
// of each comparison take turns, run by run; the ratio is the median of the
// runs' ratios.
//
//   build/bin/bench_startup [RUNS]        (default 15; Xvfb must be installed)
#include <QCoreApplication>
#include <QDir>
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

// "first paint, peak memory N KiB", as both programs log it: read by the
// program itself, as the workbench goes on loading right after its paint.
double loggedPeakMiB(const QByteArray &said)
{
    static const QByteArray marker = "peak memory ";
    const int at = said.indexOf(marker);
    if (at < 0)
        return 0;
    const int start = at + marker.size();
    return said.mid(start, said.indexOf(' ', start) - start).toDouble() / 1024.0;
}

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

const QByteArray kFirstPaint = "first paint";
const QByteArray kPageLoaded = "page loaded: true";

Sample runOnce(const QString &program, const QProcessEnvironment &environment, const QByteArray &marker = kFirstPaint)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, QStringList());
    Sample sample;
    QByteArray said;
    while (!said.contains(marker) && process.waitForReadyRead(30000))
        said += process.readAll();
    if (!said.contains(marker))
        std::fprintf(stderr, "%s never said \"%s\":\n%s\n", qPrintable(program), marker.constData(), said.constData());
    sample.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    // The rest of the line may still be on its way.
    if (marker == kFirstPaint)
        while (!said.contains(" KiB") && process.waitForReadyRead(1000))
            said += process.readAll();
    sample.peakMiB = marker == kFirstPaint ? loggedPeakMiB(said) : peakResidentMiB(process.processId());
    process.kill();
    process.waitForFinished();
    return sample;
}

double middle(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Sample median(const std::vector<Sample> &samples)
{
    auto of = [&samples](double Sample::*member) {
        std::vector<double> values;
        for (const Sample &sample : samples)
            values.push_back(sample.*member);
        return middle(values);
    };
    return {of(&Sample::milliseconds), of(&Sample::peakMiB)};
}

struct Comparison
{
    Sample workbench;
    Sample reference;
    // The median of the runs' ratios, each run of the workbench against the
    // reference's run right after it: the machine's pace drifts less within
    // a pair than across a whole series.
    double ratio = 0;
};

Comparison compare(const QString &workbench, const QString &reference, const QProcessEnvironment &environment,
                   int runs, const QByteArray &marker = kFirstPaint)
{
    std::vector<Sample> ours;
    std::vector<Sample> theirs;
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(runOnce(workbench, environment, marker));
        theirs.push_back(runOnce(reference, environment, marker));
        ratios.push_back(ours.back().milliseconds / theirs.back().milliseconds);
    }
    return {median(ours), median(theirs), middle(ratios)};
}

// The workbench builds its pages from the channel list beside the program
// and loads the web-channel library from there too.
bool layOutWorkbenchWithPages(const QString &from, const QString &to)
{
    const QString library = QStringLiteral("libORBWebChannelDll.so");
    QFile list(to + QStringLiteral("/channel.ini"));
    return QDir().mkpath(to) && QFile::copy(from + QStringLiteral("/ORB"), to + QStringLiteral("/ORB"))
        && QFile::copy(from + QLatin1Char('/') + library, to + QLatin1Char('/') + library)
        && list.open(QIODevice::WriteOnly)
        && list.write("[1]\nid=1\ntype=0\nname=Start\nfileName=ORBHomePage.dll\npath=Channels/ORBHomePage\n") > 0;
}

void report(const char *where, const Comparison &figures)
{
    std::printf("%-10s workbench %6.1f ms %5.1f MiB | minimal %6.1f ms %5.1f MiB | %.2fx time\n", where,
                figures.workbench.milliseconds, figures.workbench.peakMiB, figures.reference.milliseconds,
                figures.reference.peakMiB, figures.ratio);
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
    // Nothing the programs write lands in the user's own folders.
    environment.insert(QStringLiteral("HOME"), dir.path());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), dir.filePath(QString::fromLatin1(name)));

    QProcessEnvironment offscreen = environment;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    report("offscreen", compare(workbench, minimal, offscreen, runs));

    const QString withPages = dir.filePath(QStringLiteral("workbench"));
    if (!layOutWorkbenchWithPages(folder, withPages)) {
        std::printf("cannot lay out the workbench with its pages in %s\n", qPrintable(withPages));
        return 1;
    }
    QProcessEnvironment pages = offscreen;
    pages.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orb.webchannel.info=true"));
    report("page load",
           compare(withPages + QStringLiteral("/ORB"), folder + QStringLiteral("/plain_webview"), pages, runs, kPageLoaded));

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
    report("Xvfb", compare(workbench, minimal, x11, runs));
    xvfb.terminate();
    xvfb.waitForFinished();
    return 0;
}
