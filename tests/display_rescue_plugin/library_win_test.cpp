// The Windows build of the library in a real Win32 window: it creates its Direct3D 11 sentinel on the
// view's adapter, starts its timer on the window's first message and answers the timer when it comes.

#include <dxgi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "display_rescue_plugin/display_rescue_plugin.h"
#include "fake_host.h"
#include "host_api/win32_window_backend.h"

namespace display_rescue::testing {
namespace {

constexpr std::uintptr_t kTimerId = 0x475056;

// Shared between the test body and the window procedure through the window's user data. While
// registrar is null, every message goes to the default procedure.
struct WindowState {
    vantrel::host::PluginRegistrar* registrar = nullptr;
    int pluginTicksAnswered = 0;
    // Starts true and is combined with each answer, so one non-zero result keeps it false for
    // good. It is also true when no tick came, which is why the count is checked with it.
    bool tickAnsweredWithZero = true;
};

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages sent while CreateWindowExW is still running arrive before the user data is set. The
    // pointer is null then, and they fall through to DefWindowProcW.
    auto* state = reinterpret_cast<WindowState*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (state && state->registrar) {
        std::intptr_t result = -1;
        if (state->registrar->offerMessage(reinterpret_cast<VantrelWindowHandle>(hwnd), msg, wp, lp,
                                           &result)) {
            // Only ticks with the plug-in's own timer id are counted. Any other message a delegate
            // answers just has its result returned.
            if (msg == WM_TIMER && wp == kTimerId) {
                ++state->pluginTicksAnswered;
                state->tickAnsweredWithZero = state->tickAnsweredWithZero && result == 0;
            }
            return result;
        }
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// Owns the window, the adapter reference and the state the window procedure reads. Each test makes
// its own registrar and must clear state.registrar before that registrar goes out of scope.
class Win32Host : public ::testing::Test {
protected:
    void SetUp() override {
        // The class is never unregistered, so when a second test runs in the same process its
        // registration fails and the existing class is used. The check on hwnd below is the one
        // that matters.
        WNDCLASSW wc{};
        wc.lpfnWndProc = windowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"DisplayRescueTestHost";
        ::RegisterClassW(&wc);
        // The window is never shown. Posted messages and timers reach a hidden window just the
        // same.
        hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"Vantrel test", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

        library = ::LoadLibraryW(L"display_rescue_plugin.dll");
        ASSERT_NE(library, nullptr);
        registerFn = reinterpret_cast<VantrelPluginRegisterFn>(reinterpret_cast<void*>(
            ::GetProcAddress(library, "DisplayRescuePluginCApiRegisterWithRegistrar")));
        ASSERT_NE(registerFn, nullptr);

        // A failure here leaves adapter null without failing SetUp, so the test without an adapter
        // can still run where none exists. The test that needs one asserts it itself.
        IDXGIFactory1* factory = nullptr;
        if (SUCCEEDED(::CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory)))) {
            factory->EnumAdapters(0, &adapter);
            // The adapter holds its own reference, so the factory can go first.
            factory->Release();
        }
    }
    void TearDown() override {
        // Both checks are needed because TearDown also runs when an assertion stopped SetUp early.
        if (adapter) adapter->Release();
        if (hwnd) ::DestroyWindow(hwnd);
    }

    // Runs the window's messages until pred holds (or a generous bound passes).
    template <typename Pred>
    void pumpUntil(Pred pred) {
        const ULONGLONG end = ::GetTickCount64() + 20000;
        MSG msg;
        // Each round empties the queue and then sleeps until new input or for 50 ms, so pred is
        // looked at again at least that often when the window is idle. The bound ends the wait
        // without failing, so callers must check the outcome themselves.
        while (!pred() && ::GetTickCount64() < end) {
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }

    HWND hwnd = nullptr;
    HMODULE library = nullptr;
    VantrelPluginRegisterFn registerFn = nullptr;
    IDXGIAdapter* adapter = nullptr;
    WindowState state;
    vantrel::host::Win32WindowBackend backend;
};

TEST_F(Win32Host, CreatesItsSentinelAndAnswersItsTimer) {
    ASSERT_NE(adapter, nullptr) << "no DXGI adapter (a display is needed for Direct3D)";
    StderrCapture capture;
    vantrel::host::PluginRegistrar registrar(
        backend, true, VantrelView{reinterpret_cast<VantrelWindowHandle>(hwnd), adapter});
    // Must be set before messages are pumped, or the window procedure would pass them all to the
    // default one and the plug-in would never see a first message.
    state.registrar = &registrar;
    registerFn(registrar.registrarFor("DisplayRescuePluginCApi"));
    ASSERT_EQ(registrar.pluginCount(), 1u);

    ::PostMessageW(hwnd, WM_NULL, 0, 0);  // the first message starts the plug-in's timer
    // The timer's interval is 2 s, so one tick normally comes well within the 20 s bound.
    pumpUntil([&] { return state.pluginTicksAnswered >= 1; });
    EXPECT_GE(state.pluginTicksAnswered, 1);
    EXPECT_TRUE(state.tickAnsweredWithZero);

    // The plug-in goes while its window still exists. The pointer is cleared next because
    // DestroyWindow in TearDown sends further messages to windowProc, after the local registrar
    // has gone.
    registrar.destroyPlugins();
    state.registrar = nullptr;
    const std::string log = capture.text();
    EXPECT_NE(log.find("[GPU_RECOVERY] Sentinel D3D device created\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[GPU_RECOVERY] Plugin initialized\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[GPU_RECOVERY] Watchdog started (2 s interval)\n"), std::string::npos) << log;
    // A working adapter must not be mistaken for a lost one during the wait.
    EXPECT_EQ(log.find("Device loss"), std::string::npos) << log;
}

TEST_F(Win32Host, WithoutAnAdapterTheTimerIsStillAnswered) {
    StderrCapture capture;
    // The view exists but carries no adapter, so no sentinel is made, whatever the machine offers.
    vantrel::host::PluginRegistrar registrar(
        backend, true, VantrelView{reinterpret_cast<VantrelWindowHandle>(hwnd), nullptr});
    state.registrar = &registrar;
    registerFn(registrar.registrarFor("DisplayRescuePluginCApi"));
    ::PostMessageW(hwnd, WM_NULL, 0, 0);
    pumpUntil([&] { return state.pluginTicksAnswered >= 1; });
    EXPECT_GE(state.pluginTicksAnswered, 1);
    registrar.destroyPlugins();
    state.registrar = nullptr;
    EXPECT_EQ(capture.text().find("Sentinel"), std::string::npos);
}

}  // namespace
}  // namespace display_rescue::testing
