// The memory workload's copy pass alone, as a small program of its own that builds for Linux (g++) and
// for Windows (mingw-w64), to tell the system's cost from the application's: under Wine the same pass
// read far below Linux's figure. Each run maps two buffers the way BulkMemory does on that system
// (VirtualAlloc with MEM_COMMIT on Windows, mmap on Linux, every page touched before the clock),
// fills the source, then times the XOR passes; it prints the throughput and the page faults the
// process took inside the timed passes (none are expected: every page was touched before).
//
//   g++ -O2 -std=c++20 memory_copy_probe.cpp -o memory_copy_probe
//   x86_64-w64-mingw32-g++-posix -O2 -std=c++20 -static memory_copy_probe.cpp -lpsapi -o
//   memory_copy_probe.exe
//   ./memory_copy_probe [MiB=512] [passes=5] [runs=3]      wine memory_copy_probe.exe [...]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <psapi.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/resource.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::uint8_t* mapTouched(std::size_t size) {
#ifdef _WIN32
    auto* p =
        static_cast<std::uint8_t*>(::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
    void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    auto* p = m == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(m);
#endif
    if (!p) {
        std::fprintf(stderr, "cannot map %zu bytes\n", size);
        std::exit(1);
    }
    for (std::size_t offset = 0; offset < size; offset += 4096) p[offset] = 0;
    return p;
}

void unmap(std::uint8_t* p, std::size_t size) {
#ifdef _WIN32
    (void)size;
    ::VirtualFree(p, 0, MEM_RELEASE);
#else
    ::munmap(p, size);
#endif
}

long long pageFaults() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.PageFaultCount;
#else
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
#endif
}

// The workload's pass (app/services/benchmark/benchmark_workloads.cpp, _ramXorPass), unchanged.
void xorPass(const std::uint8_t* source, std::uint8_t* target, std::size_t size, int pass) {
    std::uint8_t keyBytes[256];
    for (int i = 0; i < 256; ++i) keyBytes[i] = std::uint8_t(pass + i);
    std::uint64_t key[32];
    std::memcpy(key, keyBytes, sizeof key);
    for (std::size_t j = 0; j + 256 <= size; j += 256) {
        for (int k = 0; k < 32; ++k) {
            std::uint64_t word;
            std::memcpy(&word, source + j + 8 * k, 8);
            word ^= key[k];
            std::memcpy(target + j + 8 * k, &word, 8);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = std::size_t(argc > 1 ? std::atoi(argv[1]) : 512) << 20;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 5;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point mapStart = Clock::now();
        std::uint8_t* source = mapTouched(n);
        std::uint8_t* target = mapTouched(n);
        const double mapMs = std::chrono::duration<double, std::milli>(Clock::now() - mapStart).count();
        for (std::size_t i = 0; i < n; ++i) source[i] = std::uint8_t(i * 37);
        const long long faultsBefore = pageFaults();
        const Clock::time_point start = Clock::now();
        for (int pass = 0; pass < passes; ++pass) {
            xorPass(source, target, n, pass);
            for (std::size_t j = 0; j < n; j += 64) source[j] = target[j] ^ 0x5A;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const long long faults = pageFaults() - faultsBefore;
        std::printf(
            "run %d: %.0f MB/s over %d passes of %zu MiB (%.3f s), %lld page faults in the passes, "
            "mapping %.0f ms (checksum %u)\n",
            run + 1, passes * double(n) / (1 << 20) / seconds, passes, n >> 20, seconds, faults, mapMs,
            unsigned(target[n / 2]));
        std::fflush(stdout);
        unmap(source, n);
        unmap(target, n);
    }
    return 0;
}
