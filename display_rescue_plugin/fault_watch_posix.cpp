#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "display_rescue_plugin/fault_watch.h"

namespace display_rescue::fault_watch {
namespace {

// The library that draws the engine's frames.
constexpr const char* kEngineLibraryPrefix = "libQt6Gui.so";

int visit(dl_phdr_info* info, size_t, void* data) {
    auto* module = static_cast<EngineModule*>(data);
    const std::string path = info->dlpi_name ? info->dlpi_name : "";
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.rfind(kEngineLibraryPrefix, 0) != 0) return 0;
    module->loaded = true;
    std::uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        low = std::min(low, begin);
        high = std::max(high, begin + ph.p_memsz);
    }
    if (high > low) module->range = ModuleRange{name, low, high};
    return 1;
}

}  // namespace

EngineModule findEngineModule() {
    EngineModule module;
    dl_iterate_phdr(visit, &module);
    return module;
}

// Linux has no vectored exception handling: a SIGSEGV handler would have to decide the fault's fate
// (chaining to the previous action re-raises it), which this watch must never do. The range is still
// recorded and logged; faults are not counted here.
bool installOnce() {
    return false;
}

}  // namespace display_rescue::fault_watch
