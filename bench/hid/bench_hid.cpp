// The controller's live input path at 8,000 reports a second: a feeder thread hands 64-byte DualSense
// reports to the fake HID backend on a fixed schedule, the poller's worker reads them and sends one
// message each to the interface thread, which decodes every one as the controller tab does. Prints:
//  - decode: the cost of HidControllerService::parseBytes per report, alone, in a tight loop;
//  - interface thread: its CPU time over the run (handling the messages, decoding, its idle event
//    loop) as a share of one core;
//  - delay: from the worker's read returning a report to the interface thread handling its message;
//  - what arrived: reports fed and delivered, and the rates the worker measured.
// Run by hand:
//   build/linux/bin/bench_hid [seconds=10] [rate=8000]
#include "app/services/hid_controller_service.h"
#include "app/services/hid_poller.h"
#include "tests/support/fake_hid_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

const std::string kPad =
    "\\\\?\\hid#vid_054c&pid_0ce6&mi_03#8&1f3a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

qint64 nowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A DualSense USB report whose vendor bytes carry its sequence number.
QByteArray report(std::uint32_t sequence) {
    QByteArray bytes(64, '\0');
    bytes[0] = 1;
    for (int i = 1; i <= 4; ++i) bytes[i] = char(0x80 + (sequence + i) % 16);
    bytes[8] = char(0x08 | ((sequence & 1) << 5));
    std::memcpy(bytes.data() + 60, &sequence, sizeof(sequence));
    return bytes;
}

std::uint32_t sequenceOf(const QByteArray& bytes) {
    std::uint32_t sequence = 0;
    std::memcpy(&sequence, bytes.constData() + 60, sizeof(sequence));
    return sequence;
}

double decodeNsPerReport() {
    std::vector<QByteArray> reports;
    for (std::uint32_t i = 0; i < 64; ++i) reports.push_back(report(i));
    constexpr int kRounds = 5;
    constexpr int kPerRound = 2'000'000;
    std::vector<double> perReport;
    long checksum = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kPerRound; ++i) {
            const auto state =
                HidControllerService::parseBytes(reports[std::size_t(i) & 63], ControllerType::ds5);
            checksum += state->lx + state->buttons0;
        }
        perReport.push_back(double(timer.nsecsElapsed()) / kPerRound);
    }
    std::sort(perReport.begin(), perReport.end());
    std::printf("decode: median %.1f ns per report (min %.1f, max %.1f; %d x %d reports; checksum %ld)\n",
                perReport[kRounds / 2], perReport.front(), perReport.back(), kRounds, kPerRound, checksum);
    return perReport[kRounds / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 8000;
    const std::uint32_t total = std::uint32_t(seconds) * std::uint32_t(rate);

    decodeNsPerReport();

    auto fake = std::make_shared<testing::FakeHidBackend>();
    fake->addDevice({kPad, std::nullopt, {hid::UsageStatus::Ok, 1, 5, 0}});
    HidControllerService::installBackend(fake);

    std::vector<std::atomic<qint64>> readAt(total);
    fake->setReadObserver([&](const QByteArray& bytes) {
        const std::uint32_t sequence = sequenceOf(bytes);
        if (sequence < total) readAt[sequence].store(nowNs(), std::memory_order_relaxed);
    });

    std::vector<qint64> delays;
    delays.reserve(total);
    std::vector<int> rates;
    std::uint32_t delivered = 0;
    long decodedSum = 0;
    HidPoller poller;
    QObject::connect(&poller, &HidPoller::message, &poller, [&](const HidPollerMessage& m) {
        if (m.type == HidPollerMessage::Type::hz) rates.push_back(m.value);
        if (m.type != HidPollerMessage::Type::state) return;
        const auto state = HidControllerService::parseBytes(m.bytes, ControllerType::ds5);
        decodedSum += state ? state->lx : 0;
        const std::uint32_t sequence = sequenceOf(m.bytes);
        if (sequence < total) delays.push_back(nowNs() - readAt[sequence].load(std::memory_order_relaxed));
        ++delivered;
    });
    poller.start(QString::fromStdString(kPad));

    // The feeder keeps to its schedule whatever the sleeps' granularity: it catches up in small bursts.
    std::atomic<bool> feeding{true};
    const qint64 start = nowNs();
    std::thread feeder([&] {
        const double intervalNs = 1e9 / rate;
        for (std::uint32_t i = 0; i < total; ++i) {
            const qint64 due = start + qint64(i * intervalNs);
            const qint64 wait = due - nowNs();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            fake->feed(kPad, report(i));
        }
        feeding = false;
    });

    const double cpuBefore = threadCpuMs();
    const double processBefore = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!feeding && delivered >= total) loop.quit();
        if (wall.elapsed() > (seconds + 30) * 1000LL) loop.quit();
    });
    check.start(20);
    loop.exec();
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    const double cpuMs = threadCpuMs() - cpuBefore;
    const double processMs = processCpuMs() - processBefore;
    feeder.join();
    poller.stop();
    poller.waitForWorkerEnd(5000);

    std::sort(delays.begin(), delays.end());
    const auto pct = [&](double p) {
        return delays.empty() ? 0.0 : delays[std::size_t(p * (delays.size() - 1))] / 1e3;
    };
    std::printf("fed %u reports at %d/s over %.2f s; delivered %u (decoded sum %ld)\n", total, rate,
                wallMs / 1e3, delivered, decodedSum);
    std::printf(
        "interface thread: %.0f ms CPU over %.0f ms, %.1f %% of a core (%.2f us per report); whole "
        "process %.1f %% of a core\n",
        cpuMs, wallMs, 100.0 * cpuMs / wallMs, delivered ? 1e3 * cpuMs / delivered : 0.0,
        100.0 * processMs / wallMs);
    std::printf("delay read -> delivery: median %.0f us, p90 %.0f us, p99 %.0f us, max %.0f us\n", pct(0.5),
                pct(0.9), pct(0.99), pct(1.0));
    std::printf("rates measured by the worker (Hz):");
    for (int hz : rates) std::printf(" %d", hz);
    std::printf("\n");
    HidControllerService::installBackend(nullptr);
    return delivered == total ? 0 : 1;
}
