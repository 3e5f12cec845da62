// The built library as the runner loads it on Linux: its exports, its simulated sentinel driven by the
// developer aid's file, and its log lines on standard error.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "display_rescue_plugin/display_rescue_plugin.h"
#include "fake_host.h"
#include "native/simulated_gpu.h"

namespace display_rescue::testing {
namespace {

namespace fs = std::filesystem;
constexpr VantrelWindowHandle kWindow = 42;
constexpr std::uintptr_t kTimerId = 0x475056;

// Opens the built library at run time instead of linking it, so the tests reach it only through
// the two entries it exports by name. The backend and adapter are fixture members and so outlive
// the registrar that each test makes as a local.
class PluginLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        _handle = ::dlopen(DISPLAY_RESCUE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(_handle, nullptr) << ::dlerror();
        registerFn = reinterpret_cast<VantrelPluginRegisterFn>(
            ::dlsym(_handle, "DisplayRescuePluginCApiRegisterWithRegistrar"));
        activateFn = reinterpret_cast<int (*)()>(::dlsym(_handle, "DisplayRescueActivateExceptionHandler"));
        ASSERT_NE(registerFn, nullptr);
        ASSERT_NE(activateFn, nullptr);
        // The random part of the name keeps test processes that run at the same time from sharing
        // a loss file.
        std::random_device rd;
        _dir = fs::temp_directory_path() / ("display_rescue_" + std::to_string(rd()));
        fs::create_directories(_dir);
        // Only the directory exists at this point. The device counts as healthy until loseDevice()
        // creates the file.
        lossFile = _dir / "gpu-lost";
        ::setenv(vantrel::native::kGpuLossFileVariable, lossFile.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(vantrel::native::kGpuLossFileVariable);
        fs::remove_all(_dir);
        // The library stays loaded: its fault watch is process-wide by design.
    }
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the test offers its next tick.
    void loseDevice() { std::ofstream(lossFile) << "lost\n"; }

    VantrelPluginRegisterFn registerFn = nullptr;
    int (*activateFn)() = nullptr;
    fs::path lossFile;
    FakeBackend backend;
    VantrelSoftAdapter adapter{sizeof(VantrelSoftAdapter), "test"};

private:
    void* _handle = nullptr;
    fs::path _dir;
};

TEST_F(PluginLibrary, OnlyTheTwoEntriesAreExported) {
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so this inspects the copy
    // SetUp opened. It also adds a reference, which the dlclose below gives back.
    void* handle = ::dlopen(DISPLAY_RESCUE_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // This is the mangled name of display_rescue::logLine(std::string_view). Keep it in step with
    // that signature, because a name that no longer exists also yields null.
    EXPECT_EQ(::dlsym(handle, "_ZN14display_rescue7logLineESt17basic_string_viewIcSt11char_traitsIcEE"),
              nullptr);
    ::dlclose(handle);
}

TEST_F(PluginLibrary, SimulatedLossIsReportedOnceAndANewEngineWatchesAgain) {
    // The capture has to start before registration, which already logs.
    StderrCapture capture;
    {
        // The inner scope ends the first engine before the log is read, so the exact comparison
        // below also shows that teardown logs nothing.
        vantrel::host::PluginRegistrar registrar(backend, true, VantrelView{7, &adapter});
        registerFn(registrar.registrarFor("DisplayRescuePluginCApi"));
        std::intptr_t result = -1;
        // A message that is not a timer is left to the runner, yet as the window's first message
        // it starts the timer. The result starts at -1 so that an answer of 0 must have been
        // written by the plug-in.
        EXPECT_FALSE(registrar.offerMessage(kWindow, 0x000F, 0, 0, &result));
        EXPECT_TRUE(registrar.offerMessage(kWindow, VANTREL_WM_TIMER, kTimerId, 0, &result));
        EXPECT_TRUE(backend.posted.empty());

        loseDevice();
        EXPECT_TRUE(registrar.offerMessage(kWindow, VANTREL_WM_TIMER, kTimerId, 0, &result));
        EXPECT_EQ(result, 0);
        // The device is still lost at this second tick. It is answered like the first, but the
        // backend must still hold a single post.
        EXPECT_TRUE(registrar.offerMessage(kWindow, VANTREL_WM_TIMER, kTimerId, 0, &result));
        ASSERT_EQ(backend.posted.size(), 1u);
        EXPECT_EQ(backend.posted[0], (PostedMessage{kWindow, VANTREL_WM_GPU_RECOVERY, 0, 0}));
    }
    EXPECT_EQ(capture.text(),
              "[GPU_RECOVERY] Sentinel D3D device created\n"
              "[GPU_RECOVERY] Plugin initialized\n"
              "[GPU_RECOVERY] Watchdog started (2 s interval)\n"
              "[GPU_RECOVERY] Device loss detected \xE2\x80\x94 activating exception handler\n"
              "[GPU_RECOVERY] Posting WM_GPU_RECOVERY\n");

    // The driver reset is over: the next engine's instance gets a fresh device.
    fs::remove(lossFile);
    // The backend is shared with the first engine and keeps its post, so the counts below go from
    // 1 to 2 rather than from 0 to 1.
    vantrel::host::PluginRegistrar registrar(backend, true, VantrelView{7, &adapter});
    registerFn(registrar.registrarFor("DisplayRescuePluginCApi"));
    std::intptr_t result = -1;
    // This tick is also the new engine's first message. It finds the loss file gone and so adds no
    // post.
    registrar.offerMessage(kWindow, VANTREL_WM_TIMER, kTimerId, 0, &result);
    EXPECT_EQ(backend.posted.size(), 1u);
    loseDevice();
    registrar.offerMessage(kWindow, VANTREL_WM_TIMER, kTimerId, 0, &result);
    EXPECT_EQ(backend.posted.size(), 2u);
}

TEST_F(PluginLibrary, NoSentinelWhileTheDeviceIsLost) {
    // The loss file must exist before registration, since that is when the sentinel would be
    // created. Without a sentinel the tick is still answered, but no loss can be reported.
    loseDevice();
    StderrCapture capture;
    vantrel::host::PluginRegistrar registrar(backend, true, VantrelView{7, &adapter});
    registerFn(registrar.registrarFor("DisplayRescuePluginCApi"));
    std::intptr_t result = -1;
    EXPECT_TRUE(registrar.offerMessage(kWindow, VANTREL_WM_TIMER, kTimerId, 0, &result));
    EXPECT_TRUE(backend.posted.empty());
    EXPECT_EQ(capture.text().find("Sentinel"), std::string::npos);
}

TEST_F(PluginLibrary, ActivatingTheExceptionHandlerLogsAndReturnsTheFlushStatus) {
    StderrCapture capture;
    // Calls the exported function directly, with no registrar or engine set up in this test.
    EXPECT_EQ(activateFn(), 0);
    EXPECT_EQ(capture.text(), "[GPU_RECOVERY] Exception handler activated externally\n");
}

}  // namespace
}  // namespace display_rescue::testing
