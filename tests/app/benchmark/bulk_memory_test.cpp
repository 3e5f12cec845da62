#include "app/platform/bulk_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vantrel::platform {
namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

#ifndef _WIN32
std::size_t pageSize() {
    return std::size_t(::sysconf(_SC_PAGESIZE));
}

// Pages of [start, start + size) that are not in memory; each page asked on its own.
std::size_t pagesNotResident(const std::uint8_t* start, std::size_t size) {
    const std::size_t page = pageSize();
    std::size_t missing = 0;
    for (std::size_t offset = 0; offset < size; offset += page) {
        unsigned char resident = 0;
        if (::mincore(const_cast<std::uint8_t*>(start) + offset, page, &resident) != 0 || !(resident & 1))
            ++missing;
    }
    return missing;
}

// Pages of [start, start + size) that are still mapped.
std::size_t pagesStillMapped(const std::uint8_t* start, std::size_t size) {
    const std::size_t page = pageSize();
    std::size_t mapped = 0;
    for (std::size_t offset = 0; offset < size; offset += page) {
        unsigned char resident = 0;
        if (::mincore(const_cast<std::uint8_t*>(start) + offset, page, &resident) == 0 || errno != ENOMEM)
            ++mapped;
    }
    return mapped;
}
#endif

// Sizes around a page, a large page and the release step, whose last step is a partial one.
class BulkMemorySizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BulkMemorySizes, ZeroedWritableAndInMemoryBeforeUseThenGivenBackWhole) {
    const std::size_t size = GetParam();
    const std::uint8_t* start = nullptr;
    {
        BulkMemory memory(size);
        ASSERT_NE(memory.data(), nullptr);
        EXPECT_EQ(memory.size(), size);
        start = memory.data();
#ifndef _WIN32
        // Mapped before anyone touches it: a timed loop over it pays for no first touch.
        EXPECT_EQ(pagesNotResident(memory.data(), size), 0u);
#endif
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < size; ++i) nonZero += memory.data()[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        for (std::size_t i = 0; i < size; ++i) memory.data()[i] = std::uint8_t(i * 7);
        EXPECT_EQ(memory.data()[size - 1], std::uint8_t((size - 1) * 7));
    }
#ifndef _WIN32
    // Given back in steps: none of it may stay mapped.
    EXPECT_EQ(pagesStillMapped(start, size), 0u);
#else
    (void)start;
#endif
}

INSTANTIATE_TEST_SUITE_P(Sizes, BulkMemorySizes,
                         ::testing::Values(std::size_t(1), std::size_t(4096), 2 * kMiB + 1, 5 * kMiB,
                                           kBulkReleaseStep, kBulkReleaseStep + 3 * kMiB + 100));

#ifndef _WIN32
TEST(BulkMemory, AChildProcessStartedMeanwhileDoesNotInheritIt) {
    BulkMemory memory(5 * kMiB);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(pagesStillMapped(memory.data(), memory.size()) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child inherited the memory";
    EXPECT_EQ(pagesNotResident(memory.data(), memory.size()), 0u);  // the parent keeps it
}
#endif

TEST(BulkMemory, NothingAskedGivesNoMemory) {
    const BulkMemory memory(0);
    EXPECT_EQ(memory.data(), nullptr);
    EXPECT_EQ(memory.size(), 0u);
}

TEST(BulkMemory, MemoryThatIsNotThereRaisesBadAlloc) {
    for (const std::size_t size :
         {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() - 4096,
          std::size_t(1) << (sizeof(std::size_t) * 8 - 2)})
        EXPECT_THROW(BulkMemory{size}, std::bad_alloc) << size;
}

}  // namespace
}  // namespace vantrel::platform
