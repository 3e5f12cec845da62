#pragma once

// One instance per engine: polls a sentinel graphics device every 2 s through a timer on the runner's
// window and, the first time the device reports itself removed, arms the fault watch and posts
// WM_GPU_RECOVERY to that window. It reports at most once; the runner's next engine brings a new one.

#include <cstdint>
#include <functional>
#include <memory>

#include "display_rescue_plugin/fault_watch.h"
#include "display_rescue_plugin/sentinel.h"
#include "host_api/host_api.h"

namespace display_rescue {

inline constexpr std::uintptr_t kTimerId = 0x475056;
inline constexpr std::uint32_t kTimerPeriodMs = 2000;
inline constexpr std::uint32_t kWmTimer = VANTREL_WM_TIMER;
inline constexpr std::uint32_t kWmGpuRecovery = VANTREL_WM_GPU_RECOVERY;

// The platform facilities the plug-in uses; tests replace them.
struct PluginServices {
    std::function<std::unique_ptr<SentinelDevice>(void* adapter)> createSentinel = createSentinelDevice;
    std::function<EngineModule()> findEngineModule = fault_watch::findEngineModule;
    std::function<bool()> installFaultWatch = fault_watch::installOnce;
};

class DisplayRescuePlugin {
public:
    DisplayRescuePlugin(VantrelPluginRegistrar* registrar, VantrelView* view, PluginServices services = {});
    virtual ~DisplayRescuePlugin();
    DisplayRescuePlugin(const DisplayRescuePlugin&) = delete;
    DisplayRescuePlugin& operator=(const DisplayRescuePlugin&) = delete;

    bool hasSentinel() const { return _sentinel != nullptr; }
    bool handled() const { return _handled; }
    VantrelWindowHandle window() const { return _window; }
    std::int32_t hookId() const { return _hookId; }

    // The top-level message hook: non-zero when the message was answered (result in *result).
    int handleWindowMessage(VantrelWindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                            std::intptr_t lparam, std::intptr_t* result);

private:
    static int hook(void* self, VantrelWindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                    std::intptr_t lparam, std::intptr_t* result);

    VantrelPluginRegistrar* _registrar;
    VantrelView* _view;
    VantrelWindowHandle _window = 0;
    bool _watching = false;  // the first message was seen and the timer started
    std::int32_t _hookId = 0;
    bool _handled = false;
    std::unique_ptr<SentinelDevice> _sentinel;
};

// Builds an instance for the registrar and hands it over (the registration export).
void registerWithRegistrar(VantrelPluginRegistrar* registrar, PluginServices services = {});

}  // namespace display_rescue
