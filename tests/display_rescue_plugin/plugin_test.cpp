// The plug-in's report-once state machine, its hook answers and the fault watch's throttle, with a
// host and a sentinel of the test's own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display_rescue_plugin/fault_watch.h"
#include "display_rescue_plugin/log.h"
#include "display_rescue_plugin/plugin.h"
#include "fake_host.h"

namespace display_rescue::testing {
namespace {

constexpr VantrelWindowHandle kWindow = 0x1234;
constexpr std::uint32_t kWmPaint = 0x000F;
// The UTF-8 bytes of the em dash used in the log lines.
const std::string kDash = "\xE2\x80\x94";

// Lives outside the sentinel because the plug-in owns that object: the test sets removed from
// here, and alive can still be read after the sentinel is deleted.
struct SentinelState {
    bool removed = false;
    int alive = 0;
};

class FakeSentinel : public SentinelDevice {
public:
    explicit FakeSentinel(SentinelState& state) : _state(state) { ++_state.alive; }
    ~FakeSentinel() override { --_state.alive; }
    bool removed() override { return _state.removed; }

private:
    // A reference, so the state must outlive the sentinel. It does, as a member of the fixture,
    // while the registrars are locals of the tests.
    SentinelState& _state;
};

// Runs the plug-in against a fake host and the services built below, and collects its log lines in
// memory. The fault watch is reset on both sides of a test because its state is not tied to a
// plug-in instance.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        fault_watch::resetForTesting();
        // The sink captures this, so TearDown must put the previous one back before the fixture is
        // destroyed.
        _previousSink = setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        setLogSink(_previousSink);
        fault_watch::resetForTesting();
    }

    // Builds the plug-in's outside services from lambdas that record their use in the fixture. By
    // default creation succeeds and no engine module is found, so no fault watch is installed.
    PluginServices services(bool sentinelCreates = true, EngineModule engine = {}) {
        PluginServices s;
        s.createSentinel = [this, sentinelCreates](void* adapter) -> std::unique_ptr<SentinelDevice> {
            // Recorded before the failure branch, so the adapter is known even when creation
            // returns null.
            adapterSeen = adapter;
            if (!sentinelCreates) return nullptr;
            return std::make_unique<FakeSentinel>(sentinel);
        };
        s.findEngineModule = [engine] { return engine; };
        s.installFaultWatch = [this] {
            ++installs;
            return true;
        };
        return s;
    }

    std::unique_ptr<vantrel::host::PluginRegistrar> makeRegistrar(bool withAdapter = true) {
        // The view's handle differs from kWindow, so a timer or post aimed at the view instead of
        // the message's window would fail the checks.
        VantrelView view{0x99, withAdapter ? &adapter : nullptr};
        return std::make_unique<vantrel::host::PluginRegistrar>(backend, true, view);
    }

    // Offers a message as the runner would; returns whether a delegate answered it.
    bool offer(vantrel::host::PluginRegistrar& registrar, std::uint32_t message, std::uintptr_t wparam = 0,
               std::intptr_t* result = nullptr) {
        std::intptr_t r = -1;
        const bool answered = registrar.offerMessage(kWindow, message, wparam, 0, &r);
        if (result) *result = r;
        return answered;
    }

    // Counts only exact recovery messages to kWindow with zero parameters. Comparing it with the
    // size of backend.posted reveals a post of any other kind.
    int recoveryPosts() const {
        int n = 0;
        for (const auto& p : backend.posted)
            if (p == PostedMessage{kWindow, kWmGpuRecovery, 0, 0}) {
                ++n;
            }
        return n;
    }
    bool timerRunning() const { return backend.timers.count({kWindow, kTimerId}) == 1; }

    FakeBackend backend;
    VantrelSoftAdapter adapter{sizeof(VantrelSoftAdapter), "test adapter"};
    SentinelState sentinel;
    void* adapterSeen = nullptr;
    int installs = 0;
    std::vector<std::string> lines;

private:
    LogSink _previousSink;
};

// ---- The state machine as a table of message sequences ----
//   m  a message that is not a timer        o  a timer of someone else
//   .  the plug-in's tick, device fine      x  the plug-in's tick after the device was removed
struct MachineCase {
    const char* name;
    // False gives the view a null adapter, while sentinelCreates false makes creation itself fail.
    // Both must end with no sentinel.
    bool adapter;
    bool sentinelCreates;
    const char* steps;
    const char* answers;  // per step: 1 answered by the plug-in (result 0), 0 left to the runner
    int posts;
    // Whether the loss was reported, seen from outside as the fault watch being armed at the end.
    bool handled;
    // False after a report, which stops the timer even though later ticks are still answered.
    bool timerRunningAtEnd;
};

class PluginStateMachine : public PluginTest, public ::testing::WithParamInterface<MachineCase> {};

TEST_P(PluginStateMachine, AnswersTicksAndReportsAtMostOnce) {
    const MachineCase& c = GetParam();
    auto registrar = makeRegistrar(c.adapter);
    registerWithRegistrar(registrar->registrarFor("DisplayRescuePluginCApi"), services(c.sentinelCreates));
    ASSERT_EQ(registrar->pluginCount(), 1u);

    std::string answers;
    for (const char* s = c.steps; *s; ++s) {
        std::intptr_t result = -1;
        bool answered = false;
        switch (*s) {
            case 'm':
                answered = offer(*registrar, kWmPaint, 0, &result);
                break;
            case 'o':
                // Any id other than kTimerId would do here.
                answered = offer(*registrar, kWmTimer, 0xF101, &result);
                break;
            case 'x':
                // The flag stays set, so every later step of the sequence sees a removed device
                // too.
                sentinel.removed = true;
                [[fallthrough]];
            case '.':
                answered = offer(*registrar, kWmTimer, kTimerId, &result);
                break;
        }
        // Collecting the answers as text compares the whole sequence at once: "m..m." must give
        // "01101".
        answers.push_back(answered ? '1' : '0');
        if (answered) {
            EXPECT_EQ(result, 0) << "step " << (s - c.steps);
        }
    }
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(recoveryPosts(), c.posts);
    EXPECT_EQ(static_cast<int>(backend.posted.size()), c.posts) << "nothing else is ever posted";
    EXPECT_EQ(timerRunning(), c.timerRunningAtEnd);
    EXPECT_EQ(fault_watch::armed(), c.handled) << "a report arms the fault watch";
    // Counts starts, not running timers, so it is 1 even where a report has stopped the timer. It
    // also holds for "x", whose only message is both the first one and the tick that finds the
    // loss.
    EXPECT_EQ(backend.timersSet, 1) << "the timer starts once, on the first message";
}

// In "..xxx" the first tick starts the timer and both dots find the device fine. The first x posts
// the report, stops the timer and arms the watch, and the last two are answered without a second
// post.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PluginStateMachine,
    ::testing::Values(MachineCase{"HealthyDeviceKeepsTicking", true, true, "m..m.", "01101", 0, false, true},
                      MachineCase{"LossReportedOnceThenTicksStillAnswered", true, true, "..xxx", "11111", 1,
                                  true, false},
                      MachineCase{"LossAtTheFirstTick", true, true, "x", "1", 1, true, false},
                      MachineCase{"OtherTimersAreLeftToTheRunner", true, true, "o.o", "010", 0, false, true},
                      MachineCase{"NoSentinelWhenCreationFails", true, false, ".xx", "111", 0, false, true},
                      MachineCase{"NoSentinelWithoutAnAdapter", false, true, ".xx", "111", 0, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginTest, LogsTheDocumentedLinesInOrder) {
    auto registrar = makeRegistrar();
    registerWithRegistrar(registrar->registrarFor("DisplayRescuePluginCApi"), services());
    offer(*registrar, kWmPaint);
    offer(*registrar, kWmTimer, kTimerId);
    sentinel.removed = true;
    offer(*registrar, kWmTimer, kTimerId);
    // Repeats the tick after the loss. The comparison is exact, so a second report would show up
    // as extra lines.
    offer(*registrar, kWmTimer, kTimerId);
    const std::vector<std::string> expected = {
        "[GPU_RECOVERY] Sentinel D3D device created",
        "[GPU_RECOVERY] Plugin initialized",
        "[GPU_RECOVERY] Watchdog started (2 s interval)",
        "[GPU_RECOVERY] Device loss detected " + kDash + " activating exception handler",
        "[GPU_RECOVERY] Posting WM_GPU_RECOVERY",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(PluginTest, TimerAndReportGoToTheWindowOfTheFirstMessage) {
    auto registrar = makeRegistrar();
    registerWithRegistrar(registrar->registrarFor("x"), services());
    // Differs from kWindow, for which the later tick is offered. The report must still go to the
    // window remembered from the first message.
    constexpr VantrelWindowHandle kFirst = 0x777;
    std::intptr_t result = -1;
    registrar->offerMessage(kFirst, kWmPaint, 0, 0, &result);
    EXPECT_EQ(backend.timers.count({kFirst, kTimerId}), 1u);
    EXPECT_EQ((backend.timers[{kFirst, kTimerId}]), kTimerPeriodMs);
    sentinel.removed = true;
    registrar->offerMessage(kWindow, kWmTimer, kTimerId, 0, &result);
    ASSERT_EQ(backend.posted.size(), 1u);
    EXPECT_EQ(backend.posted[0].window, kFirst);
}

TEST_F(PluginTest, SentinelIsCreatedOnTheViewsAdapter) {
    auto registrar = makeRegistrar();
    registerWithRegistrar(registrar->registrarFor("x"), services());
    // No message has been offered yet, so registration alone must have created the sentinel.
    EXPECT_EQ(adapterSeen, &adapter);
}

TEST_F(PluginTest, NoViewMeansNoSentinelButTicksAreAnswered) {
    // Built without a view at all, unlike the cases whose view merely lacks an adapter.
    vantrel::host::PluginRegistrar registrar(backend, false);
    registerWithRegistrar(registrar.registrarFor("x"), services());
    EXPECT_EQ(sentinel.alive, 0);
    sentinel.removed = true;
    EXPECT_TRUE(offer(registrar, kWmTimer, kTimerId));
    EXPECT_TRUE(backend.posted.empty());
}

TEST_F(PluginTest, DestructionStopsTimerRemovesHookReleasesSentinelAndDisarms) {
    auto registrar = makeRegistrar();
    registerWithRegistrar(registrar->registrarFor("x"), services());
    offer(*registrar, kWmPaint);
    // Armed directly rather than through a loss, because a report would already have stopped the
    // timer and left nothing for the timer check after destruction to prove.
    fault_watch::arm();
    ASSERT_EQ(registrar->delegateCount(), 1u);
    ASSERT_EQ(sentinel.alive, 1);
    ASSERT_TRUE(timerRunning());

    // Destroys only the plug-ins and keeps the registrar, so its delegate count can still be read.
    registrar->destroyPlugins();
    EXPECT_FALSE(timerRunning());
    EXPECT_EQ(registrar->delegateCount(), 0u);
    EXPECT_EQ(sentinel.alive, 0);
    EXPECT_FALSE(fault_watch::armed());
}

TEST_F(PluginTest, NextEngineInstanceWatchesAgainAndCanReportAgain) {
    for (int engine = 0; engine < 2; ++engine) {
        // The sentinel state outlives each engine, so the loss left by the previous round has to
        // be cleared first.
        sentinel.removed = false;
        auto registrar = makeRegistrar();
        registerWithRegistrar(registrar->registrarFor("x"), services());
        offer(*registrar, kWmPaint);
        EXPECT_TRUE(timerRunning()) << "engine " << engine;
        sentinel.removed = true;
        offer(*registrar, kWmTimer, kTimerId);
        // The backend keeps the posts of both rounds, so the total is 1 after the first engine and
        // 2 after the second.
        EXPECT_EQ(recoveryPosts(), engine + 1);
    }
}

TEST_F(PluginTest, EngineLibraryRangeIsLoggedAndTheFaultWatchInstalled) {
    // The range spans 0x801000 - 0x7ff000 = 0x2000, which is the 8192 bytes expected in the log
    // line.
    const EngineModule engine{true, ModuleRange{"Qt6Gui.dll", 0x7ff000, 0x801000}};
    auto registrar = makeRegistrar();
    registerWithRegistrar(registrar->registrarFor("x"), services(true, engine));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[GPU_RECOVERY] Qt6Gui.dll: 0x7ff000 " + kDash + " 0x801000 (8192 bytes)");
    EXPECT_EQ(installs, 1);
    ASSERT_TRUE(fault_watch::engineRange());
    EXPECT_EQ(fault_watch::engineRange()->start, 0x7ff000u);
}

TEST_F(PluginTest, EngineLibraryWithoutReadableInformationStillGetsTheFaultWatch) {
    auto registrar = makeRegistrar();
    // The module is found but has no range. The watch is installed all the same, no range is
    // stored, and the log begins with the sentinel line instead of a range line.
    registerWithRegistrar(registrar->registrarFor("x"), services(true, EngineModule{true, std::nullopt}));
    EXPECT_EQ(installs, 1);
    EXPECT_FALSE(fault_watch::engineRange());
    EXPECT_EQ(lines.front(), "[GPU_RECOVERY] Sentinel D3D device created");
}

TEST_F(PluginTest, NoEngineLibraryNoFaultWatch) {
    // A default EngineModule means that no engine library was found.
    auto registrar = makeRegistrar();
    registerWithRegistrar(registrar->registrarFor("x"), services(true, EngineModule{}));
    EXPECT_EQ(installs, 0);
}

TEST_F(PluginTest, RegistrarOfAnOlderHostIsRefused) {
    auto registrar = makeRegistrar();
    VantrelPluginRegistrarApi oldApi = *registrar->registrarFor("x")->api;
    // The size tells the plug-in how far the host's table reaches. Ending it where add_plugin
    // begins makes that entry absent, so registration must give up before adding or logging
    // anything. The copy leaves the registrar's own table untouched.
    oldApi.size = offsetof(VantrelPluginRegistrarApi, add_plugin);
    VantrelPluginRegistrar old{&oldApi};
    registerWithRegistrar(&old, services());
    EXPECT_EQ(registrar->pluginCount(), 0u);
    EXPECT_TRUE(lines.empty());
}

// ---- Fault watch ----
struct ThrottleCase {
    int count;
    bool logged;
};
class FaultLogThrottle : public ::testing::TestWithParam<ThrottleCase> {};
TEST_P(FaultLogThrottle, FirstFiveAndEveryHundredth) {
    EXPECT_EQ(fault_watch::logged(GetParam().count), GetParam().logged) << GetParam().count;
}
// The pairs sit on both sides of each limit: 5 is the last of the first run and 6 the first silent
// one, while 99 and 101 surround 100. 250 shows that only multiples of 100 count later on.
INSTANTIATE_TEST_SUITE_P(Counts, FaultLogThrottle,
                         ::testing::Values(ThrottleCase{1, true}, ThrottleCase{5, true},
                                           ThrottleCase{6, false}, ThrottleCase{99, false},
                                           ThrottleCase{100, true}, ThrottleCase{101, false},
                                           ThrottleCase{200, true}, ThrottleCase{250, false}));

struct FaultCase {
    const char* name;
    bool armed;
    std::uint32_t code;
    std::uintptr_t address;
    // Expected return value of onException, and also whether the fault adds one to the count and
    // one log line.
    bool counted;
};
// Builds on PluginTest for its reset of the fault watch and its log sink. No plug-in is registered
// here.
class FaultDecision : public PluginTest, public ::testing::WithParamInterface<FaultCase> {};
TEST_P(FaultDecision, CountsOnlyArmedAccessViolationsInsideTheEngine) {
    const FaultCase& c = GetParam();
    // The range includes its start and excludes its end, so 0x1000 to 0x1fff count, while 0x0fff
    // and 0x2000 do not.
    fault_watch::setEngineRange({"Qt6Gui.dll", 0x1000, 0x2000});
    if (c.armed) fault_watch::arm();
    EXPECT_EQ(fault_watch::onException(c.code, c.address), c.counted);
    EXPECT_EQ(fault_watch::faultCount(), c.counted ? 1 : 0);
    EXPECT_EQ(lines.size(), c.counted ? 1u : 0u);
}
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultDecision,
    ::testing::Values(FaultCase{"InsideWhileArmed", true, kAccessViolation, 0x1800, true},
                      FaultCase{"AtTheStart", true, kAccessViolation, 0x1000, true},
                      FaultCase{"AtTheEndWhichIsOutside", true, kAccessViolation, 0x2000, false},
                      FaultCase{"BelowTheEngine", true, kAccessViolation, 0x0fff, false},
                      FaultCase{"Disarmed", false, kAccessViolation, 0x1800, false},
                      FaultCase{"NotAnAccessViolation", true, 0xC0000094u, 0x1800, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginTest, FaultsAreThrottledAndTheCountRestartsWithEachArming) {
    fault_watch::setEngineRange({"Qt6Gui.dll", 0x1000, 0x2000});
    fault_watch::arm();
    // Every fault is counted but only numbers 1 to 5, 100 and 200 are logged, so lines[5] is #100
    // and lines[6] is #200. The logged offset is the address minus the start: 0x1010 - 0x1000 =
    // 0x10.
    for (int i = 0; i < 200; ++i) fault_watch::onException(kAccessViolation, 0x1010);
    EXPECT_EQ(fault_watch::faultCount(), 200);
    ASSERT_EQ(lines.size(), 7u);  // 1..5, 100, 200
    EXPECT_EQ(lines[0], "[GPU_RECOVERY] Caught AV #1 at RIP=Qt6Gui.dll+0x10");
    EXPECT_EQ(lines[5], "[GPU_RECOVERY] Caught AV #100 at RIP=Qt6Gui.dll+0x10");
    EXPECT_EQ(lines[6], "[GPU_RECOVERY] Caught AV #200 at RIP=Qt6Gui.dll+0x10");

    lines.clear();
    // Arming again restarts the numbering but keeps the range. The next fault is #1 and is logged,
    // although it would otherwise have been a silent 201. Its address is the last one inside the
    // range, at offset 0xfff.
    fault_watch::arm();
    fault_watch::onException(kAccessViolation, 0x1fff);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[GPU_RECOVERY] Caught AV #1 at RIP=Qt6Gui.dll+0xfff");
}

}  // namespace
}  // namespace display_rescue::testing
