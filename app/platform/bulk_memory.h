#pragma once

#include <cstddef>
#include <cstdint>

// Hundreds of MiB of memory (the memory benchmark's buffers, the chat's largest request bodies), mapped
// and zeroed before it is handed out, so no timed loop pays for first touches, and given back in a way
// that leaves the program's other threads running. On Linux the memory is mapped on its own and asked for in
// 2 MiB pages (transparent huge pages, madvise mode): on a virtual machine that shadows the guest's page
// tables, mapping or unmapping 262,144 small pages per GiB stalled every thread of the process (the
// interface's too) for tens of ms, where 512 large ones cost a few; it is also returned in steps of
// kBulkReleaseStep, since one unmapping of a whole buffer of small pages (large pages refused) stalled them
// as long. A child process started while it is held does not inherit it, so starting one costs no copy of its
// page tables. Windows commits the memory with VirtualAlloc. Blocks while the memory is mapped: construct and
// destroy it on a worker.
namespace vantrel::platform {

inline constexpr std::size_t kBulkReleaseStep = std::size_t(16) << 20;

class BulkMemory {
public:
    // `size` bytes (0 gives no memory and a null data()), every page mapped and zeroed. Raises
    // std::bad_alloc when the memory is not there.
    explicit BulkMemory(std::size_t size);
    ~BulkMemory();
    BulkMemory(const BulkMemory&) = delete;
    BulkMemory& operator=(const BulkMemory&) = delete;

    std::uint8_t* data() { return _data; }
    const std::uint8_t* data() const { return _data; }
    std::size_t size() const { return _size; }

private:
    std::uint8_t* _data = nullptr;
    std::size_t _size = 0;
    std::size_t _mapped = 0;  // the length of the mapping behind _data, whole pages
};

}  // namespace vantrel::platform
