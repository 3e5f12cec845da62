#include "app/platform/memory_release.h"

#include <windows.h>

#include <vector>

namespace vantrel::platform {

MemoryFootprint MemoryFootprint::now() {
    return {};
}

void MemoryFootprint::giveBackSince() const {
    // The C runtime allocates from the process heap; libraries may have heaps of their own. Compacting
    // coalesces their free blocks and decommits the large ones, which the heap keeps committed otherwise.
    std::vector<HANDLE> heaps(64);
    DWORD count = ::GetProcessHeaps(DWORD(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count);
        count = ::GetProcessHeaps(DWORD(heaps.size()), heaps.data());
    }
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) (void)::HeapCompact(heaps[i], 0);
}

}  // namespace vantrel::platform
