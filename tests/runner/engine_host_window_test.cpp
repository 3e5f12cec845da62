// The runner's window: its engine's life, the message handling and the recovery after a lost
// graphics device, with a fake engine, a fake readiness test and recorded (not slept) delays.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "native/simulated_gpu.h"
#include "runner/engine_host_window.h"
#include "runner/runner_log.h"
#include "runner/win32_messages.h"

namespace vantrel::runner::testing {
namespace {

using namespace std::chrono_literals;
// One raw byte, not the UTF-8 sequence of a dash: the log lines are compared byte for byte, so the
// runner has to write exactly this byte.
const std::string kDash = "\x97";

// Records everything the window does through its injected services: readiness probes, delays,
// plug-in registrations and log lines. The lambdas handed out capture the fixture, so a window
// must not outlive the test body that made it.
class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures this fixture, so TearDown has to put the previous one back; a line
        // logged later would otherwise be written into a destroyed vector.
        _previousSink = setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override { setLogSink(_previousSink); }

    // Builds the window around the fixture's factory and recorders but does not create it; each
    // test calls createWindow() itself, so it can set answers or a refusal first. Without a
    // registration of its own, a test gets one that only counts calls, and `registrations` stays 0
    // if it passes another.
    std::unique_ptr<EngineHostWindow> makeWindow(PluginRegistration registration = {}) {
        RecoveryServices recovery;
        recovery.probeGpuReady = [this] {
            ++probes;
            // Sticky on purpose: the flag is gone again once a recovery succeeds, so it can only
            // be seen from inside the wait. One probe that finds it is enough.
            flagUpWhileWaiting = flagUpWhileWaiting || std::filesystem::exists(lossFlag());
            // The probe is counted before the override runs, so an override can decide by
            // `probes`, starting at 1.
            if (probeOverride) return probeOverride();
            return probeAnswers.empty() ? readyByDefault : takeFirst();
        };
        // Returns at once, so a wait of ten seconds costs nothing and the test checks the
        // requested durations instead.
        recovery.sleep = [this](std::chrono::milliseconds d) {
            sleeps.push_back(static_cast<int>(d.count()));
        };
        recovery.deviceLossFlag = [this] { return std::optional<std::filesystem::path>(lossFlag()); };
        if (!registration) {
            registration = [this](host::PluginRegistrar& r) {
                ++registrations;
                lastRegistrar = &r;
            };
        }
        return std::make_unique<EngineHostWindow>(Project{QStringLiteral("data"), {QStringLiteral("a")}},
                                                  factory, registration, recovery);
    }
    // Consumes the oldest scripted answer. The queue must not be empty; the probe checks that
    // before it calls.
    bool takeFirst() {
        const bool b = probeAnswers.front();
        probeAnswers.erase(probeAnswers.begin());
        return b;
    }

    // Only the temporary folder exists beforehand. The fixture never creates the subfolder, so
    // whatever raises the flag has to create it.
    std::filesystem::path lossFlag() const {
        return std::filesystem::path(_flags.path().toStdString()) / "Vantrel" / "device_loss.flag";
    }

    FakeEngineFactory factory;
    // True once a probe has found the loss flag raised; never reset within a test.
    bool flagUpWhileWaiting = false;
    // Answers for the coming probes, used up from the front; `readyByDefault` answers when none
    // are left.
    std::vector<bool> probeAnswers;
    bool readyByDefault = true;
    // When set, replaces both the scripted answers and the default.
    std::function<bool()> probeOverride;
    int probes = 0;
    std::vector<int> sleeps;
    int registrations = 0;
    host::PluginRegistrar* lastRegistrar = nullptr;
    std::vector<std::string> lines;

private:
    LogSink _previousSink;
    // A fresh folder for each test, so a flag left raised by a failed recovery cannot show up in
    // the next one.
    QTemporaryDir _flags;
};

TEST_F(HostWindowTest, WindowHasItsTitleOriginAndSizeAndStaysHiddenUntilTheFirstFrame) {
    auto window = makeWindow();
    ASSERT_TRUE(window->createWindow());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vantrel"));
    EXPECT_EQ(window->geometry(), QRect(10, 10, 1280, 720));
    // The fake engine reports its first frame from a zero timer, which cannot fire before the
    // event loop runs. The window must therefore still be hidden here and appear only during the
    // wait below.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(factory.stats.alive, 1);
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(factory.stats.lastArguments, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
}

TEST_F(HostWindowTest, EngineThatCannotBeBuiltFailsTheWindow) {
    factory.refuse = true;
    auto window = makeWindow();
    EXPECT_FALSE(window->createWindow());
    EXPECT_FALSE(window->hasEngine());
    // Plug-ins are registered only with an engine that was built, so a refused build must not
    // reach the registration.
    EXPECT_EQ(registrations, 0);
}

struct RecoveryCase {
    const char* name;
    std::vector<bool> answers;  // of the readiness test, in order; then "ready"
    bool neverReady;
    // Every delay asked for, in order: 200 for each probe, then a final 500 before the new engine
    // is built.
    std::vector<int> expectedSleeps;
    const char* expectedWaitLine;
};

// Gives n copies of value followed by tail: repeated(50, 200, {500}) has 51 entries. The
// parentheses in the vector's construction matter, as braces would make a vector of the two
// numbers n and value.
std::vector<int> repeated(int n, int value, std::vector<int> tail) {
    std::vector<int> v(n, value);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

class Recovery : public HostWindowTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(Recovery, DestroysTheEngineWaitsForTheDeviceAndBuildsANewOne) {
    const RecoveryCase& c = GetParam();
    probeAnswers = c.answers;
    readyByDefault = !c.neverReady;
    auto window = makeWindow();
    ASSERT_TRUE(window->createWindow());
    // Drops what creating the window may have logged, since the whole list is compared below.
    lines.clear();

    EXPECT_FALSE(std::filesystem::exists(lossFlag()));
    // The whole recovery runs inside this call, as the delays are faked, so its results can be
    // checked right after it without an event loop.
    EXPECT_EQ(window->handleMessage(msg::kGpuRecovery, 0, 0), 0);
    EXPECT_EQ(factory.stats.created, 2);
    // The new engine hears why it was built; the watchdog would have heard of the loss meanwhile.
    EXPECT_EQ(factory.stats.starts,
              (std::vector<EngineStart>{EngineStart::First, EngineStart::AfterDeviceLoss}));
    EXPECT_TRUE(flagUpWhileWaiting) << "a runner ending while it waits ended because of the device";
    EXPECT_FALSE(std::filesystem::exists(lossFlag())) << "the new engine runs: the loss is over";
    EXPECT_EQ(factory.stats.alive, 1) << "the old engine is gone";
    EXPECT_EQ(registrations, 2) << "the new engine gets its plug-ins";
    EXPECT_TRUE(window->hasEngine());
    EXPECT_EQ(sleeps, c.expectedSleeps);
    // One probe for each scripted "no" plus the one that says ready: {false, false} gives 3. A
    // device that never comes back is given up after 50 probes, which at 200 ms each is the 10 s
    // in the log line.
    EXPECT_EQ(probes, c.neverReady ? 50 : static_cast<int>(c.answers.size()) + 1);
    const std::vector<std::string> expected = {
        "[GPU_RECOVERY] WM_GPU_RECOVERY received " + kDash + " recreating engine",
        std::string("[GPU_RECOVERY] ") + c.expectedWaitLine,
        "[GPU_RECOVERY] Engine recreated successfully",
    };
    EXPECT_EQ(lines, expected);
}

// The time in the log line counts only the 200 ms steps: ready at the third probe means 3 x 200 =
// 600 ms, and the closing 500 ms is left out.
INSTANTIATE_TEST_SUITE_P(
    Devices, Recovery,
    ::testing::Values(
        RecoveryCase{"ReadyAtTheFirstAttempt", {}, false, {200, 500}, "GPU ready after 200 ms"},
        RecoveryCase{
            "ReadyAtTheThirdAttempt", {false, false}, false, {200, 200, 200, 500}, "GPU ready after 600 ms"},
        RecoveryCase{"NeverReady",
                     {},
                     true,
                     repeated(50, 200, {500}),
                     "GPU not ready after 10s \x97 attempting anyway"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first recovery uses up both "no" answers, so the second finds the device ready at its first
// probe and must start its count afresh: 200 ms in the log, not 600 plus 200.
TEST_F(HostWindowTest, ASecondRecoveryRunsTheWholeSequenceAgain) {
    probeAnswers = {false, false};
    auto window = makeWindow();
    ASSERT_TRUE(window->createWindow());
    window->handleMessage(msg::kGpuRecovery, 0, 0);
    sleeps.clear();
    lines.clear();
    window->handleMessage(msg::kGpuRecovery, 0, 0);
    EXPECT_EQ(factory.stats.created, 3);
    EXPECT_EQ(factory.stats.alive, 1);
    EXPECT_EQ(registrations, 3);
    EXPECT_EQ(sleeps, (std::vector<int>{200, 500}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "[GPU_RECOVERY] GPU ready after 200 ms");
}

TEST_F(HostWindowTest, FailedRecreationLeavesAnEmptyWindowThatKeepsRunning) {
    auto window = makeWindow();
    ASSERT_TRUE(window->createWindow());
    // Refusing only now lets the first engine be built, so the failure strikes in the middle of a
    // recovery, when the old engine is already destroyed and nothing takes its place.
    factory.refuse = true;
    window->handleMessage(msg::kGpuRecovery, 0, 0);
    EXPECT_FALSE(window->hasEngine());
    EXPECT_EQ(factory.stats.alive, 0);
    EXPECT_EQ(lines.back(), "[GPU_RECOVERY] FATAL: failed to recreate engine");
    // Silent without an engine, the runner is ended by the watchdog: as the device's doing.
    EXPECT_TRUE(std::filesystem::exists(lossFlag()));
    // Messages that need an engine are skipped.
    EXPECT_EQ(window->handleMessage(msg::kFontChange, 0, 0), 0);
    EXPECT_EQ(window->handleMessage(msg::kDisplayChange, 0, 0), 0);
    // A later loss report still gets a new engine once one can be built.
    factory.refuse = false;
    window->handleMessage(msg::kGpuRecovery, 0, 0);
    EXPECT_TRUE(window->hasEngine());
    EXPECT_FALSE(std::filesystem::exists(lossFlag()));
}

// A plug-in hook that records what it sees and answers the messages it is told to.
struct HookProbe {
    std::vector<std::uint32_t> seen;
    std::uint32_t answer = 0xFFFF;
    // Static because the plug-in interface takes a plain function and a context pointer. Returning
    // 1 ends the handling with *result as the message's answer; returning 0 passes the message on.
    static int hook(void* self, VantrelWindowHandle, std::uint32_t message, std::uintptr_t, std::intptr_t,
                    std::intptr_t* result) {
        auto* p = static_cast<HookProbe*>(self);
        // Recorded before the decision, so messages the hook leaves unanswered are seen as well.
        p->seen.push_back(message);
        if (message != p->answer) return 0;
        *result = 77;
        return 1;
    }
};

TEST_F(HostWindowTest, PluginHooksSeeMessagesFirstButNeverTheRecoveryMessage) {
    // Declared before the window so that it outlives it: the hook keeps a bare pointer to this
    // probe.
    HookProbe probe;
    probe.answer = msg::kThemeChanged;
    auto window = makeWindow([&](host::PluginRegistrar& r) {
        VantrelPluginRegistrar* c = r.registrarFor("probe");
        c->api->add_window_message_delegate(c, &HookProbe::hook, &probe);
    });
    ASSERT_TRUE(window->createWindow());
    // Creating the window may already have sent messages through the hook; the exact comparison
    // below must not include them.
    probe.seen.clear();
    EXPECT_EQ(window->handleMessage(msg::kThemeChanged, 0, 0), 77);
    EXPECT_EQ(window->handleMessage(msg::kFontChange, 0, 0), 0);
    EXPECT_EQ(probe.seen, (std::vector<std::uint32_t>{msg::kThemeChanged, msg::kFontChange}));
    probe.seen.clear();
    window->handleMessage(msg::kGpuRecovery, 0, 0);
    // The old engine's hooks are gone; the new engine's hook (same probe) saw no recovery message.
    for (std::uint32_t m : probe.seen) EXPECT_NE(m, msg::kGpuRecovery);
}

#ifndef _WIN32
// Windows has the system's own timers instead (native_messages_win_test.cpp).
TEST_F(HostWindowTest, SystemTimersArrivingOnTheWindowAreKilled) {
    auto window = makeWindow();
    ASSERT_TRUE(window->createWindow());
    auto& backend = QtWindowBackend::instance();
    // The event loop does not run here, so the one-second timers cannot tick by themselves; the
    // tick is handed to the window directly, and handling it must stop the timer.
    for (std::uintptr_t id : {0xF101u, 0xF103u, 0xF1FFu}) {
        ASSERT_TRUE(backend.setTimer(window->handle(), id, 1000));
        EXPECT_EQ(window->handleMessage(msg::kTimer, id, 0), 0);
        EXPECT_FALSE(backend.timerRunning(window->handle(), id)) << std::hex << id;
    }
    ASSERT_TRUE(backend.setTimer(window->handle(), 0xF104, 1000));
    window->handleMessage(msg::kTimer, 0xF104, 0);
    EXPECT_TRUE(backend.timerRunning(window->handle(), 0xF104))
        << "other timers are not the runner's to stop";
    // The backend is shared by the whole process, so a timer left running would outlast this test.
    backend.killTimer(window->handle(), 0xF104);
}
#endif

TEST_F(HostWindowTest, PostedMessagesArriveThroughTheEventLoop) {
    auto window = makeWindow();
    ASSERT_TRUE(window->createWindow());
    auto& backend = QtWindowBackend::instance();
    EXPECT_FALSE(backend.postMessage(window->handle() + 1, msg::kGpuRecovery, 0, 0)) << "unknown window";
    ASSERT_TRUE(backend.postMessage(window->handle(), msg::kGpuRecovery, 0, 0));
    // Posting only queues the message. The count must still be 1 here, as the rebuild can happen
    // only once the wait below runs the event loop.
    EXPECT_EQ(factory.stats.created, 1) << "posted, not sent";
    EXPECT_TRUE(QTest::qWaitFor([&] { return factory.stats.created == 2; }, 5000));
}

#ifndef _WIN32
// The real plug-in in the runner's window: a simulated device loss brings a new engine, whose own
// plug-in instance then watches again. (Windows has a real device instead of the simulated one.)
class HostWindowWithPlugin : public HostWindowTest {
protected:
    void SetUp() override {
        HostWindowTest::SetUp();
        // A random folder name keeps test processes running at the same time from seeing each
        // other's simulated loss.
        std::random_device rd;
        _dir = std::filesystem::temp_directory_path() / ("runner_test_" + std::to_string(rd()));
        std::filesystem::create_directories(_dir);
        lossFile = _dir / "gpu-lost";
        qputenv(native::kGpuLossFileVariable, QByteArray::fromStdString(lossFile.string()));
    }
    void TearDown() override {
        // The variable belongs to the whole process; left set, it would point later tests at a
        // deleted folder.
        qunsetenv(native::kGpuLossFileVariable);
        std::filesystem::remove_all(_dir);
        HostWindowTest::TearDown();
    }
    std::filesystem::path lossFile;

private:
    std::filesystem::path _dir;
};

TEST_F(HostWindowWithPlugin, SimulatedDeviceLossIsRecoveredAndWatchedAgain) {
    // The driver reset ends while the runner waits: at the third look the device is back.
    probeOverride = [this] {
        // Probes 1 and 2 find the file and say "not ready"; probe 3 removes it first. The count
        // runs on across recoveries, so the second loss uses probes 4 to 6 and ends at the third
        // look too.
        if (probes % 3 == 0) std::filesystem::remove(lossFile);
        return !native::simulatedGpuLost();
    };
    auto window = makeWindow(registerPlugins);
    ASSERT_TRUE(window->createWindow());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QtWindowBackend::instance().timerRunning(window->handle(), 0x475056); }, 5000))
        << "the plug-in starts its 2 s check on the window's first message";

    // The file's existence is the loss. The plug-in notices it at one of its 2 s checks and posts
    // the recovery message, so the wait leaves room for several checks.
    std::ofstream(lossFile) << "lost\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return factory.stats.created == 2; }, 10000));
    EXPECT_EQ(factory.stats.alive, 1);
    EXPECT_EQ(sleeps, (std::vector<int>{200, 200, 200, 500}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QtWindowBackend::instance().timerRunning(window->handle(), 0x475056); }, 5000))
        << "the new engine's plug-in watches again";

    // Only an engine whose own plug-in instance is watching can bring about this third build, as
    // the earlier instance went with its engine.
    std::ofstream(lossFile) << "lost\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return factory.stats.created == 3; }, 10000));
    EXPECT_EQ(factory.stats.alive, 1);
}
#endif

}  // namespace
}  // namespace vantrel::runner::testing
