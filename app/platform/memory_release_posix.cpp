#include "app/platform/memory_release.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantrel::platform {

namespace {

// The files a give-back dropped pages of: brought in by a run (the graphics driver) and mapped for the
// process's life after it. A later run's footprint finds them mapped already, yet that run brings their
// pages back just the same, so each give-back drops them again.
std::mutex gBroughtInMutex;
std::set<std::string> gBroughtIn;

struct ProcessMapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string permissions;
    std::string path;
    // The mapping's pages that are the process's own copies rather than the file's ("Anonymous:" in
    // smaps, kB); none when read from the maps list.
    long anonymousKb = -1;
};

// A mapping's first line, as both lists give it: "start-end perms offset dev inode [path]". False for
// any other line.
bool parseMappingLine(const std::string& line, ProcessMapping& mapping) {
    std::istringstream fields(line);
    std::string range, offset, device;
    unsigned long inode = 0;
    if (!(fields >> range >> mapping.permissions >> offset >> device >> inode)) return false;
    const std::size_t dash = range.find('-');
    if (dash == std::string::npos || mapping.permissions.size() != 4) return false;
    std::getline(fields >> std::ws, mapping.path);
    mapping.start = std::uintptr_t(std::stoull(range.substr(0, dash), nullptr, 16));
    mapping.end = std::uintptr_t(std::stoull(range.substr(dash + 1), nullptr, 16));
    return true;
}

// /proc/self/maps, or /proc/self/smaps with each mapping's count of its own copied pages.
std::vector<ProcessMapping> readProcessMappings(bool withPages) {
    std::vector<ProcessMapping> mappings;
    std::ifstream list(withPages ? "/proc/self/smaps" : "/proc/self/maps");
    std::string line;
    while (std::getline(list, line)) {
        if (withPages && line.rfind("Anonymous:", 0) == 0) {
            if (!mappings.empty()) mappings.back().anonymousKb = std::stol(line.substr(10));
            continue;
        }
        ProcessMapping mapping;
        if (parseMappingLine(line, mapping)) mappings.push_back(std::move(mapping));
    }
    return mappings;
}

// A private mapping of an ordinary file, never writable and holding none of its own copies of pages:
// every resident page is the file's, so dropping it from the process loses nothing, and a later read
// brings it back from the file (or the system's cache of it). A read-only mapping that was written
// before it was made read-only (a library's relocated data) holds copies, and those must stay.
// Devices (the graphics card's memory), shared memory and deleted files are never touched.
bool droppableFileMapping(const ProcessMapping& mapping) {
    if (mapping.path.empty() || mapping.path.front() != '/') return false;
    if (mapping.path.rfind("/dev/", 0) == 0 || mapping.path.rfind("/memfd:", 0) == 0) return false;
    if (mapping.path.find(" (deleted)") != std::string::npos) return false;
    if (mapping.permissions[1] == 'w' || mapping.permissions[3] != 'p') return false;
    return mapping.anonymousKb == 0;
}

}  // namespace

MemoryFootprint MemoryFootprint::now() {
    MemoryFootprint footprint;
    try {
        for (const ProcessMapping& mapping : readProcessMappings(false)) {
            if (!mapping.path.empty() && mapping.path.front() == '/')
                footprint._mappedFiles.push_back(mapping.path);
        }
        footprint._noted = !footprint._mappedFiles.empty();
    } catch (...) {
        footprint._noted = false;
    }
    std::sort(footprint._mappedFiles.begin(), footprint._mappedFiles.end());
    footprint._mappedFiles.erase(std::unique(footprint._mappedFiles.begin(), footprint._mappedFiles.end()),
                                 footprint._mappedFiles.end());
    return footprint;
}

void MemoryFootprint::giveBackSince() const {
#if defined(__GLIBC__)
    // Every arena, not only the main one's top: worker threads free into arenas of their own.
    ::malloc_trim(0);
#endif
    // Without a list of what was there before, the process's own code could be dropped: nothing is.
    if (!_noted) return;
    try {
        const std::lock_guard lock(gBroughtInMutex);
        for (const ProcessMapping& mapping : readProcessMappings(true)) {
            if (!droppableFileMapping(mapping)) continue;
            if (std::binary_search(_mappedFiles.begin(), _mappedFiles.end(), mapping.path) &&
                !gBroughtIn.contains(mapping.path))
                continue;
            gBroughtIn.insert(mapping.path);
            // The pages leave this process; the system keeps them cached for as long as it likes. The
            // address is one the kernel listed, not one computed here.
            // NOLINTNEXTLINE(performance-no-int-to-ptr)
            (void)::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start,
                            MADV_DONTNEED);
        }
    } catch (...) {
        // Whatever was not dropped stays resident: nothing is lost.
    }
}

}  // namespace vantrel::platform
