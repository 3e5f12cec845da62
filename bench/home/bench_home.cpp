// Times the home screen with a large library, on the real state object over a real store:
//  - open: construct the screen, lay it out and paint it until the window has painted its first frame
//    with the grid's tiles (no start-up sequence: the state object has already loaded);
//  - keystroke: one key typed into the search field (no debounce: every key reaches the state object,
//    which filters, notifies, and the grid is refreshed), then the event loop runs until the repaint
//    that follows has been painted. The two halves are also shown on their own.
// Run by hand (offscreen platform unless one is set):
//   build/bin/bench_home [entries=5000] [rounds=15] [one entry in N has its own icon: N=2, 0 for none]
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/services/vantrel_provider.h"
#include "app/widgets/app_tile.h"
#include "bench/support/home_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTest>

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

    bench::HomeHost home;
    if (!home.start(entries, iconEvery)) return 1;
    VantrelProvider& provider = home.provider();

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
