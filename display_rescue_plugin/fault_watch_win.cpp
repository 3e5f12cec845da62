/*
 * Connects the fault watch to Windows: it looks up the loaded engine library's address range and
 * registers a vectored handler that passes each exception's code and address to onException(). The
 * handler ignores the answer, so counting a fault does not alter how it is dispatched.
 */
#include <windows.h>
// after windows.h
#include <psapi.h>

#include <atomic>
#include <string>

#include "display_rescue_plugin/fault_watch.h"
#include "native/win32_text.h"

namespace display_rescue::fault_watch {
namespace {

// The library that draws the engine's frames.
constexpr const wchar_t* kEngineLibrary = L"Qt6Gui.dll";

std::atomic<bool> gInstalled{false};

LONG CALLBACK vectoredHandler(EXCEPTION_POINTERS* info) {
    if (info && info->ExceptionRecord) {
        onException(static_cast<std::uint32_t>(info->ExceptionRecord->ExceptionCode),
                    reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress));
    }
    return EXCEPTION_CONTINUE_SEARCH;  // the fault keeps its normal course
}

}  // namespace

EngineModule findEngineModule() {
    EngineModule module;
    // Finds the library only if it is already loaded and adds no reference, so the handle must not
    // be freed.
    HMODULE handle = ::GetModuleHandleW(kEngineLibrary);
    if (!handle) return module;
    module.loaded = true;
    MODULEINFO info{};
    if (!::GetModuleInformation(::GetCurrentProcess(), handle, &info, sizeof info)) return module;
    wchar_t path[MAX_PATH] = {};
    const DWORD len = ::GetModuleFileNameW(handle, path, MAX_PATH);
    std::wstring name(path, len);
    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos)
        name = name.substr(slash + 1);
    // A failed path lookup returns length 0 and leaves the name empty.
    if (name.empty()) name = kEngineLibrary;
    const auto base = reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll);
    module.range = ModuleRange{vantrel::native::narrow(name), base, base + info.SizeOfImage};
    return module;
}

bool installOnce() {
    bool expected = false;
    if (!gInstalled.compare_exchange_strong(expected, true)) return true;
    // First in line so that it sees every fault; it is never removed.
    if (!::AddVectoredExceptionHandler(1, vectoredHandler)) {
        // Gives up the claim made above, so that a later call can try again.
        gInstalled.store(false);
        return false;
    }
    return true;
}

}  // namespace display_rescue::fault_watch
