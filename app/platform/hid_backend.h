#pragma once

// The system's HID functions, as the controller link needs them. Qt-free so the Windows side stays a
// plain Win32 binding that the cross build compiles on its own.
//
// Windows: hid.dll and setupapi.dll bound lazily on first use, in three groups (the required one, the
// usage query, the feature-report calls); kernel32 for opening and reading. Linux: hidapi over hidraw.
// Tests install a fake (tests/support/fake_hid_backend.h).
//
// Every operation may be called from any thread. Each opens and closes its own handle, except
// openInputStream, whose stream owns its handle until it is closed.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::hid {

// A device handle as the system gives it (a HANDLE on Windows, a number of our own on Linux). -1 and 0
// are never handles.
using Handle = std::int64_t;
inline constexpr Handle kNoHandle = -1;

struct DeviceIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// What the usage query of one interface gave: its top-level usage, or which step failed.
enum class UsageStatus { Ok, Unavailable, OpenFailed, PreparsedDataFailed, CapsFailed };
struct UsageReading {
    UsageStatus status = UsageStatus::Unavailable;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    // What the open returned when it failed (INVALID_HANDLE_VALUE is -1), for the diagnostic line.
    std::int64_t openResult = 0;
};

// A feature report as it travels: byte 0 is the report id.
inline constexpr std::size_t kFeatureReportSize = 64;
using FeatureReport = std::array<std::uint8_t, kFeatureReportSize>;

// Input reports of one open device, for one reading thread.
class HidInputStream {
public:
    enum class ReadStatus { Report, Failed, Interrupted };
    struct ReadResult {
        ReadStatus status = ReadStatus::Failed;
        std::size_t size = 0;
    };

    explicit HidInputStream(Handle handle) : _handle(handle), _reported(handle) {}
    virtual ~HidInputStream() = default;
    HidInputStream(const HidInputStream&) = delete;
    HidInputStream& operator=(const HidInputStream&) = delete;

    // Waits for the next input report and copies it into `buffer`. Returns Interrupted once interrupt()
    // was called (also when it was called before the read began), Failed when the device went away or
    // the handle is closed. Only the reading thread calls it.
    virtual ReadResult read(std::uint8_t* buffer, std::size_t capacity) = 0;
    // Makes the pending read, and every later one, return Interrupted. Any thread; never closes the
    // handle, whose value the system could otherwise hand to another open while a read still uses it.
    virtual void interrupt() = 0;

    // The handle as it was opened, still reported after the close.
    Handle handle() const { return _reported; }
    bool isClosed() const { return _handle.load() == kNoHandle; }

    // Closes the handle exactly once, whoever calls first; the callers never race a read (the reading
    // thread closes after its last read, the owner's destructor after the reading thread let go).
    // True for the call that closed it.
    bool close() {
        const Handle handle = _handle.exchange(kNoHandle);
        if (handle == kNoHandle) return false;
        closeHandle(handle);
        return true;
    }

protected:
    // Implementations call close() in their destructor.
    virtual void closeHandle(Handle handle) = 0;

private:
    std::atomic<Handle> _handle;
    const Handle _reported;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;

    // Binds the system's functions; true when the required ones are there. Safe under concurrent first
    // calls; a failure is tried again at the next call, a success stays for the life of the backend.
    virtual bool load() = 0;
    // Whether the usage query (readUsage) can work; settled by the first successful load().
    virtual bool usageQueryAvailable() = 0;

    // The HID interfaces present, in the system's order; nullopt when the list cannot be had.
    virtual std::optional<std::vector<std::string>> interfacePaths() = 0;
    // Vendor and product id of an interface, asked of the device; nullopt when it cannot be opened.
    virtual std::optional<DeviceIds> readAttributes(const std::string& path) = 0;
    // Top-level usage page and usage of an interface.
    virtual UsageReading readUsage(const std::string& path) = 0;

    // Whether the interface can be opened for reading now (the handle is closed again at once).
    virtual bool canOpen(const std::string& path) = 0;
    // Writes one feature report; true when the device accepted it.
    virtual bool setFeature(const std::string& path, const FeatureReport& report) = 0;
    // Reads the feature report `reportId`: the 64 bytes with the id in byte 0, or nullopt.
    virtual std::optional<FeatureReport> getFeature(const std::string& path, std::uint8_t reportId) = 0;
    // Opens the interface for a reading thread (read and write access, else read only); nullptr when
    // it cannot be opened.
    virtual std::shared_ptr<HidInputStream> openInputStream(const std::string& path) = 0;
};

// Where the layer's diagnostic lines go (UTF-8, each a whole line with its "[HID]" tag).
using HidLogSink = std::function<void(std::string_view line)>;

// The system's backend: one per process, made on first use. `log` is kept from the first call.
std::shared_ptr<HidBackend> systemHidBackend(const HidLogSink& log);
// A backend of its own, with bindings of its own: for tests of the binding itself.
std::shared_ptr<HidBackend> makeSystemHidBackend(HidLogSink log);

}  // namespace vantrel::hid
