// Storage figures that screens depend on: a settings read while a screen is built, opening the
// launcher library and reading it whole, and one settings write.
#include "app/models/app_item.h"
#include "app/platform/box_store.h"
#include "app/platform/user_folders.h"
#include "app/services/storage_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vantrel;

// Measures the storage layer with Google Benchmark against one temporary home that all the
// benchmarks share. The first call to fixture() fills that home with 5000 entries, and most
// benchmarks then take their own StorageService on it from start(). Work placed before a
// benchmark's loop is not timed. Settings and entries written by one benchmark stay in the home
// for the next, so the order of registration matters.
constexpr int kLibrarySize = 5000;

// A home of its own, with a library of kLibrarySize entries already stored.
struct Fixture {
    QTemporaryDir dir;
    QString documents() const { return dir.path() + QStringLiteral("/Documents"); }
    QString vantrel() const { return documents() + QStringLiteral("/Vantrel"); }

    // The folder overrides and the adapter must be in place before the box is opened, because the
    // entries are stored as AppItem values inside a QVariant.
    Fixture() {
        qputenv("LOCALAPPDATA", (dir.path() + QStringLiteral("/LocalAppData")).toUtf8());
        qputenv("APPDATA", (dir.path() + QStringLiteral("/AppData")).toUtf8());
        UserFolders::setOverrides({documents(), dir.path() + QStringLiteral("/Support"), dir.path()});
        if (!BoxStore::isAdapterRegistered(AppItemAdapter::kTypeId))
            BoxStore::registerAdapter(std::make_shared<AppItemAdapter>());
        BoxStore::setHome(vantrel());
        auto apps = BoxStore::open(QString::fromLatin1(StorageService::kAppsBox));
        for (int i = 0; i < kLibrarySize; ++i) {
            // The entries vary in a repeatable way. The fourth argument falls from 5000 to 1,
            // against the order of insertion, and every third entry has no category: 0, 3 and 6
            // have none, 1 and 2 get "Jeux".
            AppItem item = AppItem::create(
                QStringLiteral("Jeu numéro %1").arg(i),
                QStringLiteral("C:/Program Files (x86)/Steam/steamapps/common/Jeu %1/bin/win64/jeu_%1.exe")
                    .arg(i),
                QStringLiteral("C:/Users/joueur/AppData/Roaming/Vantrel/icons_cache/%1.png").arg(i),
                kLibrarySize - i, i % 3 ? std::optional(QStringLiteral("Jeux")) : std::nullopt);
            item.launchCount = i % 17;
            // Only odd entries have been launched at some time, so half the library carries a date
            // and half carries none.
            if (i % 2) item.lastLaunched = nowMicros();
            apps->put(item.id, QVariant::fromValue(item));
        }
    }
    ~Fixture() { UserFolders::clearOverrides(); }

    std::unique_ptr<StorageService> start() const {
        auto storage = std::make_unique<StorageService>();
        // Nothing waits on the successful path, so the task has ended when it returns.
        auto task = storage->initialize();
        // A degraded store counts as a failure too, so no figure is taken from a library that did
        // not open properly.
        if (!storage->isInitialized() || storage->isDegraded())
            throw std::runtime_error("storage did not open");
        return storage;
    }
};

// Built on the first call rather than at load time, so main() already has its QCoreApplication by
// then.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_GetSetting(benchmark::State& state) {
    auto storage = fixture().start();
    storage->setIconScale(1.25);
    const QString key = QStringLiteral("icon_scale");
    for (auto _ : state) benchmark::DoNotOptimize(storage->getSetting<double>(key, 0.75));
}
BENCHMARK(BM_GetSetting);

void BM_TypedGetterIconScale(benchmark::State& state) {
    auto storage = fixture().start();
    storage->setIconScale(1.25);
    for (auto _ : state) benchmark::DoNotOptimize(storage->iconScale());
}
BENCHMARK(BM_TypedGetterIconScale);

void BM_OpenAppsBox5000(benchmark::State& state) {
    // The store's home is process-wide, so it is set again here instead of relying on what ran
    // before.
    BoxStore::setHome(fixture().vantrel());
    for (auto _ : state) {
        // The box goes out of scope in each pass, so letting go of it is timed along with opening
        // it.
        auto box = BoxStore::open(QString::fromLatin1(StorageService::kAppsBox));
        benchmark::DoNotOptimize(box->size());
    }
}
BENCHMARK(BM_OpenAppsBox5000)->Unit(benchmark::kMillisecond);

void BM_GetAllApps5000(benchmark::State& state) {
    auto storage = fixture().start();
    for (auto _ : state) {
        const QList<AppItem> apps = storage->getAllApps();
        // A short or overfull library would make the time meaningless, so the count is checked in
        // every pass.
        if (apps.size() != kLibrarySize) state.SkipWithError("wrong library size");
        benchmark::DoNotOptimize(apps.data());
    }
}
BENCHMARK(BM_GetAllApps5000)->Unit(benchmark::kMillisecond);

// What start-up pays: the folder choice, the three boxes (5,000 entries), the key, then the library.
void BM_InitializeAndGetAllApps5000(benchmark::State& state) {
    for (auto _ : state) {
        auto storage = fixture().start();
        benchmark::DoNotOptimize(storage->getAllApps().size());
    }
}
BENCHMARK(BM_InitializeAndGetAllApps5000)->Unit(benchmark::kMillisecond);

void BM_SetSetting(benchmark::State& state) {
    auto storage = fixture().start();
    double value = 0;
    // The value grows with each pass (0.01, 0.02, 0.03), so no write repeats the one before it.
    for (auto _ : state) storage->setSetting(QStringLiteral("icon_scale"), value += 0.01);
}
BENCHMARK(BM_SetSetting)->Unit(benchmark::kMicrosecond);

// Each pass stores the same item under the same id with a higher launch count. Keep this benchmark
// registered last: it adds to the shared library, and BM_GetAllApps5000 accepts exactly 5000
// entries.
void BM_AddApp(benchmark::State& state) {
    auto storage = fixture().start();
    AppItem item = AppItem::create(QStringLiteral("Jeu"), QStringLiteral("C:/Jeux/jeu.exe"));
    for (auto _ : state) {
        ++item.launchCount;
        storage->addApp(item);
    }
}
BENCHMARK(BM_AddApp)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so whatever is left is a mistyped
    // option and ends the run before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
