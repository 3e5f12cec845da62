#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// Files that the disk benchmark times against the device, not against the system's file cache: a read
// of a file just written would otherwise come back from memory, and a write through the cache also
// times the memory the cache takes. Linux flushes a written file (fsync) and drops its pages from the
// page cache, and reads and writes with O_DIRECT where the file system allows it; Windows with
// FILE_FLAG_NO_BUFFERING. Both need sector-aligned buffers, offsets and lengths (kUncachedBlock covers
// the sector sizes in use). Everything here blocks: call it from a worker.
namespace vantrel::platform {

inline constexpr std::size_t kUncachedBlock = 4096;

// Raised when a benchmark file cannot be written, opened or read; the text names the file and why.
class UncachedFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Memory aligned to kUncachedBlock, its size rounded up to a whole number of blocks. Raises
// std::bad_alloc when the memory is not there.
class AlignedBuffer {
public:
    explicit AlignedBuffer(std::size_t size);
    ~AlignedBuffer();
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    char* data() { return _data; }
    const char* data() const { return _data; }
    std::size_t size() const { return _size; }

private:
    char* _data = nullptr;
    std::size_t _size = 0;
};

// Creates the file or empties it, writes every byte and flushes the file to the device before it
// returns; the file is closed on every path.
void writeFileFlushed(const QString& path, const char* data, std::size_t size);

// A new file (an existing one is emptied) written straight to the device where the file system allows
// it, as a disk benchmark writes: the space for `reserveBytes` is reserved first (the file's length
// stays what was written), so the writes that follow do not allocate it block by block, and the writes bypass
// the system's cache (Linux O_DIRECT, Windows FILE_FLAG_NO_BUFFERING), so what is timed is the device taking
// the data rather than memory being filled with it. A file system that refuses direct writes (tmpfs) gets
// cached ones, still flushed by finish(). A volume without room for the reservation raises at once.
class UncachedWriter {
public:
    UncachedWriter(const QString& path, std::uint64_t reserveBytes);
    ~UncachedWriter();  // closes the file when finish() was not reached
    UncachedWriter(const UncachedWriter&) = delete;
    UncachedWriter& operator=(const UncachedWriter&) = delete;

    // Appends `size` bytes from an AlignedBuffer; `size` is a multiple of kUncachedBlock.
    void append(const char* data, std::size_t size);
    // Flushes everything to the device and closes the file.
    void finish();

private:
    QString _path;
    std::intptr_t _handle = -1;
};

// Makes the next read of a file written by writeFileFlushed come from the device. Linux drops its
// pages from the page cache (a file system without a device behind it, tmpfs, keeps them); on Windows
// there is nothing to do, the reader bypasses the cache.
void dropFileFromCache(const QString& path);

enum class ReadPattern { Sequential, Random };

// A file opened for reads that bypass the cache (see above). Random reads get no read-ahead, and on
// Linux, where the file system refuses direct reads, each block read is dropped again, so a block read
// twice comes from the device twice. Whether the system honoured the request is bypassesCache().
class UncachedReader {
public:
    UncachedReader(const QString& path, ReadPattern pattern);
    ~UncachedReader();
    UncachedReader(const UncachedReader&) = delete;
    UncachedReader& operator=(const UncachedReader&) = delete;

    // Reads `size` bytes at `offset` into `buffer`, fewer only at the end of the file. The buffer comes
    // from an AlignedBuffer; offset and size are multiples of kUncachedBlock.
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size);

    // True when the system confirmed that the reads bypass its cache; false where it did not honour the
    // request, so that a figure read through this file is the cache's, not the device's. Linux: the file
    // was opened with O_DIRECT on a file system with a device behind it (tmpfs and ramfs hold their
    // files in memory, whether they refuse O_DIRECT, as before Linux 6.6, or accept it). Windows: the
    // handle's mode (FileModeInformation) carries FILE_NO_INTERMEDIATE_BUFFERING, and the system is not
    // Wine, which reports that mode but opens the host's file without O_DIRECT.
    bool bypassesCache() const { return _bypassesCache; }

private:
    QString _path;
    std::intptr_t _handle = -1;
    bool _dropAfterRead = false;
    bool _bypassesCache = false;
};

}  // namespace vantrel::platform
