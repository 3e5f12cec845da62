// Timing harness for the watchdog (run by hand: build/linux/bin/bench_watchdog).
//
// 1. Restart latency: from the moment the runner crashes to the moment the next runner is
//    running its main(), with the device check answering at once and the documented waits set
//    to zero. Measured with the fake runner, which stamps both moments on the system's
//    monotonic clock.
// 2. Link throughput: lines per second through the real server over loopback TCP, and through
//    the framing and line handling alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "watchdog/child_process.h"
#include "watchdog/link_protocol.h"
#include "watchdog/log.h"
#include "watchdog/net.h"
#include "watchdog/state_server.h"
#include "watchdog/supervisor.h"
#include "watchdog/user_folders.h"

namespace {

using namespace std::chrono_literals;
using namespace vantrel::watchdog;
namespace fs = std::filesystem;

// Runs a fake runner under the real Supervisor and pushes generated lines through the real
// StateServer, then prints summaries. Restart times come from the runner's log: each start and
// crash is stamped in microseconds there, and measureRestarts() pairs the stamps once the
// supervisor has returned. measureProcessStart() gives the cost of a bare process start to compare
// with. measureFraming() and measureLink() handle the same sampleStream() text, first in memory
// and then over a socket, so their difference is what the socket path adds. The measurements run
// one after another and don't compete with each other.
struct Stats {
    double min = 0, median = 0, p95 = 0, max = 0;
};

Stats summarize(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    // The position is rounded down: with 30 values the median is index 14 (from 14.5) and p95 is
    // index 27 (from 27.55).
    const auto at = [&](double q) { return values[static_cast<std::size_t>(q * (values.size() - 1))]; };
    return Stats{values.front(), at(0.5), at(0.95), values.back()};
}

// Reads the number that directly follows the key, stopping at the first character that isn't a
// digit. Returns -1 when the key is absent.
long long stamp(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + key.size()));
}

// Runs `restarts` crash-and-restart cycles; returns crash-to-next-start times in milliseconds.
std::vector<double> measureRestarts(int restarts, const std::string& crashScript) {
    const fs::path dir =
        fs::temp_directory_path() / ("vantrel-bench-watchdog-" + std::to_string(currentProcessId()));
    // Clears what an earlier process with the same id may have left, since old lines in the log
    // would be paired as if they were new.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path log = dir / "runner.log";

    net::SocketLibrary library;
    std::uint16_t port = 0;
    // Port 0 lets the system choose a free port. The number found goes both to the runner's
    // arguments and to the supervisor's link options, which must agree.
    if (auto probe = net::listenLoopback(0, 1)) port = net::portOf(*net::localEndpoint(*probe));

    std::vector<std::string> args{"--port",     std::to_string(port), "--log",
                                  log.string(), "--counter",          (dir / "counter").string()};
    // The same command line serves every start: one script per wanted crash, then a clean exit.
    // For 30 restarts that is 31 scripts, and the last one is what lets supervisor.run() return.
    for (int i = 0; i < restarts; ++i) args.insert(args.end(), {"--run", crashScript});
    args.insert(args.end(), {"--run", "exit:0"});

    SupervisorOptions options;
    options.timings.waitSlice = 5000ms;  // the runner's end wakes the wait at once anyway
    options.timings.gpuAttemptSleep = 0ms;
    options.timings.gpuSettle = 0ms;
    options.timings.gpuNeverReadyWait = 0ms;
    options.link.port = port;
    options.link.pollInterval = 50ms;
    SupervisorServices services;
    services.probeGpuReady = [] { return true; };
    services.flagFolder = []() -> std::optional<fs::path> { return std::nullopt; };

    Supervisor supervisor(makeLaunchCommand(ownFolder() / "watchdog_fake_runner", args), options, services);
    supervisor.run();

    std::vector<long long> starts, crashes;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("start ", 0) == 0) starts.push_back(stamp(line, " us="));
        if (line.rfind("crash ", 0) == 0) crashes.push_back(stamp(line, " us="));
    }
    std::vector<double> gaps;
    // Runner i writes crash i and its successor writes start i + 1; start 0 is the first launch
    // and follows no crash. A crash at 4000 us and a next start at 5100 us give 1.1 ms. A crash
    // with no later start is dropped.
    for (std::size_t i = 0; i < crashes.size() && i + 1 < starts.size(); ++i) {
        gaps.push_back(static_cast<double>(starts[i + 1] - crashes[i]) / 1000.0);
    }
    fs::remove_all(dir);
    return gaps;
}

// For comparison: how long the system alone takes from starting the runner to its main().
std::vector<double> measureProcessStart(int count) {
    const fs::path log =
        fs::temp_directory_path() / ("vantrel-bench-start-" + std::to_string(currentProcessId()));
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        // With the old log gone, the first line read below belongs to this start.
        fs::remove(log);
        // Comparable with the runner's stamp only because both processes read the system's
        // monotonic clock; a clock private to one process would make the difference meaningless.
        const long long before = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        auto child = startChildProcess(makeLaunchCommand(ownFolder() / "watchdog_fake_runner",
                                                         {"--log", log.string(), "--run", "exit:0"}));
        // Ends the series at the first failed start; the n in the printed row then shows fewer
        // samples than asked for.
        if (!child) break;
        // The log is read only after the runner has ended, so its start line has been written.
        child->waitFor(10s);
        std::ifstream in(log);
        std::string line;
        std::getline(in, line);
        times.push_back(static_cast<double>(stamp(line, " us=") - before) / 1000.0);
    }
    fs::remove(log);
    return times;
}

void printRestarts(const char* what, const std::vector<double>& gaps) {
    const Stats s = summarize(gaps);
    std::printf("%-52s n=%zu  min %.2f  median %.2f  p95 %.2f  max %.2f ms\n", what, gaps.size(), s.min,
                s.median, s.p95, s.max);
}

// Three heartbeats to one state update, with the updates at indexes 3, 7, 11 and so on. Those
// updates carry tab -1 and the closing line carries the line count, so a saved tab equal to the
// count can come only from the closing line.
std::string sampleStream(int lines) {
    std::string stream;
    for (int i = 0; i < lines; ++i) {
        if (i % 4 == 3) {
            stream +=
                R"({"type":"UPDATE_STATE","page":"dashboard","tab":-1,"winX":120,"winY":80,"winW":1280,"winH":720})";
        } else {
            stream += R"({"type":"HEARTBEAT"})";
        }
        stream += "\r\n";
    }
    // The last line tells the reader that everything before it was handled.
    stream += R"({"type":"UPDATE_STATE","page":"boost","tab":)" + std::to_string(lines) + "}\n";
    return stream;
}

void measureFraming(int lines) {
    const std::string stream = sampleStream(lines);
    StateServer server;
    LineFramer framer;
    const auto begin = std::chrono::steady_clock::now();
    // Loopback reads arrive in chunks of a few kilobytes.
    for (std::size_t at = 0; at < stream.size(); at += 4096) {
        // The cut falls anywhere in a line, so the framer has to keep the unfinished rest until
        // the next chunk. The last chunk is simply shorter.
        framer.feed(
            std::string_view(stream).substr(at, 4096),
            [&](std::string_view line) { server.handleLine(line); }, [](std::size_t) {});
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%-52s %.2f M lines/s (%.0f MB/s)\n", "framing + line handling, in memory",
                lines / seconds / 1e6, stream.size() / seconds / 1e6);
}

void measureLink(int lines) {
    const std::string stream = sampleStream(lines);
    StateServer server(LinkServerOptions{0, 50ms, kMaxLineBytes, 4});
    // Set before the thread starts, so the server loop doesn't find the flag still cleared.
    server.link().running.store(true);
    // The client below connects from this very process, so its own id is the one to publish as the
    // runner's.
    server.publishRunner([] { return currentProcessId(); });
    std::thread thread([&] { server.runStateServer(); });
    // Waits until the server thread has tried to listen. Port 0 was requested, so server.port() is
    // useful only after this has succeeded.
    if (!server.setUpResult().get()) {
        std::printf("link: could not listen\n");
        server.link().running.store(false);
        thread.join();
        return;
    }
    {
        net::SocketLibrary library;
        auto client = net::connectLoopback(server.port());
        // Starts after the connection is made, so only sending and handling are timed. sendAll()
        // returning means the bytes were handed over, not that they were handled; the clock
        // therefore stops only when the closing line's tab shows in the saved state.
        const auto begin = std::chrono::steady_clock::now();
        if (client) net::sendAll(*client, stream);
        while (server.savedState().tab != lines) std::this_thread::yield();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        std::printf("%-52s %.2f M lines/s (%.0f MB/s)\n", "link over loopback TCP (client to handled)",
                    lines / seconds / 1e6, stream.size() / seconds / 1e6);
    }
    // Clearing the flag tells the server loop to end; without it join() would wait forever.
    server.link().running.store(false);
    thread.join();
}

}  // namespace

int main(int argc, char** argv) {
    const int restarts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    setLogSink([](std::string_view) {});  // the supervisor's restart lines would drown the figures

    std::printf("vantrel_watchdog benchmark (%d restarts per row)\n", restarts);
    // The part of a restart that the system needs anyway; what the next two rows show beyond it is
    // the watchdog's own share and the detection of the crash.
    printRestarts("runner start alone (spawn -> its main), reference", measureProcessStart(restarts));
    printRestarts("crash -> next runner started (no link)", measureRestarts(restarts, "crash"));
    printRestarts("crash -> next runner started (after UI_READY)",
                  measureRestarts(restarts, "connect;ready;crash"));
    measureFraming(2'000'000);
    measureLink(2'000'000);
    return 0;
}
