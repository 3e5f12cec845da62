#include "app/platform/bulk_memory.h"

#include <windows.h>

#include <new>

namespace vantrel::platform {

BulkMemory::BulkMemory(std::size_t size) : _size(size) {
    if (size == 0) return;
    void* memory = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!memory) throw std::bad_alloc();
    _data = static_cast<std::uint8_t*>(memory);
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize;
    _mapped = (size + page - 1) / page * page;
    // Committed pages read as zero; one write per page maps them all now.
    for (std::size_t offset = 0; offset < _mapped; offset += page) _data[offset] = 0;
}

BulkMemory::~BulkMemory() {
    if (_data) ::VirtualFree(_data, 0, MEM_RELEASE);
}

}  // namespace vantrel::platform
