// Opening tab 27 once winget listed 300 updates and every one has its icon (300 PNG files of 64 x 64):
// how long building its list view takes and until it is laid out and painted, the first time (the
// pictures of the rows in view decoded and scaled) and later times (those pictures drawn already).
//
// Run: build/linux/bin/bench_app_updates [opens]   (uses the offscreen platform when no display is set)
#include "app/screens/boost/boost_screen.h"
#include "app/screens/boost/boost_session.h"
#include "app/screens/boost/tabs/app_updates/app_updates_module.h"
#include "bench/support/bench_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using namespace vantrel;

// 300 unless VANTREL_BENCH_UPDATES says otherwise.
int updateCount() {
    bool set = false;
    const int n = qEnvironmentVariableIntValue("VANTREL_BENCH_UPDATES", &set);
    // `set` also stays false when the text is not an integer, so such a value gives 300 as well.
    return set ? n : 300;
}

// Depends only on the index and the count, so main's call for the pictures and the later one in
// listing() give the same ids, and the icon map's keys fit the listed updates. Index 41, for
// example, gives id "Vendor41.Application.Numero41" going from 1.0.12 to 1.1.0, since 41 % 40 is
// 1.
QList<AppUpdateInfo> offered() {
    QList<AppUpdateInfo> out;
    for (int i = 0; i < updateCount(); ++i) {
        out.append({QStringLiteral("Application de test numéro %1 (x64)").arg(i),
                    QStringLiteral("Vendor%1.Application.Numero%1").arg(i),
                    QStringLiteral("%1.0.12").arg(i % 40), QStringLiteral("%1.1.0").arg(i % 40)});
    }
    return out;
}

// Writes one PNG per update into `dir` and maps the update's id to its path. The map holds paths
// only, so `dir` must outlive whatever reads the pictures.
QHash<QString, QString> pictures(const QTemporaryDir& dir, const QList<AppUpdateInfo>& updates) {
    QHash<QString, QString> out;
    int n = 0;
    for (const AppUpdateInfo& update : updates) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Steps of 37 degrees share no factor with 360, so a hue comes back only after 360
        // pictures: picture 9 has hue 333, picture 10 has 370 % 360 = 10.
        p.setBrush(QColor::fromHsv((n * 37) % 360, 180, 230));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(4, 4, 56, 56));
        // The painter must let go of the image before it is saved.
        p.end();
        const QString path = dir.filePath(QStringLiteral("icon_%1.png").arg(n++));
        image.save(path);
        out.insert(update.id, path);
    }
    return out;
}

// This and the next coroutines answer without awaiting anything, so no winget process or network
// delay enters the measured times.
QCoro::Task<bool> yes() {
    co_return true;
}
QCoro::Task<QList<AppUpdateInfo>> listing() {
    co_return offered();
}
QCoro::Task<bool> installs(QString) {
    co_return true;
}
// The map is taken by value because a coroutine keeps its own copy of such a parameter,
// independent of the caller's.
QCoro::Task<QHash<QString, QString>> icons(QHash<QString, QString> map) {
    co_return map;
}

// Empty readings for the screen around the tab, so that it starts no real probe while openings are
// timed.
QCoro::Task<PcConfigInfo> noConfig() {
    co_return PcConfigInfo{};
}
QCoro::Task<QList<RamModuleInfo>> noModules() {
    co_return QList<RamModuleInfo>{};
}
QCoro::Task<SystemInfoCombined> noSystemInfo() {
    co_return SystemInfoCombined{};
}

// Notes that a paint event reached the watched widget. The filter runs before the widget handles
// the event and returns false so that the painting still takes place; once processEvents returns
// with the flag set, that paint has been handled.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Counts the calling thread only: work done on other threads shows in the wall time but not here.
// 1 s and 500,000,000 ns give 1500 ms.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Sorts its own copy, so the caller's samples keep their order. `v` must not be empty; with 19
// samples the result is the tenth smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, whose constructor picks the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // At least three openings, which leaves two or more samples once the first is set apart; text
    // that is not a number counts as 0 and so becomes 3.
    const int opens = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    QTemporaryDir dir;
    const QHash<QString, QString> iconMap = pictures(dir, offered());

    bench::BenchEnvironment env;
    // Borrowed pointer, filled in when the screen calls the factory; the module itself belongs to
    // the unique_ptr handed back, so use it only while `screen` lives.
    boosttabs::AppUpdatesModule* module = nullptr;
    const BoostModuleFactory factory = [&module, iconMap](const BoostModuleContext& context) {
        boosttabs::AppUpdateServices services;
        services.isWingetAvailable = [] { return yes(); };
        services.getWingetUpdates = [] { return listing(); };
        services.installWingetUpdate = [](QString id) { return installs(std::move(id)); };
        services.getUpdateIcons = [iconMap](QList<AppUpdateInfo>) { return icons(iconMap); };
        auto made = std::make_unique<boosttabs::AppUpdatesModule>(context, services);
        module = made.get();
        return made;
    };
    BoostScreenProbes probes;
    probes.getPcConfig = [] { return noConfig(); };
    probes.getRamModules = [] { return noModules(); };
    probes.getSystemInfoCombined = [] { return noSystemInfo(); };
    // The module list holds this one factory, so no other tab's module adds its work to the
    // measurement.
    BoostScreen screen(BoostScreen::Args{0, std::nullopt, {}}, env, BoostModuleList{{factory}}, probes);
    screen.resize(1100, 720);
    screen.show();
    QCoreApplication::processEvents();
    // The listing and the icon lookup, done before any measured opening.
    QCoro::waitFor(module->_loadAppUpdates(true));
    // Needs the list stored by the load above, since it looks up icons for exactly those updates.
    QCoro::waitFor(module->_loadUpdateIconsAsync(module->appUpdates()));
    // Without a full map the rows would be timed without their pictures, so the run stops here.
    if (module->appUpdateIcons().size() != updateCount()) {
        std::fprintf(stderr, "the icon map did not arrive\n");
        return 1;
    }

    std::vector<double> builds;
    std::vector<double> frames;
    std::vector<double> cpu;
    for (int i = 0; i < opens; ++i) {
        // Leaves the tab first, so that each measured selection is a real change of tab; the
        // events this causes are handled before the clock starts.
        QCoro::waitFor(screen._selectTab(kOverviewTab));
        QCoreApplication::processEvents();
        // Views of earlier openings may still be children of the screen. Remembering them lets the
        // search below pick out the one this opening made.
        const QList<QWidget*> before = screen.findChildren<QWidget*>(QStringLiteral("appUpdatesRows"));
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        QCoro::waitFor(screen._selectTab(kAppUpdatesTab));
        // Taken once the selection's task is done, before waiting for the paint.
        builds.push_back(double(clock.nsecsElapsed()) / 1e6);
        QWidget* view = nullptr;
        for (QWidget* w : screen.findChildren<QWidget*>(QStringLiteral("appUpdatesRows")))
            if (!before.contains(w)) view = w;
        FirstPaint watcher;
        if (view) view->installEventFilter(&watcher);
        QElapsedTimer limit;
        limit.start();
        // Turns the event loop in slices of up to 5 ms until the view is painted, and gives up
        // after 2 s so that a view that is never painted cannot hang the run.
        while (view && !watcher.painted && limit.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Read from the same clock as the build time, so this figure includes the build.
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
        if (view) view->removeEventFilter(&watcher);
    }
    const std::vector<double> laterBuilds(builds.begin() + 1, builds.end());
    const std::vector<double> laterFrames(frames.begin() + 1, frames.end());
    const std::vector<double> laterCpu(cpu.begin() + 1, cpu.end());
    std::printf(
        "tab 27 with %d updates and their icons, first opening (the pictures in view decoded): built in %.1f "
        "ms, "
        "painted after %.1f ms\n"
        "later openings: built in median %.1f ms (worst %.1f ms); built, laid out and painted in median %.1f "
        "ms "
        "of wall time (worst %.1f ms), %.1f ms of UI-thread CPU time, over %d opens (aim: under 30 ms)\n",
        updateCount(), builds.front(), frames.front(), median(laterBuilds),
        *std::max_element(laterBuilds.begin(), laterBuilds.end()), median(laterFrames),
        *std::max_element(laterFrames.begin(), laterFrames.end()), median(laterCpu), opens - 1);
    return 0;
}
