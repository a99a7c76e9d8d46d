// Recording usage events: the time a caller spends per record call, against
// what the call would cost if it wrote each record to the SQLite cache
// itself, and how many upload requests 10,000 records take. Runs against
// orb-service on a free loopback port, in a temporary world of its own.
#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "core/ORBUserDataLogUtils.h"
#include "platform/RegistrySettings.h"
#include "platform/SqliteConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

// Each measurement times this many calls, and it is the size of the burst whose upload is counted;
// with 10,000 sorted samples the median is element 5000 and p99 is element 9900.
constexpr int Events = 10000;

// Per-call times in microseconds, taken over the Events calls of one measurement.
struct Figures
{
    double mean = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
};

// Calls the function with 0 to Events-1 and times each call on its own with the steady clock. The
// mean is the sum of each sample divided by Events. After sorting, the median is the upper of the
// two middle samples and max is the last one.
Figures measure(const std::function<void(int)> &call)
{
    std::vector<double> micros(Events);
    for (int i = 0; i < Events; ++i) {
        const auto start = std::chrono::steady_clock::now();
        call(i);
        micros[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    Figures figures;
    for (const double value : micros)
        figures.mean += value / Events;
    std::sort(micros.begin(), micros.end());
    figures.median = micros[Events / 2];
    figures.p99 = micros[Events * 99 / 100];
    figures.max = micros.back();
    return figures;
}

// Pads the name to 34 columns so that the reference row and the workbench row line up.
void print(const char *name, const Figures &figures)
{
    QTextStream(stdout) << QString::asprintf("%-34s mean %7.2f us  median %7.2f us  p99 %7.2f us  max %8.1f us\n", name,
                                             figures.mean, figures.median, figures.p99, figures.max);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir world;
    // These are set before the application object exists, so this process and orb-service, which
    // inherits its environment, keep registry, caches and data inside the temporary world.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = world.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    qputenv("ORB_REGISTRY_DIR", QFile::encodeName(world.filePath(QStringLiteral("registry"))));
    qputenv("ORB_RUNTIME_DIR", QFile::encodeName(world.filePath(QStringLiteral("runtime"))));
    QCoreApplication app(argc, argv);

    QDir().mkpath(world.filePath(QStringLiteral("data")));
    const QString log = world.filePath(QStringLiteral("requests.log"));
    QProcess service;
    // Port 0 lets the service take a free loopback port, which it announces on its first output
    // line.
    service.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-service"),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                   world.filePath(QStringLiteral("data")), QStringLiteral("--log"), log});
    if (!service.waitForReadyRead(10000))
        return 1;
    // The address is everything from the third space-separated word on, so a line "a b host:port"
    // gives "host:port".
    const QString address = QString::fromUtf8(service.readLine()).trimmed().section(QLatin1Char(' '), 2);
    // Points the workbench service at this orb-service for the record calls below.
    RegistrySettings(ORBRegistryRoots::Services)
        .setValue(ORBServiceHosts::valueName(ORBServiceHosts::WorkbenchService), QString(QStringLiteral("http://") + address));

    // The reference: the caller writes each record to a WAL cache itself.
    QFile(world.filePath(QStringLiteral("reference.db"))).open(QIODevice::WriteOnly);
    SqliteConnection db;
    if (!db.open(world.filePath(QStringLiteral("reference.db")), 5000))
        return 1;
    // This gives the reference the same journal settings as a WAL cache, with one 400-byte blob
    // per row.
    db.execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, body BLOB NOT NULL);");
    const QByteArray body(400, 'x');
    // Each call builds, binds and runs its own INSERT, so the per-call figure includes preparing
    // the statement.
    print("reference: SQLite insert per call", measure([&](int) {
              SqliteConnection::Query(db, "INSERT INTO records(body) VALUES(?)").bind(1, body).exec();
          }));

    ORBUserDataLogUtils &records = ORBUserDataLogUtils::instance();
    // The workbench keeps at most 300 records; a burst of 10,000 would mostly
    // be dropped, so the count of upload requests is taken with room for all.
    QLibrary tracelle(QCoreApplication::applicationDirPath() + QStringLiteral("/libTracelle.so"));
    // If the library or the symbol is missing, the cap stays as it was. Otherwise it becomes
    // 20,000.
    if (const auto setCount = reinterpret_cast<void (*)(int)>(tracelle.resolve("SetCacheItemMaxCount")))
        setCount(Events * 2);
    print("recordAutomaticEvent", measure([&](int i) {
              // Each call uses a distinct page number, so every one of the 10,000 records differs.
              records.recordAutomaticEvent(QStringLiteral("选项设置"), QStringLiteral("page:%1").arg(i));
          }));

    const auto start = std::chrono::steady_clock::now();
    // This measures the time from the last call until the upload is done, up to 120 s.
    const bool uploaded = records.waitForUpload(120000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    records.finishUpload(0);
    service.terminate();
    service.waitForFinished();

    // Each line of the service's request log that names the records endpoint counts as one upload
    // request.
    int requests = 0;
    QFile requestLog(log);
    if (requestLog.open(QIODevice::ReadOnly)) {
        while (!requestLog.atEnd())
            requests += requestLog.readLine().contains("/api/usage/v1/records") ? 1 : 0;
    }
    int stored = 0;
    // The service stores one record per line, so counting newlines gives the stored records.
    QFile storedFile(world.filePath(QStringLiteral("data/.state/usage/records.jsonl")));
    if (storedFile.open(QIODevice::ReadOnly))
        stored = storedFile.readAll().count('\n');
    QTextStream(stdout) << "upload: " << (uploaded ? "complete" : "INCOMPLETE") << ", " << stored << " records in "
                        << requests << " requests, " << QString::number(seconds, 'f', 2)
                        << " s after the last call\n";
    // The program fails when the upload did not finish within the time limit.
    return uploaded ? 0 : 1;
}
