#pragma once

// The Win32 message numbers the runner and its plug-ins share (the same numbers on every platform).

#include <cstdint>

#include "host_api/host_api.h"

namespace vantrel::runner::msg {

inline constexpr std::uint32_t kNull = 0x0000;
inline constexpr std::uint32_t kMove = 0x0003;
inline constexpr std::uint32_t kSize = 0x0005;
inline constexpr std::uint32_t kActivate = 0x0006;
inline constexpr std::uint32_t kShowWindow = 0x0018;
inline constexpr std::uint32_t kFontChange = 0x001D;
inline constexpr std::uint32_t kDisplayChange = 0x007E;
inline constexpr std::uint32_t kNcActivate = 0x0086;
inline constexpr std::uint32_t kTimer = VANTREL_WM_TIMER;
inline constexpr std::uint32_t kPowerBroadcast = 0x0218;
inline constexpr std::uint32_t kDeviceChange = 0x0219;
inline constexpr std::uint32_t kEnterSizeMove = 0x0231;
inline constexpr std::uint32_t kExitSizeMove = 0x0232;
inline constexpr std::uint32_t kDpiChangedAfterParent = 0x02E3;
inline constexpr std::uint32_t kThemeChanged = 0x031A;
inline constexpr std::uint32_t kDwmColorizationColorChanged = 0x0320;
inline constexpr std::uint32_t kGpuRecovery = VANTREL_WM_GPU_RECOVERY;

inline constexpr std::uintptr_t kPbtResumeSuspend = 0x7;
inline constexpr std::uintptr_t kPbtResumeAutomatic = 0x12;

// Timers of the system's own that arrive on the window and must not keep ticking.
constexpr bool isStrayTimer(std::uintptr_t id) {
    return (id >= 0xF101 && id <= 0xF103) || id == 0xF1FF;
}

}  // namespace vantrel::runner::msg
