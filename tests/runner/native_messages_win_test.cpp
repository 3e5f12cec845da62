// The runner's window on Windows: its own Win32 messages reach the runner and the plug-ins' hooks
// before Qt, the system's stray timers are killed, and a WM_GPU_RECOVERY posted with PostMessageW
// rebuilds the engine, as the graphics-recovery plug-in posts it.

#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <map>
#include <vector>

#include "fake_engine.h"
#include "runner/engine_host_window.h"
#include "runner/runner_log.h"
#include "runner/win32_messages.h"

namespace vantrel::runner::testing {
namespace {

// A plug-in's hook that counts what reaches it and answers one message with 77.
struct CountingHook {
    std::vector<std::uint32_t> seen;
    std::map<std::uintptr_t, int> timerTicks;
    std::uint32_t answer = 0xFFFF;
    static int hook(void* self, VantrelWindowHandle, std::uint32_t message, std::uintptr_t wparam,
                    std::intptr_t, std::intptr_t* result) {
        auto* h = static_cast<CountingHook*>(self);
        h->seen.push_back(message);
        if (message == msg::kTimer) ++h->timerTicks[wparam];
        if (message != h->answer) return 0;
        *result = 77;
        return 1;
    }
    int count(std::uint32_t message) const { return int(std::count(seen.begin(), seen.end(), message)); }
};

class NativeMessages : public ::testing::Test {
protected:
    void SetUp() override {
        _previousSink = setLogSink([this](const std::string& line) { lines.push_back(line); });
        RecoveryServices recovery;
        recovery.probeGpuReady = [] { return true; };
        recovery.sleep = [](std::chrono::milliseconds) {};
        window = std::make_unique<EngineHostWindow>(
            Project{QStringLiteral("data"), {}}, factory,
            [this](host::PluginRegistrar& r) {
                VantrelPluginRegistrar* c = r.registrarFor("probe");
                c->api->add_window_message_delegate(c, &CountingHook::hook, &hook);
            },
            recovery);
        ASSERT_TRUE(window->createWindow());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 10000));
        hwnd = reinterpret_cast<HWND>(window->handle());
        ASSERT_TRUE(::IsWindow(hwnd)) << "the handle plug-ins get is the window's own";
    }
    void TearDown() override {
        window.reset();
        setLogSink(_previousSink);
    }

    FakeEngineFactory factory;
    CountingHook hook;
    std::unique_ptr<EngineHostWindow> window;
    HWND hwnd = nullptr;
    std::vector<std::string> lines;

private:
    LogSink _previousSink;
};

TEST_F(NativeMessages, SentMessagesReachTheHooksFirstAndTheirAnswerIsTheResult) {
    hook.answer = msg::kThemeChanged;
    EXPECT_EQ(::SendMessageW(hwnd, msg::kThemeChanged, 0, 0), 77);
    for (std::uint32_t m :
         {msg::kDisplayChange, msg::kDeviceChange, msg::kPowerBroadcast, msg::kFontChange}) {
        const int before = hook.count(m);
        ::SendMessageW(hwnd, m, 0, 0);
        EXPECT_EQ(hook.count(m), before + 1) << std::hex << m;
    }
}

TEST_F(NativeMessages, SystemTimersOnTheWindowAreKilledAtTheirFirstTickOthersTickOn) {
    for (UINT_PTR id :
         {UINT_PTR(0xF101), UINT_PTR(0xF102), UINT_PTR(0xF103), UINT_PTR(0xF1FF), UINT_PTR(0xF104)})
        ASSERT_NE(::SetTimer(hwnd, id, 20, nullptr), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hook.timerTicks[0xF104] >= 3; }, 10000));
    QTest::qWait(300);
    for (std::uintptr_t id : {0xF101u, 0xF102u, 0xF103u, 0xF1FFu})
        EXPECT_EQ(hook.timerTicks[id], 1) << std::hex << id << " ticked again";
    EXPECT_GE(hook.timerTicks[0xF104], 3) << "other timers are not the runner's to stop";
    ::KillTimer(hwnd, 0xF104);
}

TEST_F(NativeMessages, PostedRecoveryMessageRebuildsTheEngineFromTheEventLoop) {
    ASSERT_TRUE(::PostMessageW(hwnd, msg::kGpuRecovery, 0, 0));
    EXPECT_EQ(factory.stats.created, 1) << "posted, not sent";
    ASSERT_TRUE(QTest::qWaitFor([&] { return factory.stats.created == 2; }, 10000));
    EXPECT_EQ(factory.stats.alive, 1);
    EXPECT_EQ(hook.count(msg::kGpuRecovery), 0) << "no hook sees the recovery message";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[GPU_RECOVERY] Engine recreated successfully");
}

TEST_F(NativeMessages, PluginTimersAndPostedMessagesAreTheSystemsOwn) {
    VantrelPluginRegistrar* c = window->registrar()->registrarFor("probe");
    ASSERT_NE(c->api->set_timer(c, window->handle(), 0x1234, 20), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hook.timerTicks[0x1234] >= 2; }, 10000));
    c->api->kill_timer(c, window->handle(), 0x1234);
    QTest::qWait(100);
    const int ticks = hook.timerTicks[0x1234];
    QTest::qWait(200);
    EXPECT_EQ(hook.timerTicks[0x1234], ticks) << "killed";

    // Qt's event loop shows a message it takes from the queue to the native event filters before it
    // dispatches it, and the window procedure shows it again: a hook must see it once all the same,
    // whether nobody consumes it (a private number), the runner only redraws on it, or it is a tick
    // of a timer that is not the runner's.
    constexpr std::uint32_t kPrivate = 0x8123;  // WM_APP + 0x123
    struct Posted {
        std::uint32_t message;
        std::uintptr_t wparam;
        std::intptr_t lparam;  // 0 for WM_TIMER: any other value names a timer procedure to call
    };
    for (const Posted& p :
         {Posted{kPrivate, 5, 6}, Posted{msg::kThemeChanged, 0, 0}, Posted{msg::kTimer, 0x4321, 0}}) {
        const std::uint32_t message = p.message;
        const auto seen = [&] { return hook.count(message); };
        const int before = seen();
        ASSERT_NE(c->api->post_message(c, window->handle(), message, p.wparam, p.lparam), 0)
            << std::hex << message;
        MSG peeked{};
        EXPECT_TRUE(::PeekMessageW(&peeked, hwnd, message, message, PM_NOREMOVE))
            << std::hex << message << " in the system's queue";
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen() > before; }, 5000)) << std::hex << message;
        QTest::qWait(100);
        EXPECT_EQ(seen(), before + 1) << std::hex << message << " seen once, not once per look at it";
    }
    EXPECT_EQ(hook.timerTicks[0x4321], 1);
}

}  // namespace
}  // namespace vantrel::runner::testing
