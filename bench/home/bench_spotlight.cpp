// What the home screen's first-run tutorial costs the processor while it is shown and the user reads:
// the home screen with a library in a real window, first alone for a while (the idle figure to compare
// with), then the tutorial on each of its steps in turn, each held for the same time without a single
// input. For each it prints the process's processor time over that time (getrusage: user and system,
// every thread) as a share of one core, and how many paint events the window's widgets received per
// second (all of them, and those of the tutorial overlay).
// Run by hand, in a real window (an X server; Xvfb will do):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/linux/bin/bench_spotlight [seconds=10] [entries=60] [step]
// With a step number, only that step is measured (the others are passed at once): for a profiler.
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/widgets/coachmark_overlay.h"
#include "bench/support/home_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vantrel;

namespace {

constexpr double kGoalShare = 0.05;  // of one core

double processorSeconds() {
#ifdef _WIN32
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    const auto seconds = [](const FILETIME& t) {
        return double((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#endif
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

// Counts the paint events delivered to widgets, and those of the overlay and its children.
class PaintCounter : public QObject {
public:
    int paints = 0;
    int overlayPaints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (QObject* at = watched; at; at = at->parent()) {
                if (qobject_cast<CoachmarkOverlay*>(at)) {
                    ++overlayPaints;
                    break;
                }
            }
        }
        return false;
    }
};

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Share {
    double core;  // processor seconds per second
    double paints;
    double overlayPaints;
};

// Lets the event loop run for `seconds` with nothing asked of it, and measures what the process spent.
Share measure(PaintCounter& counter, int seconds) {
    counter.paints = counter.overlayPaints = 0;
    QElapsedTimer wall;
    wall.start();
    const double before = processorSeconds();
    runFor(seconds * 1000);
    const double spent = processorSeconds() - before;
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    return {spent / elapsed, counter.paints / elapsed, counter.overlayPaints / elapsed};
}

void print(const QString& what, const Share& s) {
    std::printf("%s %5.1f %% of a core, %6.1f paints/s (overlay %6.1f)%s\n",
                qPrintable(what.leftJustified(44)), 100 * s.core, s.paints, s.overlayPaints,
                s.core < kGoalShare ? "" : "  over the goal");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(
                stderr,
                "no display: run it in a real window, e.g. xvfb-run -a -s \"-screen 0 1920x1080x24\" "
                "%s\n",
                argv[0]);
            return 2;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int entries = argc > 2 ? std::max(0, std::atoi(argv[2])) : 60;
    const int onlyStep = argc > 3 ? std::atoi(argv[3]) : 0;

    bench::HomeHost home;
    if (!home.start(entries, /*iconEvery=*/3)) return 1;

    DashboardScreen::Hooks hooks;
    hooks.startSequenceOnShow = false;
    hooks.introAtStart = false;
    DashboardScreen screen(home.provider(), hooks);
    screen.resize(1280, 800);
    screen.show();
    if (!QTest::qWaitForWindowExposed(&screen)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    PaintCounter counter;
    app.installEventFilter(&counter);
    // Start-up work (icons, the first layouts) is over before anything is measured.
    runFor(1500);

    std::printf("platform %s, window 1280 x 800, %d entries, %d s per measure, load average %.2f\n",
                qPrintable(QGuiApplication::platformName()), entries, seconds, loadAverage());
    print(QStringLiteral("home screen alone"), measure(counter, seconds));

    screen.showTutorial();
    CoachmarkOverlay* overlay = screen.tutorialOverlay();
    if (!overlay) {
        std::fprintf(stderr, "the tutorial did not show\n");
        return 1;
    }
    double total = 0, worst = 0;
    int measured = 0;
    for (int i = 0; i < overlay->stepCount(); ++i) {
        if (i > 0) QTest::keyClick(overlay, Qt::Key_Right);
        if (onlyStep > 0 && i + 1 != onlyStep) continue;
        // The step's own change (new texts, a new ring) is painted before the quiet time starts.
        runFor(500);
        const CoachmarkStep& step = overlay->steps().at(overlay->index());
        const Share s = measure(counter, seconds);
        print(QStringLiteral("tutorial step %1 (%2)").arg(overlay->index() + 1).arg(step.title.left(26)), s);
        total += s.core;
        worst = std::max(worst, s.core);
        ++measured;
    }
    const double mean = total / std::max(1, measured);
    std::printf(
        "tutorial: mean %.1f %%, worst step %.1f %% of a core (goal under %.0f %%): %s; load average %.2f\n",
        100 * mean, 100 * worst, 100 * kGoalShare, worst < kGoalShare ? "met" : "NOT met", loadAverage());
    return worst < kGoalShare ? 0 : 3;
}
