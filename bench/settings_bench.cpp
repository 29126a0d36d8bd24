// bench-libs: keyword_logic platform
// A history add with History Size 1000 and 1001 entries: every entry and the count are written,
// then the settings file is rewritten once.
//   BM_HistoryAdd          AddToSeedHistory over the settings store, then Sync (one batch)
//   BM_OneRewrite          one value changed and the file rewritten (the floor of any batch)
//   BM_HistoryAddSyncEach  the same writes, the file rewritten after each (the old way)
#include "keywords/suggestion_cache.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kHistorySize = 1000;

QTemporaryDir& ConfigHome() {
    static QTemporaryDir dir;
    return dir;
}

std::vector<std::string> FullList() {
    std::vector<std::string> list;
    for (int i = 0; i <= kHistorySize; ++i)
        list.push_back("seed keyword " + std::to_string(i));
    return list;
}

std::string FilePath() {
    return ConfigHome().path().toStdString() + "/Fennimore/settings_bench.conf";
}

void BM_HistoryAdd(benchmark::State& state) {
    SettingsStore store("Fennimore", "settings_bench");
    CProfileAccessOf<SettingsStore> access(store);
    std::vector<std::string> list = FullList();
    int n = 0;
    for (auto _ : state) {
        AddToSeedHistory(access, "Overture", kHistorySize, list, "new seed " + std::to_string(++n));
        store.Sync();
    }
}
BENCHMARK(BM_HistoryAdd)->Unit(benchmark::kMillisecond);

void BM_OneRewrite(benchmark::State& state) {
    SettingsStore store("Fennimore", "settings_bench");
    int n = 0;
    for (auto _ : state) {
        store.WriteProfileInt("Settings", "Chart Range", ++n);
        store.Sync();
    }
}
BENCHMARK(BM_OneRewrite)->Unit(benchmark::kMillisecond);

void BM_HistoryAddSyncEach(benchmark::State& state) {
    QSettings settings(QString::fromStdString(FilePath()), QSettings::IniFormat);
    std::vector<std::string> list = FullList();
    int n = 0;
    for (auto _ : state) {
        list.pop_back();
        list.insert(list.begin(), "old way " + std::to_string(++n));
        for (size_t i = 0; i < list.size(); ++i) {
            settings.setValue(QStringLiteral("Overture/%1").arg(i + 1),
                              QString::fromStdString(list[i]));
            settings.sync();
        }
        settings.setValue(QStringLiteral("Overture/Count"), static_cast<int>(list.size()));
        settings.sync();
    }
}
BENCHMARK(BM_HistoryAddSyncEach)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qputenv("XDG_CONFIG_HOME", ConfigHome().path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
