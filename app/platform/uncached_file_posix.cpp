#include "app/platform/uncached_file.h"

#include <QFile>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace vantrel::platform {

namespace {

[[noreturn]] void fail(const char* what, const QString& path, int error) {
    throw UncachedFileError(std::string(what) + ' ' + path.toStdString() + ": " + std::strerror(error));
}

std::size_t roundUp(std::size_t size) {
    return (size + kUncachedBlock - 1) / kUncachedBlock * kUncachedBlock;
}

bool inMemoryFileSystem(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return true;  // unknown: not claimed to reach the device
    return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

// Closes on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// Mapped on its own, not taken from the C library: glibc raises the size from which it maps blocks
// itself to that of the largest block it gave back, so once a buffer of megabytes had been freed, every
// smaller block after it (the scene's, the graphics driver's) came from its arenas, where what is freed
// stays. Page-aligned, which is a multiple of the block.
AlignedBuffer::AlignedBuffer(std::size_t size) : _size(roundUp(size)) {
    void* memory = ::mmap(nullptr, _size == 0 ? kUncachedBlock : _size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    _data = static_cast<char*>(memory);
}

AlignedBuffer::~AlignedBuffer() {
    ::munmap(_data, _size == 0 ? kUncachedBlock : _size);
}

void writeFileFlushed(const QString& path, const char* data, std::size_t size) {
    const QByteArray name = QFile::encodeName(path);
    Fd file{::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (file.fd < 0) fail("cannot create", path, errno);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(file.fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write", path, n < 0 ? errno : ENOSPC);
        written += std::size_t(n);
    }
    if (::fsync(file.fd) != 0) fail("cannot flush", path, errno);
    const int fd = std::exchange(file.fd, -1);
    if (::close(fd) != 0) fail("cannot close", path, errno);
}

UncachedWriter::UncachedWriter(const QString& path, std::uint64_t reserveBytes) : _path(path) {
    const QByteArray name = QFile::encodeName(path);
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    int fd = ::open(name.constData(), kFlags | O_DIRECT, 0600);
    // EINVAL: a file system without direct I/O; the final flush still reaches the device.
    if (fd < 0 && errno == EINVAL) fd = ::open(name.constData(), kFlags, 0600);
    if (fd < 0) fail("cannot create", path, errno);
    _handle = fd;
    if (reserveBytes == 0) return;
    int error = 0;
    do {
        error = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(reserveBytes)) == 0 ? 0 : errno;
    } while (error == EINTR);
    // Reserving is an aid only where the file system cannot do it; no room is a failure.
    if (error != 0 && error != EOPNOTSUPP && error != ENOSYS) fail("cannot reserve space for", path, error);
}

UncachedWriter::~UncachedWriter() {
    if (_handle >= 0) ::close(int(_handle));
}

void UncachedWriter::append(const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(int(_handle), data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write", _path, n < 0 ? errno : ENOSPC);
        written += std::size_t(n);
    }
}

void UncachedWriter::finish() {
    if (::fsync(int(_handle)) != 0) fail("cannot flush", _path, errno);
    const int fd = int(std::exchange(_handle, -1));
    if (::close(fd) != 0) fail("cannot close", _path, errno);
}

void dropFileFromCache(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    Fd file{::open(name.constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) fail("cannot open", path, errno);
    // Only clean pages can be dropped: whatever is still dirty goes to the device first.
    if (::fdatasync(file.fd) != 0) fail("cannot flush", path, errno);
    const int error = ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_DONTNEED);
    if (error != 0) fail("cannot drop from the cache", path, error);
}

UncachedReader::UncachedReader(const QString& path, ReadPattern pattern) : _path(path) {
    const QByteArray name = QFile::encodeName(path);
    // Straight from the device, as Windows reads: reading through the cache would also time the
    // memory the cache takes for it. EINVAL: a file system without direct I/O, read through the cache.
    int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_DIRECT);
    const bool direct = fd >= 0;
    if (fd < 0 && errno == EINVAL) fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path, errno);
    _handle = fd;
    // A file system kept in memory holds its files in the page cache whatever the flag: tmpfs refused
    // O_DIRECT until Linux 6.6 and has accepted it since, but either way no device is read.
    _bypassesCache = direct && !inMemoryFileSystem(fd);
    _dropAfterRead = pattern == ReadPattern::Random;
    (void)::posix_fadvise(fd, 0, 0,
                          pattern == ReadPattern::Random ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
}

UncachedReader::~UncachedReader() {
    if (_handle >= 0) ::close(int(_handle));
}

std::size_t UncachedReader::readAt(std::uint64_t offset, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(int(_handle), buffer + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("cannot read", _path, errno);
        if (n == 0) break;
        done += std::size_t(n);
    }
    // A block read again later comes from the device too, as it does on Windows.
    if (_dropAfterRead && done > 0)
        (void)::posix_fadvise(int(_handle), off_t(offset), off_t(done), POSIX_FADV_DONTNEED);
    return done;
}

}  // namespace vantrel::platform
