#pragma once

// Timers and posted messages on real Win32 windows (Windows only): SetTimer, KillTimer, PostMessageW.

#include "host_api/plugin_registrar.h"

namespace vantrel::host {

class Win32WindowBackend final : public WindowBackend {
public:
    bool setTimer(VantrelWindowHandle window, std::uintptr_t timerId, std::uint32_t periodMs) override;
    void killTimer(VantrelWindowHandle window, std::uintptr_t timerId) override;
    bool postMessage(VantrelWindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                     std::intptr_t lparam) override;
};

}  // namespace vantrel::host
