#include "app/platform/bulk_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <new>

namespace vantrel::platform {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

std::size_t smallPage() {
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    return page;
}

std::size_t roundUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

// Unmaps [start, start + length) a step at a time: the kernel holds the process's memory map while it
// takes the pages of one call back.
void unmapInSteps(std::uint8_t* start, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
        const std::size_t step = std::min(kBulkReleaseStep, length - done);
        ::munmap(start + done, step);
        done += step;
    }
}

}  // namespace

BulkMemory::BulkMemory(std::size_t size) : _size(size) {
    if (size == 0) return;
    const std::size_t page = smallPage();
    if (size > std::numeric_limits<std::size_t>::max() - kLargePage - page) throw std::bad_alloc();
    const std::size_t length = roundUp(size, page);
    // Large pages need a start on a 2 MiB boundary: map one large page more and trim both ends.
    const std::size_t padded = length + kLargePage;
    void* mapped = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* const base = static_cast<std::uint8_t*>(mapped);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(base);
    auto* const start = base + (roundUp(address, kLargePage) - address);
    if (start > base) ::munmap(base, std::size_t(start - base));
    const std::size_t tail = std::size_t(base + padded - (start + length));
    if (tail > 0) ::munmap(start + length, tail);
    _data = start;
    _mapped = length;
    // Refused when the kernel has no transparent huge pages: the memory then comes in small pages.
    (void)::madvise(_data, _mapped, MADV_HUGEPAGE);
    // A program started meanwhile (the run starts helpers between its tests) gets none of it: otherwise
    // the fork copies its page tables, 34 to 108 ms per GiB in small pages on this VM, on the thread that
    // starts the program.
    (void)::madvise(_data, _mapped, MADV_DONTFORK);
    // Fresh anonymous pages read as zero; one write per small page maps them all now.
    for (std::size_t offset = 0; offset < _mapped; offset += page) _data[offset] = 0;
}

BulkMemory::~BulkMemory() {
    if (_data) unmapInSteps(_data, _mapped);
}

}  // namespace vantrel::platform
