/*
 * Binds hid.dll and setupapi.dll at run time and serves HID enumeration, device queries, feature
 * reports and input streams on top of them. Operations that need a binding go through load(),
 * which publishes the required group last, so a thread that sees it also sees how the two optional
 * groups were settled. Enumeration yields UTF-8 paths; the queries and feature calls open such a
 * path anew and close it before returning. An input stream instead takes over its device handle
 * and two events, one for read completion and one for the stop request.
 */
#include "app/platform/hid_backend.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: these rely on its types.
#include <hidsdi.h>
#include <setupapi.h>

#include <cstring>
#include <mutex>

#include "native/win32_text.h"

namespace vantrel::hid {

namespace {

using native::lastWin32ErrorText;
using native::narrow;
using native::widen;

// The HID class's feature-report control codes (device type 0x0B, function 100, buffered; the set is
// an input buffer for the driver, the get an output one).
constexpr DWORD kIoctlHidSetFeature = 0xB0191;
// The codes are built as (0x0B << 16) | (100 << 2) = 0xB0190, plus the transfer method in the low
// two bits: 1 for the set, 2 for the get.
constexpr DWORD kIoctlHidGetFeature = 0xB0192;

// Without these the scan has nothing to walk: hid.dll's class id and attributes, setupapi.dll's
// interface list.
struct RequiredGroup {
    // decltype takes the signature and calling convention from the SDK header without evaluating
    // the name, so the type is checked yet no import of the function is created.
    decltype(&::HidD_GetHidGuid) getHidGuid = nullptr;
    decltype(&::HidD_GetAttributes) getAttributes = nullptr;
    decltype(&::SetupDiGetClassDevsW) getClassDevs = nullptr;
    decltype(&::SetupDiEnumDeviceInterfaces) enumInterfaces = nullptr;
    decltype(&::SetupDiGetDeviceInterfaceDetailW) getInterfaceDetail = nullptr;
    decltype(&::SetupDiDestroyDeviceInfoList) destroyInfoList = nullptr;
};

// The usage query that tells a controller's game-pad collection from its other ones.
struct UsageGroup {
    // Useful only as a set: getCaps reads the data the first call allocates, and that data must go
    // back through the second.
    decltype(&::HidD_GetPreparsedData) getPreparsedData = nullptr;
    decltype(&::HidD_FreePreparsedData) freePreparsedData = nullptr;
    decltype(&::HidP_GetCaps) getCaps = nullptr;
};

// Feature reports through hid.dll; without them they go to the driver through DeviceIoControl.
struct FeatureGroup {
    decltype(&::HidD_SetFeature) setFeature = nullptr;
    decltype(&::HidD_GetFeature) getFeature = nullptr;
};

// Only the system's own copies: a hid.dll dropped beside the program (or in the current folder) is
// never the one loaded.
HMODULE loadSystemLibrary(const wchar_t* name, std::string& error) {
    // The module is not freed here, because the function pointers looked up in it must stay
    // callable after the load.
    HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) error = narrow(name) + ": " + lastWin32ErrorText();
    return module;
}

// Fn is deduced from the group's field, so the lookup takes that field's type. On failure `out` is
// null and `error` names the function; callers chain the calls with &&, so the text describes the
// first lookup that failed.
template <typename Fn>
bool bind(HMODULE module, const char* name, Fn& out, std::string& error) {
    out = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    if (!out) error = std::string(name) + ": " + lastWin32ErrorText();
    return out != nullptr;
}

// Sharing both read and write lets the open succeed beside other programs that use the device with
// sharing. With the default flags the handle is synchronous; the input stream passes
// FILE_FLAG_OVERLAPPED.
HANDLE openPath(const std::string& path, DWORD access, DWORD flags = 0) {
    const std::wstring wide = widen(path);
    return ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         flags, nullptr);
}

// Win32 has two failure values: CreateFileW and SetupDiGetClassDevsW return INVALID_HANDLE_VALUE,
// other calls return null. Both are refused.
bool valid(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Going through the signed intptr_t keeps INVALID_HANDLE_VALUE at -1, the value of kNoHandle, in a
// 32-bit build too.
Handle toHandle(HANDLE handle) {
    return static_cast<Handle>(reinterpret_cast<std::intptr_t>(handle));
}

HANDLE fromHandle(Handle handle) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

// Closes the handle on every way out of the scope and skips a failed open. It must not be copied,
// since each copy would close the same handle.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (valid(handle)) ::CloseHandle(handle);
    }
};

// Reads with an overlapped request and a stop event, so a stop never has to close the handle under a
// pending read (whose value the system could meanwhile give to another open).
class WinInputStream final : public HidInputStream {
public:
    // Takes ownership of all three handles. The base class gets the device as a number and decides
    // when it is closed.
    WinInputStream(HANDLE device, HANDLE readEvent, HANDLE stopEvent)
        : HidInputStream(toHandle(device)), _device(device), _readEvent(readEvent), _stopEvent(stopEvent) {}
    ~WinInputStream() override {
        // Called here and not left to the base destructor, where the override of closeHandle()
        // would already be out of reach. It does nothing if the reading thread has closed the
        // device before.
        close();
        ::CloseHandle(_readEvent);
        ::CloseHandle(_stopEvent);
    }

    ReadResult read(std::uint8_t* buffer, std::size_t capacity) override {
        // The stop event is manual-reset and nothing resets it, so an interrupt() that came before
        // this read is caught here, and later reads end the same way.
        if (::WaitForSingleObject(_stopEvent, 0) == WAIT_OBJECT_0) return {ReadStatus::Interrupted, 0};
        OVERLAPPED request{};
        request.hEvent = _readEvent;
        ::ResetEvent(_readEvent);
        DWORD got = 0;
        // A report that is already waiting makes ReadFile succeed at once. That case skips the
        // wait and takes its size from GetOverlappedResult below, just as a pending read does.
        if (!::ReadFile(_device, buffer, static_cast<DWORD>(capacity), nullptr, &request)) {
            if (::GetLastError() != ERROR_IO_PENDING) return {ReadStatus::Failed, 0};
            const HANDLE waits[2] = {_readEvent, _stopEvent};
            // When both events are set the lowest index wins: the finished report is delivered
            // first, and the next read() returns Interrupted.
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woke != WAIT_OBJECT_0) {
                // The request must be over before `request` leaves the stack.
                ::CancelIoEx(_device, &request);
                ::GetOverlappedResult(_device, &request, &got, TRUE);
                // Index 1 is the stop event; another result means the wait itself failed. A report
                // that completed just before the cancel is dropped.
                return {woke == WAIT_OBJECT_0 + 1 ? ReadStatus::Interrupted : ReadStatus::Failed, 0};
            }
        }
        // No waiting is needed (FALSE), as the request has completed by now; a device that went
        // away during the read shows up here as Failed.
        if (!::GetOverlappedResult(_device, &request, &got, FALSE)) return {ReadStatus::Failed, 0};
        return {ReadStatus::Report, got};
    }

    void interrupt() override { ::SetEvent(_stopEvent); }

protected:
    // The base class has already swapped its own copy for kNoHandle, so this runs once per stream.
    void closeHandle(Handle handle) override { ::CloseHandle(fromHandle(handle)); }

private:
    // Keeps its value after close(), so it must not be used for a read from then on; isClosed()
    // tells the real state.
    HANDLE _device;
    HANDLE _readEvent;
    HANDLE _stopEvent;
};

// Keeps no device state between calls, only the bindings and the log sink, so operations on
// several threads share nothing but load().
class WinHidBackend final : public HidBackend {
public:
    explicit WinHidBackend(HidLogSink log) : _log(std::move(log)) {}

    // The required group is tried again after a failure, so it is guarded by a lock rather than a
    // once-flag (whose retry would rest on an exception crossing the threads library). Each group is
    // published whole, through one pointer, after all of its lookups succeeded: nobody sees half a group.
    // The optional groups are settled once, by the first successful call, before the required one is
    // published.
    bool load() override {
        // The acquire pairs with the release store at the end: whoever sees the pointer also sees
        // the filled group behind it and the outcome of the optional groups.
        if (_required.load(std::memory_order_acquire)) return true;
        std::lock_guard lock(_requiredMutex);
        // Another thread may have finished the binding while this one waited for the lock; the
        // mutex already gives the ordering, so relaxed is enough.
        if (_required.load(std::memory_order_relaxed)) return true;
        std::string error;
        // Filled locally, so an attempt that fails halfway leaves the shared storage untouched for
        // the next one.
        RequiredGroup group;
        HMODULE hid = loadSystemLibrary(L"hid.dll", error);
        HMODULE setup = hid ? loadSystemLibrary(L"setupapi.dll", error) : nullptr;
        // The chain stops at the first failure, which keeps `error` on the real cause instead of a
        // later one.
        const bool ok = hid && setup && bind(hid, "HidD_GetHidGuid", group.getHidGuid, error) &&
                        bind(hid, "HidD_GetAttributes", group.getAttributes, error) &&
                        bind(setup, "SetupDiGetClassDevsW", group.getClassDevs, error) &&
                        bind(setup, "SetupDiEnumDeviceInterfaces", group.enumInterfaces, error) &&
                        bind(setup, "SetupDiGetDeviceInterfaceDetailW", group.getInterfaceDetail, error) &&
                        bind(setup, "SetupDiDestroyDeviceInfoList", group.destroyInfoList, error);
        if (!ok) {
            say("[HID] ERREUR chargement FFI critique: " + error);
            return false;
        }
        say("[HID] FFI critique OK (ReadFile chargé)");
        // A failed attempt has returned above without using up the once-flags, so the optional
        // groups are tried only when the required one is complete.
        std::call_once(_usageOnce, [&] { bindUsageGroup(hid); });
        std::call_once(_featureOnce, [&] { bindFeatureGroup(); });
        // The storage is written before its pointer is published and not again afterwards, since
        // later calls return early. Readers can therefore use it without a lock.
        _requiredStorage = group;
        _required.store(&_requiredStorage, std::memory_order_release);
        return true;
    }

    // After a successful load() a null _usage is final: the optional group is not tried again.
    bool usageQueryAvailable() override { return load() && _usage.load(std::memory_order_acquire); }

    std::optional<std::vector<std::string>> interfacePaths() override {
        const RequiredGroup* fn = required();
        if (!fn) return std::nullopt;
        GUID hidClass{};
        fn->getHidGuid(&hidClass);
        const HDEVINFO set =
            fn->getClassDevs(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        // The guard comes after this check, so only a real set is destroyed. With no interface
        // present the result is an empty list, not nullopt.
        if (!valid(set)) return std::nullopt;
        struct SetGuard {
            const RequiredGroup* fn;
            HDEVINFO set;
            ~SetGuard() { fn->destroyInfoList(set); }
        } guard{fn, set};

        std::vector<std::string> paths;
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA interfaceData{};
            // The API requires cbSize to be filled in before the call. The loop ends at the first
            // index it refuses, normally the one past the last interface.
            interfaceData.cbSize = sizeof(interfaceData);
            if (!fn->enumInterfaces(set, nullptr, &hidClass, index, &interfaceData)) break;
            DWORD requiredSize = 0;
            // This first call has no buffer and is expected to fail; only the size it reports
            // matters, so its result is ignored.
            fn->getInterfaceDetail(set, &interfaceData, nullptr, 0, &requiredSize, nullptr);
            if (requiredSize == 0) continue;
            // DWORD elements keep the record aligned; the room beyond the asked size keeps the path's
            // terminator inside the buffer whatever the driver wrote.
            std::vector<DWORD> storage((requiredSize + 16 + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
            // For a requiredSize of 190 the storage is (190 + 16 + 3) / 4 = 52 elements, or 208
            // bytes: 18 zeroed bytes lie beyond the size given to the call below.
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
            // This is the size of the fixed structure, not of the whole buffer; the call rejects
            // another value.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            if (!fn->getInterfaceDetail(set, &interfaceData, detail, requiredSize, nullptr, nullptr))
                continue;
            paths.push_back(narrow(detail->DevicePath));
        }
        return paths;
    }

    std::optional<DeviceIds> readAttributes(const std::string& path) override {
        const RequiredGroup* fn = required();
        if (!fn) return std::nullopt;
        // Access 0: a query that works even where another program holds the device exclusively.
        const HandleCloser device{openPath(path, 0)};
        if (!valid(device.handle)) return std::nullopt;
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof(attributes);
        if (!fn->getAttributes(device.handle, &attributes)) return std::nullopt;
        return DeviceIds{attributes.VendorID, attributes.ProductID};
    }

    UsageReading readUsage(const std::string& path) override {
        // load() comes first because it settles _usage; a null pointer afterwards means the group
        // could not be bound.
        const UsageGroup* fn = load() ? _usage.load(std::memory_order_acquire) : nullptr;
        if (!fn) return {UsageStatus::Unavailable};
        const HandleCloser device{openPath(path, GENERIC_READ)};
        if (!valid(device.handle)) {
            UsageReading reading{UsageStatus::OpenFailed};
            reading.openResult = toHandle(device.handle);
            return reading;
        }
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!fn->getPreparsedData(device.handle, &preparsed) || !preparsed)
            return {UsageStatus::PreparsedDataFailed};
        HIDP_CAPS caps{};
        const NTSTATUS status = fn->getCaps(preparsed, &caps);
        // Freed before the status is looked at, so a failed getCaps does not leak the data.
        fn->freePreparsedData(preparsed);
        if (status != HIDP_STATUS_SUCCESS) return {UsageStatus::CapsFailed};
        return {UsageStatus::Ok, caps.UsagePage, caps.Usage};
    }

    // Needs no binding, so it works even when load() fails.
    bool canOpen(const std::string& path) override {
        const HandleCloser device{openPath(path, GENERIC_READ)};
        return valid(device.handle);
    }

    bool setFeature(const std::string& path, const FeatureReport& report) override {
        const HandleCloser device{openPath(path, GENERIC_READ | GENERIC_WRITE)};
        if (!valid(device.handle)) return false;
        // HidD_SetFeature takes a non-const buffer, hence the copy of the caller's report.
        FeatureReport buffer = report;
        // feature() is also null when load() failed, so the DeviceIoControl way does not depend on
        // either library.
        if (const FeatureGroup* fn = feature())
            return fn->setFeature(device.handle, buffer.data(), ULONG(buffer.size()));
        DWORD returned = 0;
        return ::DeviceIoControl(device.handle, kIoctlHidSetFeature, buffer.data(), DWORD(buffer.size()),
                                 nullptr, 0, &returned, nullptr);
    }

    std::optional<FeatureReport> getFeature(const std::string& path, std::uint8_t reportId) override {
        const HandleCloser device{openPath(path, GENERIC_READ | GENERIC_WRITE)};
        if (!valid(device.handle)) return std::nullopt;
        FeatureReport buffer{};
        // The id in byte 0 tells the driver which report to fetch; the call then fills the same
        // buffer.
        buffer[0] = reportId;
        bool ok = false;
        if (const FeatureGroup* fn = feature()) {
            ok = fn->getFeature(device.handle, buffer.data(), ULONG(buffer.size()));
        } else {
            DWORD returned = 0;
            ok = ::DeviceIoControl(device.handle, kIoctlHidGetFeature, buffer.data(), DWORD(buffer.size()),
                                   buffer.data(), DWORD(buffer.size()), &returned, nullptr);
        }
        if (!ok) return std::nullopt;
        return buffer;
    }

    std::shared_ptr<HidInputStream> openInputStream(const std::string& path) override {
        // read() passes an OVERLAPPED request and waits on its event, which calls for a handle
        // opened with this flag.
        HANDLE device = openPath(path, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
        if (!valid(device)) device = openPath(path, GENERIC_READ, FILE_FLAG_OVERLAPPED);
        if (!valid(device)) return nullptr;
        // Both events are manual-reset and start unset: read() resets the first before each
        // request, while the second stays set once the stop is asked.
        const HANDLE readEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const HANDLE stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Until the stream exists nobody else owns these handles, so whatever was obtained is
        // released here.
        if (!readEvent || !stopEvent) {
            if (readEvent) ::CloseHandle(readEvent);
            if (stopEvent) ::CloseHandle(stopEvent);
            ::CloseHandle(device);
            return nullptr;
        }
        return std::make_shared<WinInputStream>(device, readEvent, stopEvent);
    }

private:
    const RequiredGroup* required() { return load() ? _required.load(std::memory_order_acquire) : nullptr; }
    const FeatureGroup* feature() { return load() ? _feature.load(std::memory_order_acquire) : nullptr; }

    // Runs inside load() with _requiredMutex held. The pointer is stored only after all three
    // lookups succeed; otherwise it stays null and readUsage() answers Unavailable.
    void bindUsageGroup(HMODULE hid) {
        std::string error;
        UsageGroup group;
        if (bind(hid, "HidD_GetPreparsedData", group.getPreparsedData, error) &&
            bind(hid, "HidD_FreePreparsedData", group.freePreparsedData, error) &&
            bind(hid, "HidP_GetCaps", group.getCaps, error)) {
            _usageStorage = group;
            _usage.store(&_usageStorage, std::memory_order_release);
        } else {
            say("[HID] HidP optionnel non disponible (" + error + ") → heuristique MI_xx");
        }
    }

    void bindFeatureGroup() {
        std::string error;
        FeatureGroup group;
        // Loads hid.dll by itself instead of taking the module from load(); Windows returns the
        // module already in the process.
        HMODULE hid = loadSystemLibrary(L"hid.dll", error);
        if (hid && bind(hid, "HidD_SetFeature", group.setFeature, error) &&
            bind(hid, "HidD_GetFeature", group.getFeature, error)) {
            _featureStorage = group;
            _feature.store(&_featureStorage, std::memory_order_release);
        } else {
            say("[HID] Feature report non disponibles (" + error + ")");
        }
    }

    // The calls come from load() and its helpers while _requiredMutex is held, so the sink must
    // not call back into an operation that loads the bindings.
    void say(const std::string& line) const {
        if (_log) _log(line);
    }

    const HidLogSink _log;
    std::mutex _requiredMutex;
    RequiredGroup _requiredStorage;
    // Null until the group is complete, then points at the storage beside it for the life of the
    // backend; the other two pointers work the same way.
    std::atomic<const RequiredGroup*> _required{nullptr};
    std::once_flag _usageOnce;
    UsageGroup _usageStorage;
    std::atomic<const UsageGroup*> _usage{nullptr};
    std::once_flag _featureOnce;
    FeatureGroup _featureStorage;
    std::atomic<const FeatureGroup*> _feature{nullptr};
};

}  // namespace

// Nothing is bound yet: the libraries are loaded by the first operation that calls load().
std::shared_ptr<HidBackend> makeSystemHidBackend(HidLogSink log) {
    return std::make_shared<WinHidBackend>(std::move(log));
}

}  // namespace vantrel::hid
