#include "app/platform/memory_release.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace vantrel::memory_release_test {
namespace {

constexpr std::size_t kFileBytes = std::size_t(4) << 20;

// A file of `kFileBytes`, written to the device, so its cached pages are clean.
QString writtenFile(const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(QByteArray(qsizetype(kFileBytes), 'v')), qint64(kFileBytes));
    file.flush();
    ::fsync(file.handle());
    return path;
}

// The file mapped private with `protection`, every page read (or written, when writable).
std::uint8_t* mapped(const QString& path, int protection) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    EXPECT_GE(fd, 0);
    void* memory = ::mmap(nullptr, kFileBytes, protection, MAP_PRIVATE, fd, 0);
    ::close(fd);
    EXPECT_NE(memory, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(memory);
    volatile std::uint32_t sum = 0;
    for (std::size_t offset = 0; offset < kFileBytes; offset += 4096) {
        if (protection & PROT_WRITE)
            bytes[offset] = 'w';
        else
            sum = sum + bytes[offset];
    }
    return bytes;
}

// The resident kilobytes of the mapping that starts at `start`, from /proc/self/smaps.
long residentKb(const void* start) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%lx-",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(start)));
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        if (line.rfind(prefix, 0) == 0) inside = true;
        if (inside && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
    }
    return -1;
}

// After a run, the pages of what it brought in (the GPU scene's graphics driver) leave the process;
// what was mapped before it (the program's own code) stays, and so do pages a mapping holds copies of.
TEST(MemoryFootprint, DropsThePagesOfFilesMappedSinceAndNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString before = writtenFile(dir, "before.bin");
    const QString since = writtenFile(dir, "since.bin");
    const QString written = writtenFile(dir, "written.bin");
    std::uint8_t* earlier = mapped(before, PROT_READ);
    const platform::MemoryFootprint footprint = platform::MemoryFootprint::now();
    std::uint8_t* later = mapped(since, PROT_READ);
    std::uint8_t* copied = mapped(written, PROT_READ | PROT_WRITE);
    // Copies made while writable stay copies once the mapping is read-only, as a library's relocated
    // data does.
    ASSERT_EQ(::mprotect(copied, kFileBytes, PROT_READ), 0);
    const long full = long(kFileBytes / 1024);
    ASSERT_EQ(residentKb(later), full);
    ASSERT_EQ(residentKb(earlier), full);

    footprint.giveBackSince();
    EXPECT_EQ(residentKb(later), 0);
    EXPECT_EQ(residentKb(earlier), full);
    EXPECT_EQ(residentKb(copied), full);
    EXPECT_EQ(copied[0], 'w') << "a copy is never dropped for the file's contents";
    // A dropped page reads as the file again.
    EXPECT_EQ(later[kFileBytes - 1], 'v');

    ::munmap(earlier, kFileBytes);
    ::munmap(later, kFileBytes);
    ::munmap(copied, kFileBytes);
}

// The graphics driver stays mapped after the first run: a second run finds it mapped already, yet
// brings its pages back just the same, and gives them back again; the program's own code still stays.
TEST(MemoryFootprint, ASecondRunDropsAgainWhatTheFirstBroughtIn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = writtenFile(dir, "own.bin");
    const QString driver = writtenFile(dir, "driver.bin");
    std::uint8_t* program = mapped(own, PROT_READ);
    const platform::MemoryFootprint first = platform::MemoryFootprint::now();
    std::uint8_t* loaded = mapped(driver, PROT_READ);
    first.giveBackSince();
    ASSERT_EQ(residentKb(loaded), 0);

    const platform::MemoryFootprint second = platform::MemoryFootprint::now();
    volatile std::uint32_t sum = 0;
    for (std::size_t offset = 0; offset < kFileBytes; offset += 4096) sum = sum + loaded[offset];
    const long full = long(kFileBytes / 1024);
    ASSERT_EQ(residentKb(loaded), full);
    second.giveBackSince();
    EXPECT_EQ(residentKb(loaded), 0);
    EXPECT_EQ(residentKb(program), full);

    ::munmap(program, kFileBytes);
    ::munmap(loaded, kFileBytes);
}

}  // namespace
}  // namespace vantrel::memory_release_test
