#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "watchdog/supervisor.h"
#include "watchdog_test_support.h"

namespace vantrel::watchdog {
namespace {

using namespace std::chrono_literals;
using testing::fakeRunnerPath;
using testing::linesStartingWith;
using testing::LogCapture;
using testing::readLines;
using testing::TempDir;
using testing::waitUntil;
namespace fs = std::filesystem;

const std::string kBoost12 = R"({"type":"UPDATE_STATE","page":"boost","tab":12})";
const std::string kSetStateBoost12 =
    R"(got {"type":"SET_STATE","page":"boost","tab":12,"winX":-1,"winY":-1,"winW":1100,"winH":720})";
// The same state handed to a runner restarted for the cause.
std::string afterRestart(const std::string& line, const std::string& cause) {
    return line.substr(0, line.size() - 1) + R"(,"restart":")" + cause + "\"}";
}
const std::string kSetStateInitial =
    R"(got {"type":"SET_STATE","page":"dashboard","tab":0,"winX":-1,"winY":-1,"winW":1100,"winH":720})";

// A limit no runner reaches in a test however loaded the machine, and a short one for the tests
// about silence.
constexpr milliseconds kNoKill = 10s;
constexpr milliseconds kShortSilence = 300ms;
// For a runner that answers the state it is sent before its next message: the limit must outlast that
// round trip, which a loaded machine under Wine has been seen to hold past the short limit run after run.
constexpr milliseconds kRoundTripSilence = 2500ms;
// Well past any round trip the link makes, far below the scripts' "for ever".
constexpr milliseconds kShortQuitGrace = 1500ms;

// Drives a Supervisor over the fake runner with short times; counts the device checks and
// balloons it asks for.
class SupervisorFixture {
public:
    SupervisorFixture() : _port(testing::freeLoopbackPort()) {
        _options.timings.waitSlice = 20ms;
        _options.timings.silenceLimit = kNoKill;
        _options.timings.quitGrace = kNoKill;
        _options.timings.quitPoll = 20ms;
        _options.timings.gpuAttemptSleep = 0ms;
        _options.timings.gpuSettle = 0ms;
        _options.timings.gpuNeverReadyWait = 0ms;
        _options.link = LinkServerOptions{_port, 20ms, kMaxLineBytes, 4};
    }

    fs::path log() const { return _dir.path() / "runner.log"; }
    fs::path flagFolder() const { return _dir.path() / "local" / "Vantrel"; }
    fs::path flag() const { return flagFolder() / "graceful_exit.flag"; }
    fs::path file(const std::string& name) const { return _dir.path() / name; }
    std::uint16_t port() const { return _port; }
    SupervisorOptions& options() { return _options; }

    // The runner's arguments: the watchdog's tail, passed on unchanged to every runner.
    std::vector<std::string> tail(const std::vector<std::string>& runs) const {
        std::vector<std::string> args{"--port",       std::to_string(_port), "--log",
                                      log().string(), "--counter",           file("counter").string(),
                                      "--flag",       flag().string(),       "--extra arg"};
        for (const std::string& run : runs) {
            args.push_back("--run");
            args.push_back(run);
        }
        return args;
    }

    std::unique_ptr<Supervisor> make(const std::vector<std::string>& runs, bool withFlagPath = true,
                                     fs::path program = fakeRunnerPath()) {
        SupervisorServices services;
        // A broken case must fail, not restart its runner for ever.
        services.startRunner = [this](const LaunchCommand& command) -> std::unique_ptr<ChildProcess> {
            if (++_startAttempts > kMaxStarts) return nullptr;
            return startChildProcess(command);
        };
        services.probeGpuReady = [this] {
            ++gpuChecks;
            return gpuChecks > gpuFailures;
        };
        services.showRestartBalloon = [this](RestartCause cause) {
            ++balloons;
            std::lock_guard lock(_balloonMutex);
            _balloonCauses.push_back(cause);
        };
        if (withFlagPath) {
            services.flagFolder = [this]() -> std::optional<fs::path> { return flagFolder(); };
        } else {
            services.flagFolder = []() -> std::optional<fs::path> { return std::nullopt; };
        }
        return std::make_unique<Supervisor>(makeLaunchCommand(program, tail(runs)), _options,
                                            std::move(services));
    }

    std::vector<std::string> starts() const { return linesStartingWith(log(), "start "); }
    std::vector<RestartCause> balloonCauses() const {
        std::lock_guard lock(_balloonMutex);
        return _balloonCauses;
    }

    // The runners' log, for failure messages.
    std::string runnerLog() const {
        std::string all = "runner log:\n";
        for (const std::string& line : readLines(log())) all += "  " + line + "\n";
        return all;
    }

    std::atomic<int> gpuChecks{0};
    std::atomic<int> balloons{0};
    int gpuFailures = 0;

private:
    static constexpr int kMaxStarts = 8;
    int _startAttempts = 0;
    mutable std::mutex _balloonMutex;
    std::vector<RestartCause> _balloonCauses;
    TempDir _dir;
    std::uint16_t _port;
    SupervisorOptions _options;
};

// ---- how a runner's end is judged --------------------------------------------------------------

struct OutcomeCase {
    const char* name;
    std::vector<std::string> runs;
    std::size_t cycles;                // runners started
    bool firstKilled = false;          // the first runner was killed for silence
    milliseconds silence = kNoKill;    // the silence limit of this case
    bool staleFlag = false;            // a flag file is left from an earlier run
    bool flagPath = true;              // LOCALAPPDATA known
    milliseconds quitGrace = kNoKill;  // how long a runner that announced its quit may take to end
    bool firstEndedAfterQuit = false;  // the first runner was ended for not ending after its quit
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class SupervisorOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(SupervisorOutcomeTest, EndsOrRestartsAsDocumented) {
    const OutcomeCase& c = GetParam();
    SupervisorFixture f;
    f.options().timings.silenceLimit = c.silence;
    f.options().timings.quitGrace = c.quitGrace;
    if (c.staleFlag) {
        fs::create_directories(f.flag().parent_path());
        std::ofstream(f.flag()) << "1";
    }
    auto supervisor = f.make(c.runs, c.flagPath);
    EXPECT_EQ(supervisor->run(), 0);

    const auto& cycles = supervisor->cycles();
    ASSERT_EQ(cycles.size(), c.cycles) << f.runnerLog();
    EXPECT_EQ(f.starts().size(), c.cycles);
    EXPECT_FALSE(supervisor->startFailed());
    EXPECT_FALSE(cycles.back().restarted);
    for (std::size_t i = 0; i + 1 < cycles.size(); ++i) EXPECT_TRUE(cycles[i].restarted) << "cycle " << i;
    EXPECT_EQ(cycles.front().killedForSilence, c.firstKilled);
    EXPECT_EQ(cycles.front().killedAfterQuit, c.firstEndedAfterQuit);
    if (c.firstKilled || c.firstEndedAfterQuit) {
        EXPECT_EQ(cycles.front().exitCode, kKilledExitCode);
    }
    // One device check and one balloon per restart (the device answers at once here).
    EXPECT_EQ(f.gpuChecks.load(), static_cast<int>(c.cycles - 1));
    EXPECT_EQ(f.balloons.load(), static_cast<int>(c.cycles - 1));
    EXPECT_FALSE(fs::exists(f.flag()));
    EXPECT_FALSE(supervisor->server()->link().running.load());
}

// Ready, then `beats` heartbeats `everyMs` apart.
std::string heartbeatsFor(int beats, int everyMs) {
    std::string script = "connect;ready;";
    for (int i = 0; i < beats; ++i) script += "sleep:" + std::to_string(everyMs) + ";heartbeat;";
    return script;
}
constexpr milliseconds kBeatenSilence = 1500ms;

// Scripts that wait do so for well over the short limit, so only the rule decides.
INSTANTIATE_TEST_SUITE_P(
    Ends, SupervisorOutcomeTest,
    ::testing::Values(
        OutcomeCase{"ExitZeroIsANormalQuit", {"exit:0"}, 1},
        OutcomeCase{"FlagFileAndClosingMessage", {"connect;ready;flag;closing;exit:0"}, 1},
        OutcomeCase{"FlagFileMakesAFailedExitNormal", {"flag;exit:3"}, 1},
        OutcomeCase{"ClosingMessageMakesAFailedExitNormal", {"connect;ready;closing;exit:4"}, 1},
        OutcomeCase{"ClosingMessageWithoutLocalAppData",
                    {"connect;ready;closing;exit:4"},
                    1,
                    false,
                    kNoKill,
                    false,
                    false},
        OutcomeCase{"ClosingThenCrashIsStillANormalQuit", {"connect;ready;closing;crash"}, 1},
        OutcomeCase{"CrashIsRestarted", {"connect;ready;crash", "exit:0"}, 2},
        OutcomeCase{"NonZeroExitIsRestarted", {"exit:1", "exit:1", "exit:0"}, 3},
        OutcomeCase{
            "StaleFlagDoesNotEndTheFirstCycle", {"checkflag;crash", "exit:0"}, 2, false, kNoKill, true},
        OutcomeCase{
            "HangAfterReadyIsKilledAndRestarted", {"connect;ready;hang", "exit:0"}, 2, true, kShortSilence},
        // The quit was announced, then the runner hung on its way out: killed, and not started again.
        OutcomeCase{"HangAfterTheClosingMessageIsANormalQuit",
                    {"connect;ready;closing;hang"},
                    1,
                    true,
                    kRoundTripSilence},
        // Alive for longer than the limit, on its heartbeats alone; the limit leaves a loaded machine
        // room for a late beat.
        OutcomeCase{
            "HeartbeatsKeepARunnerAlive", {heartbeatsFor(20, 100) + "exit:0"}, 1, false, kBeatenSilence},
        OutcomeCase{"SilenceBeforeReadyIsNeverKilled",
                    {"connect;heartbeat;sleep:800;exit:0"},
                    1,
                    false,
                    kShortSilence},
        OutcomeCase{"RunnerThatNeverConnectsIsNeverKilled", {"sleep:800;exit:0"}, 1, false, kShortSilence},
        // Stuck in its exit after the quit (seen under Wine): ended, not waited for, not restarted,
        // whatever it sent before. The sleeps stand for "for ever" and outlast the grace many times.
        OutcomeCase{"FlagWithoutTheLinkThenStuckIsEndedAsAQuit",
                    {"flag;sleep:30000;exit:0"},
                    1,
                    false,
                    kNoKill,
                    false,
                    true,
                    kShortQuitGrace,
                    true},
        OutcomeCase{"ClosingMessageThenStuckIsEndedAsAQuit",
                    {"connect;ready;flag;closing;sleep:30000;exit:0"},
                    1,
                    false,
                    kNoKill,
                    false,
                    true,
                    kShortQuitGrace,
                    true},
        OutcomeCase{"ClosingMessageBeforeReadyThenStuckIsEndedAsAQuit",
                    {"connect;closing;sleep:30000;exit:0"},
                    1,
                    false,
                    kNoKill,
                    false,
                    false,
                    kShortQuitGrace,
                    true},
        // A quit that ends within the grace is its own end.
        OutcomeCase{"SlowQuitWithinTheGraceIsItsOwnEnd",
                    {"connect;ready;flag;closing;sleep:300;exit:0"},
                    1,
                    false,
                    kNoKill,
                    false,
                    true,
                    kShortQuitGrace,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the details of a restart ---------------------------------------------------------------

TEST(Supervisor, RestartedRunnerGetsSameCommandLineAndSavedState) {
    SupervisorFixture f;
    auto supervisor = f.make({"connect;ready;send:" + kBoost12 + ";crash", "connect;ready;exit:0"});
    supervisor->run();

    const auto starts = f.starts();
    ASSERT_EQ(starts.size(), 2u);
    const auto args = [](const std::string& line) { return line.substr(line.find(" args=")); };
    EXPECT_EQ(args(starts[0]), args(starts[1]));
    EXPECT_NE(args(starts[0]).find("|--extra arg|"), std::string::npos);

    EXPECT_EQ(linesStartingWith(f.log(), "got "),
              (std::vector<std::string>{kSetStateInitial, afterRestart(kSetStateBoost12, "crash")}));
}

TEST(Supervisor, StaleFlagsAreDeletedBeforeTheFirstRunner) {
    SupervisorFixture f;
    fs::create_directories(f.flagFolder());
    for (const char* name : {"graceful_exit.flag", "device_loss.flag", "driver_install.flag"})
        std::ofstream(f.flagFolder() / name) << "1";
    f.make({"checkflag;exit:0"})->run();
    EXPECT_EQ(linesStartingWith(f.log(), "flag "), std::vector<std::string>{"flag absent"});
    EXPECT_FALSE(fs::exists(f.flagFolder() / "device_loss.flag"));
    EXPECT_FALSE(fs::exists(f.flagFolder() / "driver_install.flag"));
}

// ---- why a runner is restarted ------------------------------------------------------------------

struct CauseCase {
    const char* name;
    std::string firstRun;  // the runner that does not quit
    milliseconds silence;
    RestartCause cause;
    std::string word;     // on the wire, to the next runner
    std::string logPart;  // in the watchdog's line
};

void PrintTo(const CauseCase& c, std::ostream* os) {
    *os << c.name;
}

class SupervisorCauseTest : public ::testing::TestWithParam<CauseCase> {};

TEST_P(SupervisorCauseTest, TheNextRunnerTheBalloonAndTheLogNameTheCauseSeen) {
    const CauseCase& c = GetParam();
    SupervisorFixture f;
    f.options().timings.silenceLimit = c.silence;
    LogCapture log;
    // The restarted application takes the install's message, and with it the install flag.
    auto supervisor = f.make({c.firstRun, "connect;ready;lower:driver_install.flag;exit:0"});
    supervisor->run();
    ASSERT_EQ(supervisor->cycles().size(), 2u) << f.runnerLog();
    EXPECT_EQ(supervisor->cycles()[0].cause, c.cause);
    EXPECT_EQ(supervisor->cycles()[1].cause, RestartCause::None) << "a quit is no restart";
    EXPECT_EQ(f.balloonCauses(), std::vector<RestartCause>{c.cause});
    const auto got = linesStartingWith(f.log(), "got ");
    ASSERT_EQ(got.size(), 2u) << f.runnerLog();
    EXPECT_EQ(got[0], kSetStateInitial) << "a first start names no cause";
    EXPECT_EQ(got[1], afterRestart(kSetStateInitial, c.word));
    EXPECT_TRUE(log.contains(c.logPart)) << c.logPart;
    EXPECT_FALSE(fs::exists(f.flagFolder() / "device_loss.flag")) << "the runner's flag served once";
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SupervisorCauseTest,
    ::testing::Values(
        CauseCase{"Crash", "connect;ready;crash", kNoKill, RestartCause::Crash, "crash",
                  "the runner crashed"},
        CauseCase{"FailedExit", "connect;ready;exit:3", kNoKill, RestartCause::Crash, "crash",
                  "(exit code 3)"},
        CauseCase{"Hang", "connect;ready;hang", kShortSilence, RestartCause::Hang, "hang", "the runner hung"},
        CauseCase{"CrashWhileRebuildingAfterADeviceLoss", "connect;ready;raise:device_loss.flag;crash",
                  kNoKill, RestartCause::GraphicsReset, "graphics-reset", "lost graphics device"},
        CauseCase{"HangWhileRebuildingAfterADeviceLoss", "connect;ready;raise:device_loss.flag;hang",
                  kShortSilence, RestartCause::GraphicsReset, "graphics-reset", "lost graphics device"},
        CauseCase{"CrashAfterADeviceLossWasOvercome",
                  "connect;ready;raise:device_loss.flag;lower:device_loss.flag;crash", kNoKill,
                  RestartCause::Crash, "crash", "the runner crashed"},
        CauseCase{"HangDuringADriverInstallation", "connect;ready;raise:driver_install.flag;hang",
                  kShortSilence, RestartCause::DriverInstall, "driver-install",
                  "graphics-driver installation"},
        CauseCase{"DriverInstallationOutranksTheDeviceLossItCaused",
                  "connect;ready;raise:driver_install.flag;raise:device_loss.flag;crash", kNoKill,
                  RestartCause::DriverInstall, "driver-install", "graphics-driver installation"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Supervisor, TheInstallFlagIsTheApplicationsToTake) {
    SupervisorFixture f;
    auto supervisor = f.make({"connect;ready;raise:driver_install.flag;crash", "exit:0"});
    supervisor->run();
    ASSERT_EQ(supervisor->cycles().size(), 2u) << f.runnerLog();
    EXPECT_TRUE(fs::exists(f.flagFolder() / "driver_install.flag"))
        << "left for the restarted application, which takes it with the install's message";
}

// The runner as the system reports it when its exit code cannot be read (it was reaped elsewhere,
// or the system refuses): ended, with code 0.
class UnreadableExitCode final : public ChildProcess {
public:
    explicit UnreadableExitCode(std::unique_ptr<ChildProcess> child) : _child(std::move(child)) {}
    ProcessId pid() const override { return _child->pid(); }
    bool waitFor(std::chrono::milliseconds timeout) override { return _child->waitFor(timeout); }
    void terminate(std::uint32_t exitCode) override { _child->terminate(exitCode); }
    std::uint32_t exitCode() override { return _child->waitFor(0ms) ? 0 : kStillActiveExitCode; }

private:
    std::unique_ptr<ChildProcess> _child;
};

TEST(Supervisor, ARunnerKilledForSilenceIsRestartedWhateverItsCodeReads) {
    SupervisorFixture f;
    f.options().timings.silenceLimit = kShortSilence;
    LaunchCommand runner = makeLaunchCommand(fakeRunnerPath(), f.tail({"connect;ready;hang", "exit:0"}));
    SupervisorServices services;
    int started = 0;
    services.startRunner = [&started](const LaunchCommand& command) -> std::unique_ptr<ChildProcess> {
        if (++started > 4) return nullptr;
        auto child = startChildProcess(command);
        return child ? std::make_unique<UnreadableExitCode>(std::move(child)) : nullptr;
    };
    services.probeGpuReady = [] { return true; };
    services.flagFolder = [&f]() -> std::optional<fs::path> { return f.flagFolder(); };
    Supervisor watched(runner, f.options(), std::move(services));
    LogCapture log;
    EXPECT_EQ(watched.run(), 0);
    ASSERT_EQ(watched.cycles().size(), 2u) << f.runnerLog();
    EXPECT_TRUE(watched.cycles()[0].killedForSilence);
    EXPECT_EQ(watched.cycles()[0].exitCode, 0u);
    EXPECT_TRUE(watched.cycles()[0].restarted) << "a hung runner is not a quit";
    EXPECT_TRUE(log.contains("restarting it"));
}

TEST(Supervisor, StartFailureEndsTheWatchdog) {
    SupervisorFixture f;
    LogCapture log;
    auto supervisor = f.make({"exit:0"}, true, testing::binaryFolder() / "no_such_runner");
    EXPECT_EQ(supervisor->run(), 0);
    EXPECT_TRUE(supervisor->startFailed());
    EXPECT_TRUE(supervisor->cycles().empty());
    EXPECT_EQ(f.gpuChecks.load(), 0);
    EXPECT_TRUE(log.contains("could not be started"));
}

struct GpuWaitCase {
    const char* name;
    int failures;  // device checks that fail before one succeeds
    int expectedChecks;
};

void PrintTo(const GpuWaitCase& c, std::ostream* os) {
    *os << c.name;
}

class SupervisorGpuWaitTest : public ::testing::TestWithParam<GpuWaitCase> {};

TEST_P(SupervisorGpuWaitTest, ChecksTheDeviceBeforeRestarting) {
    SupervisorFixture f;
    f.options().timings.gpuAttempts = 5;
    f.gpuFailures = GetParam().failures;
    auto supervisor = f.make({"exit:7", "exit:0"});
    supervisor->run();
    EXPECT_EQ(supervisor->cycles().size(), 2u) << f.runnerLog();
    EXPECT_EQ(f.gpuChecks.load(), GetParam().expectedChecks);
    EXPECT_EQ(f.balloons.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Device, SupervisorGpuWaitTest,
                         ::testing::Values(GpuWaitCase{"ReadyAtOnce", 0, 1},
                                           GpuWaitCase{"ReadyAtThirdAttempt", 2, 3},
                                           GpuWaitCase{"NeverReadyRestartsAnyway", 100, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Supervisor, KeepsSupervisingWhenTheLinkCannotListen) {
    SupervisorFixture f;
    f.options().timings.silenceLimit = kShortSilence;
    LogCapture log;
    net::SocketLibrary library;
    auto holder = net::listenLoopback(f.port(), 1);  // someone else has the port
    ASSERT_TRUE(holder.has_value());
    // The runner stays silent well past the limit and is not killed; its crash is still restarted.
    auto supervisor = f.make({"sleep:700;crash", "exit:0"});
    supervisor->run();
    ASSERT_EQ(supervisor->cycles().size(), 2u) << f.runnerLog();
    EXPECT_FALSE(supervisor->cycles()[0].killedForSilence);
    EXPECT_TRUE(supervisor->cycles()[0].restarted);
    EXPECT_TRUE(log.contains("could not listen"));
}

TEST(Supervisor, StrangerCannotAnnounceANormalQuit) {
    SupervisorFixture f;
    LogCapture log;
    const fs::path go = f.file("go");
    auto supervisor = f.make({"connect;ready;waitfile:" + go.string() + ";crash", "exit:0"});
    auto running = std::async(std::launch::async, [&] { return supervisor->run(); });

    ASSERT_TRUE(waitUntil([&] { return !linesStartingWith(f.log(), "got ").empty(); }));
    testing::LinkClient stranger(f.port());
    stranger.sendLine(R"({"type":"UI_CLOSING"})");
    EXPECT_TRUE(stranger.closedByServer());
    ASSERT_TRUE(waitUntil([&] { return log.contains("refused a link connection"); }));
    std::ofstream(go) << "go";

    running.get();
    ASSERT_EQ(supervisor->cycles().size(), 2u) << f.runnerLog();
    EXPECT_TRUE(supervisor->cycles()[0].restarted);
}

TEST(Supervisor, SavedStateOutlivesEveryRestart) {
    SupervisorFixture f;
    auto supervisor =
        f.make({"connect;ready;send:" + kBoost12 + ";exit:9", "connect;ready;hang", "connect;ready;exit:0"});
    supervisor->run();
    ASSERT_EQ(supervisor->cycles().size(), 3u) << f.runnerLog();
    EXPECT_TRUE(supervisor->cycles()[1].killedForSilence);
    EXPECT_EQ(linesStartingWith(f.log(), "got "),
              (std::vector<std::string>{kSetStateInitial, afterRestart(kSetStateBoost12, "crash"),
                                        afterRestart(kSetStateBoost12, "hang")}))
        << f.runnerLog();
}

}  // namespace
}  // namespace vantrel::watchdog
