// The registry facade against QSettings with an INI file on the same keys.
//   build/bin/bench_registry --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Reads of existing values should stay within 3x of QSettings; a write is
// committed to the database before it returns, so it is compared both with
// QSettings' in-memory setValue and with setValue followed by sync().
#include "platform/RegistrySettings.h"
#include "platform/RegistryStore.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kKeys = 200;
const QString kRoot = QStringLiteral("HKEY_CURRENT_USER\\Software\\Kelmar\\ORB");

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString iniFile()
{
    return workDir().filePath(QStringLiteral("orb.ini"));
}

QString keyName(int i)
{
    return QStringLiteral("Channels/Channel%1/Version").arg(i % 20) + QString::number(i / 20);
}

void fill()
{
    RegistrySettings registry(kRoot);
    QSettings ini(iniFile(), QSettings::IniFormat);
    for (int i = 0; i < kKeys; ++i) {
        registry.setValue(keyName(i), QStringLiteral("1.0.0.%1").arg(i));
        ini.setValue(keyName(i), QStringLiteral("1.0.0.%1").arg(i));
    }
}

void BM_ReadQSettingsIni(benchmark::State &state)
{
    QSettings ini(iniFile(), QSettings::IniFormat);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.value(keyName(i++ % kKeys)));
}
BENCHMARK(BM_ReadQSettingsIni);

void BM_ReadRegistrySettings(benchmark::State &state)
{
    RegistrySettings registry(kRoot);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.value(keyName(i++ % kKeys)));
}
BENCHMARK(BM_ReadRegistrySettings);

void BM_WriteQSettingsIni(benchmark::State &state)
{
    QSettings ini(iniFile(), QSettings::IniFormat);
    int i = 0;
    for (auto _ : state)
        ini.setValue(QStringLiteral("Bench/Counter"), i++);
}
BENCHMARK(BM_WriteQSettingsIni);

void BM_WriteQSettingsIniSynced(benchmark::State &state)
{
    QSettings ini(iniFile(), QSettings::IniFormat);
    int i = 0;
    for (auto _ : state) {
        ini.setValue(QStringLiteral("Bench/Counter"), i++);
        ini.sync();
    }
}
BENCHMARK(BM_WriteQSettingsIniSynced);

void BM_WriteRegistrySettings(benchmark::State &state)
{
    RegistrySettings registry(kRoot);
    int i = 0;
    for (auto _ : state)
        registry.setValue(QStringLiteral("Bench/Counter"), i++);
}
BENCHMARK(BM_WriteRegistrySettings);

// A start-up: a fresh settings object (and, for the registry, a fresh
// connection with an empty cache) reading 200 existing values.
void BM_StartupBurstQSettingsIni(benchmark::State &state)
{
    for (auto _ : state) {
        QSettings ini(iniFile(), QSettings::IniFormat);
        for (int i = 0; i < kKeys; ++i)
            benchmark::DoNotOptimize(ini.value(keyName(i)));
    }
}
BENCHMARK(BM_StartupBurstQSettingsIni)->Unit(benchmark::kMicrosecond);

void BM_StartupBurstRegistry(benchmark::State &state)
{
    const QString file = RegistryStore::directory() + QLatin1Char('/')
                         + RegistryStore::fileName(RegistryHive::CurrentUser);
    for (auto _ : state) {
        RegistryStore store(file);
        for (int i = 0; i < kKeys; ++i) {
            const QString key = keyName(i);
            const int slash = key.lastIndexOf(QLatin1Char('/'));
            benchmark::DoNotOptimize(store.value(QStringLiteral("Software\\Kelmar\\ORB\\")
                                                     + key.left(slash).replace(QLatin1Char('/'), QLatin1Char('\\')),
                                                 key.mid(slash + 1)));
        }
    }
}
BENCHMARK(BM_StartupBurstRegistry)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("ORB_REGISTRY_DIR", QFile::encodeName(workDir().filePath(QStringLiteral("registry"))));
    fill();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
