// Times the home screen with a large library, on the real state object over a real store:
//  - open: construct the screen, lay it out and paint it until the window has painted its first frame
//    with the grid's tiles (no start-up sequence: the state object has already loaded);
//  - keystroke: one key typed into the search field (no debounce: every key reaches the state object,
//    which filters, notifies, and the grid is refreshed), then the event loop runs until the repaint
//    that follows has been painted. The two halves are also shown on their own.
// Run by hand (offscreen platform unless one is set):
//   build/bin/bench_home [entries=5000] [rounds=15] [one entry in N has its own icon: N=2, 0 for none]
#include "app/config/api_endpoint.h"
#include "app/models/app_item.h"
#include "app/platform/user_folders.h"
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/services/icon_service.h"
#include "app/services/launcher_service.h"
#include "app/services/storage_service.h"
#include "app/services/vantrel_provider.h"
#include "app/services/voice_service.h"
#include "app/services/web_client.h"
#include "app/widgets/app_tile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vantrel;

namespace {

struct Stats {
    double min, median, max;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// Counts the paint events the application delivers, and those that reach a tile.
class PaintCounter : public QObject {
public:
    int paints = 0;
    int tilePaints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (qobject_cast<AppTile*>(watched)) ++tilePaints;
        }
        return false;
    }
};

// Runs the event loop until a pass delivers no paint any more (the frame asked for is painted).
void settlePaints(PaintCounter& counter) {
    for (int pass = 0; pass < 50; ++pass) {
        const int before = counter.paints;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (counter.paints == before && pass > 0) return;
    }
}

// A launcher that starts nothing: the bench never launches.
class NoLauncher : public LauncherService {
public:
    QCoro::Task<bool> launchApp(AppItem) override { co_return false; }
};

// One entry in iconEvery has an icon of its own (a 256 × 256 image, as extracted from a program), the
// others show the default icon; iconEvery 0: none has.
void fillLibrary(StorageService& storage, int n, const QString& exe, const QString& icon, int iconEvery) {
    static const char* const kWords[] = {"Cyber",  "Elden",  "Stardew", "Factorio", "Blender",
                                         "Studio", "Portal", "Hollow",  "Rocket",   "Valley",
                                         "Knight", "League", "Outer",   "Spire"};
    static const char* const kCategories[] = {"Jeux", "Outils", "Création", "Réseau", "", "Bureautique"};
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("%1 %2 %3")
                                 .arg(QLatin1String(kWords[i % 14]), QLatin1String(kWords[(i / 14) % 14]))
                                 .arg(i);
        const QString c = QString::fromUtf8(kCategories[i % 6]);
        AppItem a = AppItem::create(
            name, exe,
            iconEvery > 0 && i % iconEvery == iconEvery - 1 ? std::optional<QString>(icon) : std::nullopt, i,
            c.isEmpty() ? std::nullopt : std::optional<QString>(c));
        a.id = QStringLiteral("id-%1").arg(i);
        storage.addApp(a);
    }
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const int iconEvery = argc > 3 ? std::max(0, std::atoi(argv[3])) : 2;

    // A home of its own, and a web service that refuses at once (the state object's start-up calls).
    QTemporaryDir dir;
    for (const char* sub : {"Documents", "Support", "Profile", "LocalAppData", "AppData"})
        QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
    qputenv("LOCALAPPDATA", dir.filePath(QStringLiteral("LocalAppData")).toUtf8());
    qputenv("APPDATA", dir.filePath(QStringLiteral("AppData")).toUtf8());
    UserFolders::setOverrides({dir.filePath(QStringLiteral("Documents")),
                               dir.filePath(QStringLiteral("Support")),
                               dir.filePath(QStringLiteral("Profile"))});
    ApiEndpoint::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
    setWebTimeoutCapForTesting(std::chrono::milliseconds(1000));

    const QString exe = dir.filePath(QStringLiteral("game.exe"));
    QFile(exe).open(QIODevice::WriteOnly);

    StorageService storage;
    {
        auto init = storage.initialize();
        while (!storage.isInitialized()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (storage.isDegraded()) {
        std::fprintf(stderr, "storage did not open\n");
        return 1;
    }
    const QString icon = dir.filePath(QStringLiteral("icon.png"));
    {
        QImage img(256, 256, QImage::Format_ARGB32);
        img.fill(QColor(40, 160, 90));
        img.save(icon);
    }
    fillLibrary(storage, entries, exe, icon, iconEvery);

    NoLauncher launcher;
    VoiceService voice;
    VantrelProvider provider(storage, launcher, voice);
    {
        QEventLoop loop;
        QObject::connect(&provider, &VantrelProvider::initializationFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        if (provider.isLoading()) loop.exec();
    }
    if (provider.isLoading() || provider.apps().size() != entries) {
        std::fprintf(stderr, "state object did not load the library (%d entries)\n",
                     int(provider.apps().size()));
        return 1;
    }

    DashboardScreen::Hooks hooks;
    hooks.startSequenceOnShow = false;
    hooks.introAtStart = false;  // the grid alone; the splash's share is measured below

    PaintCounter counter;
    app.installEventFilter(&counter);

    std::vector<double> open;
    int tilesPainted = 0;
    for (int r = 0; r < rounds; ++r) {
        counter.tilePaints = 0;
        QElapsedTimer t;
        t.start();
        {
            DashboardScreen screen(provider, hooks);
            screen.resize(1100, 720);
            screen.show();
            settlePaints(counter);
            open.push_back(t.nsecsElapsed() / 1e6);
            tilesPainted = counter.tilePaints;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    if (tilesPainted == 0) {
        std::fprintf(stderr, "the grid painted no tile\n");
        return 1;
    }

    // The same first frame as a real start shows it: the splash mounted over the grid.
    DashboardScreen::Hooks splashHooks = hooks;
    splashHooks.introAtStart = true;
    std::vector<double> openWithSplash;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        {
            DashboardScreen screen(provider, splashHooks);
            screen.resize(1100, 720);
            screen.show();
            settlePaints(counter);
            openWithSplash.push_back(t.nsecsElapsed() / 1e6);
            if (!screen.startup().showsIntro()) {
                std::fprintf(stderr, "the splash was not mounted\n");
                return 1;
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    DashboardScreen screen(provider, hooks);
    screen.resize(1100, 720);
    screen.show();
    settlePaints(counter);
    auto* field = screen.findChild<QLineEdit*>(QStringLiteral("searchInput"));
    if (!field) {
        std::fprintf(stderr, "no search field\n");
        return 1;
    }
    std::vector<double> keys, filters, paints;
    const QString typed = QStringLiteral("valley");
    int shownAtEnd = -1;
    auto press = [&](auto key) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(field, key);
        const qint64 filtered = t.nsecsElapsed();
        settlePaints(counter);
        const qint64 total = t.nsecsElapsed();
        filters.push_back(filtered / 1e6);
        paints.push_back((total - filtered) / 1e6);
        keys.push_back(total / 1e6);
    };
    for (int r = 0; r < rounds; ++r) {
        for (const QChar c : typed) press(c.toLatin1());
        if (r == 0) shownAtEnd = int(provider.filteredApps().size());
        for (int i = 0; i < typed.size(); ++i) press(Qt::Key_Backspace);
    }
    if (shownAtEnd <= 0 || shownAtEnd >= entries || !provider.searchQuery().isEmpty()) {
        std::fprintf(stderr, "the search did not filter as expected (%d shown)\n", shownAtEnd);
        return 1;
    }

    const Stats o = stats(open);
    const Stats os = stats(openWithSplash);
    const Stats k = stats(keys);
    const Stats f = stats(filters);
    const Stats p = stats(paints);
    const QString icons = iconEvery > 0 ? QStringLiteral("one in %1 with an icon file").arg(iconEvery)
                                        : QStringLiteral("no icon files");
    std::printf(
        "entries: %d (%s), rounds: %d, keystrokes: %d (\"%s\" typed, then erased), load average: %.2f\n",
        entries, qPrintable(icons), rounds, int(keys.size()), qPrintable(typed), loadAverage());
    std::printf(
        "first of the process (fonts, styles and caches cold): grid open %.1f ms, keystroke %.2f ms\n",
        open.front(), keys.front());
    if (qEnvironmentVariableIsSet("BENCH_HOME_ALL")) {
        for (size_t i = 0; i < keys.size(); ++i) std::printf("%.2f%c", keys[i], i % 12 == 11 ? '\n' : ' ');
    }
    std::printf(
        "grid open (construct, layout, first paint): min %.1f ms, median %.1f ms, max %.1f ms "
        "(budget 300 ms)\n",
        o.min, o.median, o.max);
    std::printf("first frame with the splash mounted: min %.1f ms, median %.1f ms, max %.1f ms\n", os.min,
                os.median, os.max);
    std::printf("keystroke to repainted grid: min %.2f ms, median %.2f ms, max %.2f ms (budget 5 ms)\n",
                k.min, k.median, k.max);
    std::printf("  of which key event, filter and grid refresh: min %.2f ms, median %.2f ms, max %.2f ms\n",
                f.min, f.median, f.max);
    std::printf("  of which repaint: min %.2f ms, median %.2f ms, max %.2f ms\n", p.min, p.median, p.max);
    return 0;
}
