// The controller tab's live test driven by a stream of reports: a feeder thread hands DualSense reports
// to the fake HID backend at 1,000 a second (sticks always moving, a face button changing every
// 250 ms), the link publishes at most one state per 8 ms (about 125 a second) and the "Contrôles"
// sub-tab, shown in a window, follows it. Prints, per published state:
//  - update: the view's own handling of the new state (every widget told, those that changed marked
//    for repaint), on the interface thread;
//  - update + paint: the same followed by painting the window's dirty part at once, in wall time and in
//    the interface thread's processor time (the wall time also holds the waits of a loaded machine);
//  - the picture's recolourings against the states (recoloured only when a button changed);
//  - the interface thread's processor time over the run (also handling and decoding the 1,000
//    messages a second) as a share of one core.
// Run by hand:
//   build/linux/bin/bench_controller [seconds=10]
#include "app/screens/boost/boost_session.h"
#include "app/screens/boost/tabs/controller/controller_module.h"
#include "app/screens/boost/tabs/controller/controller_test_view.h"
#include "app/screens/boost/tabs/controller/controller_widgets.h"
#include "bench/support/bench_host.h"
#include "tests/support/fake_hid_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

const std::string kBenchPad =
    "\\\\?\\hid#vid_054c&pid_0ce6&mi_03#8&1f3a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Sticks on circles, a face button every 250 ms: what a player testing the pad does.
QByteArray benchReport(int sequence) {
    const double angle = sequence * 0.013;
    QByteArray bytes(64, '\0');
    bytes[0] = 0x01;
    bytes[1] = char(128 + int(120 * std::cos(angle)));
    bytes[2] = char(128 + int(120 * std::sin(angle)));
    bytes[3] = char(128 + int(90 * std::cos(angle * 1.7)));
    bytes[4] = char(128 + int(90 * std::sin(angle * 1.7)));
    bytes[5] = char((sequence / 4) % 256);
    bytes[6] = char(255 - (sequence / 4) % 256);
    bytes[8] = char(0x08 | ((sequence / 250) % 2 ? 0x20 : 0x00));
    return bytes;
}

struct Spread {
    double median = 0, p90 = 0, max = 0;
};

Spread spreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[values.size() * 9 / 10], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    auto fake = std::make_shared<testing::FakeHidBackend>();
    HidControllerService::installBackend(fake);
    fake->addDevice({kBenchPad, std::nullopt, {hid::UsageStatus::Ok, 1, 5, 0}});

    bench::BenchHost host(kControllerTab);
    bench::BenchEnvironment environment;
    BoostStateStore store;
    boosttabs::ControllerServices services = boosttabs::ControllerServices::live();
    services.loadHistory = [] { return ControllerCalibrationService::CalibHistory{}; };
    boosttabs::ControllerModule module({host, environment, store}, services);
    ControllerLink& link = module.link();

    // Timing around the view's own handler: one slot before it, one after.
    QElapsedTimer clock;
    clock.start();
    qint64 before = 0;
    double cpuBefore = 0;
    QObject::connect(&link._controllerStateNotifier(), &ControllerStateNotifier::changed, [&] {
        before = clock.nsecsElapsed();
        cpuBefore = threadCpuMs();
    });

    ControllerInfo info{QString::fromStdString(kBenchPad), kSonyVendorId, 0x0CE6, ControllerType::ds5};
    startTabWork(module._connectTo(info));
    while (!link.linked()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(boosttabs::_manetteTest(module, host.accentColor()));
    window.resize(900, 900);
    window.show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();  // the picture's load

    std::vector<double> updateUs;
    std::vector<double> paintedUs;
    std::vector<double> paintedCpuUs;
    bool paintNow = false;
    QObject::connect(&link._controllerStateNotifier(), &ControllerStateNotifier::changed, [&] {
        const qint64 handled = clock.nsecsElapsed();
        updateUs.push_back((handled - before) / 1e3);
        if (paintNow) {
            // Paints what the update marked dirty, as the event loop's next update request would.
            QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
            paintedUs.push_back((clock.nsecsElapsed() - before) / 1e3);
            paintedCpuUs.push_back((threadCpuMs() - cpuBefore) * 1e3);
        }
    });
    auto* mockup = window.findChild<boosttabs::ControllerMockupWidget*>();
    if (!mockup) {
        std::printf("no live test card\n");
        return 1;
    }

    const auto run = [&](bool paint) {
        paintNow = paint;
        updateUs.clear();
        paintedUs.clear();
        paintedCpuUs.clear();
        const int recolouredBefore = mockup->recolourings();
        std::atomic<bool> done{false};
        std::thread feeder([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int sequence = 0; sequence < seconds * 1000; ++sequence) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(sequence * 1000));
                fake->feed(kBenchPad, benchReport(sequence));
            }
            done = true;
        });
        const double cpuStart = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        // The event loop waits for events as the application's does; a timer looks for the end.
        QEventLoop loop;
        QTimer finished;
        QObject::connect(&finished, &QTimer::timeout, &loop, [&] {
            if (done) loop.quit();
        });
        finished.start(20);
        loop.exec();
        feeder.join();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        const double cpu = threadCpuMs() - cpuStart;
        const double elapsed = wall.elapsed();
        const Spread update = spreadOf(updateUs);
        std::printf("%s: %zu states in %.1f s (%.0f a second); picture recoloured %d times\n",
                    paint ? "with an immediate paint" : "painted by the event loop", updateUs.size(),
                    elapsed / 1e3, updateUs.size() * 1e3 / elapsed,
                    mockup->recolourings() - recolouredBefore);
        std::printf("  update: median %.0f us, p90 %.0f us, max %.0f us\n", update.median, update.p90,
                    update.max);
        if (paint) {
            const Spread painted = spreadOf(paintedUs);
            const Spread paintedCpu = spreadOf(paintedCpuUs);
            std::printf(
                "  update + paint: median %.0f us, p90 %.0f us, max %.0f us (its processor time: median %.0f "
                "us, "
                "p90 %.0f us, max %.0f us)\n",
                painted.median, painted.p90, painted.max, paintedCpu.median, paintedCpu.p90, paintedCpu.max);
        }
        std::printf("  interface thread: %.1f %% of a core (1,000 messages a second handled and decoded)\n",
                    100.0 * cpu / elapsed);
    };
    run(false);
    run(true);

    // Where a paint goes: each part drawn alone into an image 200 times (its own drawing, without the
    // window system's copy of the window that a paint on screen ends with).
    const auto paintCost = [&](QWidget* part) {
        QImage image(part->size() * part->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(part->devicePixelRatioF());
        std::vector<double> us;
        for (int i = 0; i < 200; ++i) {
            const qint64 start = clock.nsecsElapsed();
            part->render(&image);
            us.push_back((clock.nsecsElapsed() - start) / 1e3);
        }
        return spreadOf(us).median;
    };
    auto* card = window.findChild<boosttabs::ControllerTestCard*>();
    std::printf(
        "one part drawn alone (median): picture %.0f us, a stick view %.0f us, the whole card %.0f us, "
        "the window %.0f us\n",
        paintCost(mockup), paintCost(card->leftStick()), paintCost(card), paintCost(&window));

    module._stopControllerPolling();
    HidControllerService::installBackend(nullptr);
    return 0;
}
