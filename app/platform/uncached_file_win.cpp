/*
 * Writes and reads benchmark files through Win32 handles, with the system's cache bypassed in the
 * writer and the reader. The writer opens and reserves, takes appended blocks, then flushes and
 * closes in finish(); the reader opens an existing file, asks the system whether the bypass took
 * hold, and reads at explicit offsets. Transfers are loops of bounded pieces, and failures leave
 * as UncachedFileError with the Windows error number. Both classes keep their handle as an
 * integer, where -1 means that none is open.
 */
#include "app/platform/uncached_file.h"

#include <QDir>

#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <new>
#include <string>

namespace vantrel::platform {

namespace {

[[noreturn]] void fail(const char* what, const QString& path, DWORD error) {
    throw UncachedFileError(std::string(what) + ' ' + path.toStdString() + ": Windows error " +
                            std::to_string(error));
}

// Sizes go up to the next whole block: 1 gives 4096, 4096 stays, 4097 gives 8192, and 0 stays 0.
std::size_t roundUp(std::size_t size) {
    return (size + kUncachedBlock - 1) / kUncachedBlock * kUncachedBlock;
}

std::wstring nativePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// Closes on every way out.
struct Handle {
    // INVALID_HANDLE_VALUE means there is nothing to close; writeFileFlushed sets it once it takes
    // over the closing itself.
    HANDLE handle;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// WriteFile and ReadFile take a 32-bit length: large transfers go in pieces of this size.
constexpr std::size_t kPiece = std::size_t(1) << 30;

// What the system says of the handle, from ntdll (no import library: bound at run time).
// FileModeInformation is class 16; its mode carries FILE_NO_INTERMEDIATE_BUFFERING (8) when reads and
// writes of the handle bypass the cache.
constexpr ULONG kFileModeInformation = 16;
constexpr ULONG kNoIntermediateBuffering = 0x00000008;
// Laid out as the system's IO_STATUS_BLOCK, since NtQueryInformationFile writes into it: the union
// is as wide as a pointer, and the second field follows it.
struct IoStatus {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
using QueryInformationFile = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, ULONG);

// Any doubt answers false: no ntdll, no export or a failed query means that the bypass is not
// confirmed.
bool handleBypassesCache(HANDLE handle) {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return false;
    // Wine keeps the flag in the handle's mode but opens the host's file without O_DIRECT, so its
    // reads come from the host's page cache whatever the mode says.
    if (GetProcAddress(ntdll, "wine_get_version")) return false;
    const auto query = reinterpret_cast<QueryInformationFile>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")));
    if (!query) return false;
    IoStatus status{};
    ULONG mode = 0;
    // An NTSTATUS below zero is a warning or an error; zero and above are successes.
    if (query(handle, &status, &mode, sizeof mode, kFileModeInformation) < 0) return false;
    return (mode & kNoIntermediateBuffering) != 0;
}

}  // namespace

AlignedBuffer::AlignedBuffer(std::size_t size) : _size(roundUp(size)) {
    // An empty buffer still gets one block, so that a null pointer means only that memory ran out;
    // size() stays 0.
    _data = static_cast<char*>(_aligned_malloc(_size == 0 ? kUncachedBlock : _size, kUncachedBlock));
    if (!_data) throw std::bad_alloc();
}

AlignedBuffer::~AlignedBuffer() {
    // Memory from _aligned_malloc must go back through _aligned_free, not free.
    _aligned_free(_data);
}

void writeFileFlushed(const QString& path, const char* data, std::size_t size) {
    // Sharing mode 0 keeps others from opening the file while it is written. This handle is
    // buffered, so data and size need no alignment here, and it is the flush below that takes the
    // bytes to the device.
    Handle file{CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) fail("cannot create", path, GetLastError());
    std::size_t written = 0;
    while (written < size) {
        // A transfer of 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB, each of which fits a DWORD.
        const DWORD piece = DWORD(std::min(kPiece, size - written));
        DWORD n = 0;
        if (!WriteFile(file.handle, data + written, piece, &n, nullptr))
            fail("cannot write", path, GetLastError());
        // A write that succeeds without taking a byte would repeat this loop forever, so it is
        // reported as a full disk.
        if (n == 0) fail("cannot write", path, ERROR_DISK_FULL);
        written += n;
    }
    if (!FlushFileBuffers(file.handle)) fail("cannot flush", path, GetLastError());
    const HANDLE handle = file.handle;
    // The guard lets go before the close, so a failed close can be reported without the handle
    // being closed a second time.
    file.handle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) fail("cannot close", path, GetLastError());
}

UncachedWriter::UncachedWriter(const QString& path, std::uint64_t reserveBytes) : _path(path) {
    const HANDLE handle = CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_NO_BUFFERING, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail("cannot create", path, GetLastError());
    _handle = reinterpret_cast<std::intptr_t>(handle);
    if (reserveBytes == 0) return;
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = LONGLONG(reserveBytes);
    // FileAllocationInfo sets the space set aside for the file, not its end, so the length still
    // grows only with what is appended.
    if (!SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation)) {
        // Reserving is an aid only where the file system cannot do it; no room is a failure.
        const DWORD error = GetLastError();
        if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
            fail("cannot reserve space for", path, error);
    }
}

UncachedWriter::~UncachedWriter() {
    // INVALID_HANDLE_VALUE is -1 as an integer, the same mark as the field's initial value.
    if (_handle != -1) CloseHandle(reinterpret_cast<HANDLE>(_handle));
}

void UncachedWriter::append(const char* data, std::size_t size) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_handle);
    std::size_t written = 0;
    while (written < size) {
        // The piece size is 262,144 blocks of 4096, so cutting a block-aligned transfer leaves
        // every piece aligned, as unbuffered writes require. With no offset given, each write
        // continues where the last one ended.
        const DWORD piece = DWORD(std::min(kPiece, size - written));
        DWORD n = 0;
        if (!WriteFile(handle, data + written, piece, &n, nullptr))
            fail("cannot write", _path, GetLastError());
        if (n == 0) fail("cannot write", _path, ERROR_DISK_FULL);
        written += n;
    }
}

void UncachedWriter::finish() {
    const HANDLE handle = reinterpret_cast<HANDLE>(_handle);
    // If the flush fails, the handle is still held and the destructor closes it.
    if (!FlushFileBuffers(handle)) fail("cannot flush", _path, GetLastError());
    _handle = -1;
    if (!CloseHandle(handle)) fail("cannot close", _path, GetLastError());
}

// A missing file raises nothing here; it shows when the reader opens it.
void dropFileFromCache(const QString&) {
    // The reader opens the file without buffering: nothing of the cache is used.
}

UncachedReader::UncachedReader(const QString& path, ReadPattern pattern) : _path(path) {
    const DWORD hint = pattern == ReadPattern::Random ? FILE_FLAG_RANDOM_ACCESS : FILE_FLAG_SEQUENTIAL_SCAN;
    // Only reading is shared, so the open fails while a writer still holds the file: finish() has
    // to come first.
    const HANDLE handle = CreateFileW(nativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | hint, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail("cannot open", path, GetLastError());
    _handle = reinterpret_cast<std::intptr_t>(handle);
    _bypassesCache = handleBypassesCache(handle);
}

UncachedReader::~UncachedReader() {
    if (_handle != -1) CloseHandle(reinterpret_cast<HANDLE>(_handle));
}

std::size_t UncachedReader::readAt(std::uint64_t offset, char* buffer, std::size_t size) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_handle);
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = offset + done;
        OVERLAPPED position{};
        // The offset travels as two 32-bit halves: 5 GiB, 0x140000000, gives Offset 0x40000000 and
        // OffsetHigh 1. The handle was not opened as overlapped, so ReadFile still waits for the
        // data, and each read starts at the place named here.
        position.Offset = DWORD(at & 0xFFFFFFFFu);
        position.OffsetHigh = DWORD(at >> 32);
        const DWORD piece = DWORD(std::min(kPiece, size - done));
        DWORD n = 0;
        if (!ReadFile(handle, buffer + done, piece, &n, &position)) {
            const DWORD error = GetLastError();
            // A read that starts at or past the end fails with this code when a position is given.
            // It ends the loop, and the caller gets the count read so far.
            if (error == ERROR_HANDLE_EOF) break;
            fail("cannot read", _path, error);
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

}  // namespace vantrel::platform
