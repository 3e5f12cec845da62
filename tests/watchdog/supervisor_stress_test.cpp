// A supervisor under load, by hand: a runner that hangs after every start, hostile clients on the link
// (closing messages, announcements, endless lines, silent connections) and four spinning threads. Every
// hang must end in a restart. Not part of the suite (it runs for a minute and loads the machine):
//
//   test_watchdog --gtest_also_run_disabled_tests --gtest_filter='SupervisorStress.*'
//
// STRESS_CYCLES sets the number of runners (40); STRESS_IGNORE_SIGCHLD=1 runs it as a starter that
// ignores SIGCHLD would (the system then reaps the runners and their exit codes cannot be read).

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "watchdog/supervisor.h"
#include "watchdog_test_support.h"

namespace vantrel::watchdog {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(SupervisorStress, DISABLED_EveryHangIsRestartedUnderHostileTrafficAndLoad) {
#ifndef _WIN32
    if (std::getenv("STRESS_IGNORE_SIGCHLD")) std::signal(SIGCHLD, SIG_IGN);
#endif
    const int wanted = std::getenv("STRESS_CYCLES") ? std::atoi(std::getenv("STRESS_CYCLES")) : 40;
    TempDir dir;
    const std::uint16_t port = testing::freeLoopbackPort();
    SupervisorOptions options;
    options.timings.waitSlice = 100ms;
    options.timings.silenceLimit = 600ms;
    options.timings.gpuAttemptSleep = 0ms;
    options.timings.gpuSettle = 0ms;
    options.timings.gpuNeverReadyWait = 0ms;
    options.link = LinkServerOptions{port, 20ms, kMaxLineBytes, 4};
    const fs::path flag = dir.path() / "local" / "Vantrel" / "graceful_exit.flag";
    const std::vector<std::string> args{
        "--port", std::to_string(port),
        "--log",  (dir.path() / "runner.log").string(),
        "--flag", flag.string(),
        "--run",  "connect;ready;heartbeat;sleep:50;heartbeat;sleep:50;heartbeat;hang"};
    std::atomic<int> starts{0};
    SupervisorServices services;
    services.startRunner = [&](const LaunchCommand& command) -> std::unique_ptr<ChildProcess> {
        if (++starts > wanted) return nullptr;
        return startChildProcess(command);
    };
    services.probeGpuReady = [] { return true; };
    services.flagFolder = [flag]() -> std::optional<fs::path> { return flag.parent_path(); };
    Supervisor supervisor(makeLaunchCommand(testing::fakeRunnerPath(), args), options, std::move(services));

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (unsigned seed = 0; seed < 4; ++seed) {
        threads.emplace_back([&stop, port, seed] {
            std::mt19937 random(seed);
            while (!stop) {
                testing::LinkClient client(port);
                switch (random() % 6) {
                    case 0:
                        client.sendLine(R"({"type":"UI_CLOSING"})");
                        break;
                    case 1:
                        client.sendLine(R"({"type":"UI_READY"})");
                        break;
                    case 2:
                        client.sendRaw(std::string(9000, 'x'));
                        break;
                    case 3:
                        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
                        break;
                    case 4:
                        client.sendLine(R"({"type":"UPDATE_STATE","page":"boost","tab":3})");
                        break;
                    default:
                        break;
                }
            }
        });
        threads.emplace_back([&stop] {
            volatile unsigned long spin = 0;
            while (!stop) spin = spin + 1;
        });
    }
    supervisor.run();
    stop = true;
    for (std::thread& thread : threads) thread.join();

    const auto& cycles = supervisor.cycles();
    ASSERT_EQ(cycles.size(), static_cast<std::size_t>(wanted));
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        const SupervisorCycle& c = cycles[i];
        EXPECT_TRUE(c.killedForSilence) << "cycle " << i;
        EXPECT_TRUE(c.restarted) << "cycle " << i << ": exit code " << c.exitCode << ", closing " << c.closing
                                 << ", flag " << c.flagFound;
    }
    std::printf("%zu runners, every hang restarted\n", cycles.size());
}

}  // namespace
}  // namespace vantrel::watchdog
