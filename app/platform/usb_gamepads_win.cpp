/*
 * Answers the scan's questions by querying Windows anew each time; the only thing kept between
 * calls is the table of bound functions. Names and ids come from device information sets, parents
 * from the configuration manager, filters and intervals from the registry, and port speed from the
 * hub that owns the port. WindowsNodeSource passes most requests to the free functions above it,
 * which reach the device libraries through deviceApi(). A failed query or absent property becomes
 * "none" or -1, while a library or function that cannot be bound throws and ends the scan. Small
 * owner structs close sets, keys and handles on every return path.
 */
#include "app/platform/usb_gamepads.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: these rely on its types.
#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "native/win32_text.h"

// Windows: the device tree through setupapi.dll and cfgmgr32.dll (bound by name at first use, from the
// system folder only), the registry under HKEY_LOCAL_MACHINE, and the parent hub's connection query for
// the port speed. Every set, key, buffer and handle opened here is released before its function returns.
namespace vantrel::usb {

namespace {

using native::narrow;
using native::widen;

// The signatures as documented, so that the binding does not depend on which of them the SDK headers
// declare for the targeted Windows version.
struct UsbDevPropKey {
    // Passed to SetupDiGetDevicePropertyW where it expects a DEVPROPKEY, so these two fields must
    // keep that order and layout.
    GUID fmtid;
    ULONG pid;
};
using GetClassDevsFn = HDEVINFO(WINAPI*)(const GUID*, PCWSTR, HWND, DWORD);
using EnumDeviceInfoFn = BOOL(WINAPI*)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
using GetInstanceIdFn = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, PWSTR, DWORD, PDWORD);
using GetRegistryPropertyFn = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD);
using OpenDeviceInfoFn = BOOL(WINAPI*)(HDEVINFO, PCWSTR, HWND, DWORD, PSP_DEVINFO_DATA);
using GetDevicePropertyFn = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const UsbDevPropKey*, ULONG*, PBYTE,
                                          DWORD, PDWORD, DWORD);
using EnumInterfacesFn = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD,
                                       PSP_DEVICE_INTERFACE_DATA);
using GetInterfaceDetailFn = BOOL(WINAPI*)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                           PSP_DEVICE_INTERFACE_DETAIL_DATA_W, DWORD, PDWORD,
                                           PSP_DEVINFO_DATA);
using DestroyInfoListFn = BOOL(WINAPI*)(HDEVINFO);
using LocateDevNodeFn = CONFIGRET(WINAPI*)(PDEVINST, DEVINSTID_W, ULONG);
using GetParentFn = CONFIGRET(WINAPI*)(PDEVINST, DEVINST, ULONG);
using GetDeviceIdFn = CONFIGRET(WINAPI*)(DEVINST, PWSTR, ULONG, ULONG);

struct DeviceApi {
    GetClassDevsFn getClassDevs = nullptr;
    EnumDeviceInfoFn enumDeviceInfo = nullptr;
    GetInstanceIdFn getInstanceId = nullptr;
    GetRegistryPropertyFn getRegistryProperty = nullptr;
    OpenDeviceInfoFn openDeviceInfo = nullptr;
    GetDevicePropertyFn getDeviceProperty = nullptr;
    EnumInterfacesFn enumInterfaces = nullptr;
    GetInterfaceDetailFn getInterfaceDetail = nullptr;
    DestroyInfoListFn destroyInfoList = nullptr;
    LocateDevNodeFn locateDevNode = nullptr;
    GetParentFn getParent = nullptr;
    GetDeviceIdFn getDeviceId = nullptr;
};

constexpr GUID kUsbHubGuid = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};
constexpr UsbDevPropKey kLocationKey = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 15};
constexpr UsbDevPropKey kBusDescKey = {
    {0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}}, 4};
constexpr DWORD kIoctlNodeConnectionInfoEx = 0x220448;
constexpr DWORD kPropertyBufferSize = 1024;
// A node's instance id appended to this gives its registry key.
const std::string kEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\";
// A node's "Driver" value appended to this gives the key that holds its bInterval.
const std::string kClassKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

template <typename Fn>
void bindEntry(HMODULE module, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    // A missing export raises here, with its name in the text, so no null pointer gets into the
    // shared table.
    if (!out) throw std::runtime_error(std::string(name) + ": " + native::lastWin32ErrorText());
}

// The module is never freed: the function pointers taken from it stay in use for the life of the
// process.
HMODULE loadSystemLibrary(const wchar_t* name) {
    HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) throw std::runtime_error(narrow(name) + ": " + native::lastWin32ErrorText());
    return module;
}

// Bound once, shared afterwards; a failed binding is tried again at the next scan.
const DeviceApi& deviceApi() {
    static std::mutex mutex;
    static DeviceApi api;
    static bool bound = false;
    // The lock covers the binding only. Callers go on using the returned reference without it,
    // which works because the table is not written again once bound is set.
    const std::lock_guard lock(mutex);
    if (bound) return api;
    // Filling a local copy means that a throw halfway leaves the shared table and the flag
    // untouched, and the next call starts over.
    DeviceApi fresh;
    HMODULE setup = loadSystemLibrary(L"setupapi.dll");
    bindEntry(setup, "SetupDiGetClassDevsW", fresh.getClassDevs);
    bindEntry(setup, "SetupDiEnumDeviceInfo", fresh.enumDeviceInfo);
    bindEntry(setup, "SetupDiGetDeviceInstanceIdW", fresh.getInstanceId);
    bindEntry(setup, "SetupDiGetDeviceRegistryPropertyW", fresh.getRegistryProperty);
    bindEntry(setup, "SetupDiOpenDeviceInfoW", fresh.openDeviceInfo);
    bindEntry(setup, "SetupDiGetDevicePropertyW", fresh.getDeviceProperty);
    bindEntry(setup, "SetupDiEnumDeviceInterfaces", fresh.enumInterfaces);
    bindEntry(setup, "SetupDiGetDeviceInterfaceDetailW", fresh.getInterfaceDetail);
    bindEntry(setup, "SetupDiDestroyDeviceInfoList", fresh.destroyInfoList);
    HMODULE config = loadSystemLibrary(L"cfgmgr32.dll");
    bindEntry(config, "CM_Locate_DevNodeW", fresh.locateDevNode);
    bindEntry(config, "CM_Get_Parent", fresh.getParent);
    bindEntry(config, "CM_Get_Device_IDW", fresh.getDeviceId);
    api = fresh;
    bound = true;
    return api;
}

// Owns one device information set. SetupDiGetClassDevsW reports failure as INVALID_HANDLE_VALUE,
// not null, hence the test. A copy would destroy the same set twice, so it stays a local in one
// function.
struct InfoSet {
    HDEVINFO set;
    ~InfoSet() {
        if (set != INVALID_HANDLE_VALUE) deviceApi().destroyInfoList(set);
    }
};

struct RegKey {
    // Stays null until RegOpenKeyExW succeeds, so a failed open leaves nothing to close.
    HKEY key = nullptr;
    ~RegKey() {
        if (key) ::RegCloseKey(key);
    }
};

struct Handle {
    HANDLE handle;
    ~Handle() {
        // CreateFileW also signals failure with INVALID_HANDLE_VALUE, so a null test would not do
        // here.
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

// Changes a to z only, whatever the locale; other bytes pass through as they are.
std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

// Little-endian UTF-16 units from the start, up to the first zero unit or the last whole pair.
std::string _u16FromBytes(const BYTE* bytes, std::size_t size) {
    std::wstring text;
    // Needing both bytes of a pair drops an odd last byte: a size of 5 reads the pairs at 0 and 2.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const wchar_t unit = wchar_t(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return narrow(text);
}

std::size_t clampedSize(DWORD required) {
    // Keeps the reader two bytes short of the 1024-byte property buffers, on a whole pair: a
    // required size of 1024 is read as 1022.
    return required > 1022 ? 1022 : required;
}

// Goes from id to device node, to parent node, and back to an id; a failure at any step, as at the
// root of the tree, gives none.
std::optional<std::string> _getParent(const std::string& instanceId) {
    const DeviceApi& api = deviceApi();
    std::wstring id = widen(instanceId);
    DEVINST node = 0;
    if (api.locateDevNode(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return std::nullopt;
    DEVINST parent = 0;
    if (api.getParent(&parent, node, 0) != CR_SUCCESS) return std::nullopt;
    wchar_t buffer[256] = {};
    if (api.getDeviceId(parent, buffer, 256, 0) != CR_SUCCESS) return std::nullopt;
    buffer[255] = 0;
    // Upper case is what the scan's tables are keyed by; the system's own spelling could miss the
    // entry.
    return upperAscii(narrow(buffer));
}

std::optional<std::string> _regValueStr(const std::string& keyPath, const std::string& valueName) {
    RegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, widen(keyPath).c_str(), 0, KEY_READ, &key.key) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring name = widen(valueName);
    DWORD type = 0;
    DWORD size = 0;
    // Only text types are accepted. RRF_NOEXPAND returns an expandable string as stored, with its
    // %NAME% parts unreplaced.
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_RT_REG_MULTI_SZ | RRF_NOEXPAND;
    // This first call has no buffer and only asks for the size in bytes. If the value grows before
    // the second call, that one fails and the result is none.
    if (::RegGetValueW(key.key, nullptr, name.c_str(), flags, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // A size of 12 bytes gives 6 + 2 = 8 units; the zero-filled spare ones leave room for
    // terminators.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, 0);
    size = DWORD(buffer.size() * sizeof(wchar_t));
    if (::RegGetValueW(key.key, nullptr, name.c_str(), flags, &type, buffer.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The second call has set size to the bytes really delivered, terminators included, which the
    // branches below remove.
    std::wstring text(buffer.data(), size / sizeof(wchar_t));
    if (type == REG_MULTI_SZ) {
        // The strings joined by NUL: the list's own terminators go.
        while (!text.empty() && text.back() == 0) text.pop_back();
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Reading through c_str() cuts the text at its first NUL, dropping the terminator and
        // anything after it.
        text = std::wstring(text.c_str());
    } else {
        return std::nullopt;
    }
    return narrow(text);
}

std::optional<std::int64_t> _regValueDword(const std::string& keyPath) {
    RegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, widen(keyPath).c_str(), 0, KEY_READ, &key.key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (::RegGetValueW(key.key, nullptr, L"bInterval", RRF_RT_REG_DWORD, &type, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // Widening to 64 bits keeps large DWORD values positive, so rateFromInterval does not take
    // them for negative ones.
    return std::int64_t(value);
}

bool _isHidGameNode(const std::string& hidInstanceId) {
    const std::string key = kEnumKey + hidInstanceId;
    for (const char* name : {"CompatibleIDs", "HardwareID"}) {
        // The search runs over the whole list in upper case, so one matching entry is enough; a
        // value that cannot be read counts as empty.
        if (upperAscii(_regValueStr(key, name).value_or(std::string())).find("HID_DEVICE_SYSTEM_GAME") !=
            std::string::npos)
            return true;
    }
    return false;
}

std::optional<std::string> _readRegPropStr(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property) {
    BYTE buffer[kPropertyBufferSize] = {};
    DWORD required = 0;
    // The call fails when the property is not set or needs more than the buffer, and both give
    // none. A property that is present but empty comes back as an empty string.
    if (!deviceApi().getRegistryProperty(set, &data, property, nullptr, buffer, kPropertyBufferSize,
                                         &required))
        return std::nullopt;
    return _u16FromBytes(buffer, clampedSize(required));
}

std::optional<std::string> _getDevicePropertyStr(const std::string& instanceId, const UsbDevPropKey& key) {
    const DeviceApi& api = deviceApi();
    InfoSet all{api.getClassDevs(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES)};
    if (all.set == INVALID_HANDLE_VALUE) return std::nullopt;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    // Adds the node to the set and fills data, which refers to that set; the set must therefore
    // stay open until the property has been read.
    if (!api.openDeviceInfo(all.set, widen(instanceId).c_str(), nullptr, 0, &data)) return std::nullopt;
    BYTE buffer[kPropertyBufferSize] = {};
    ULONG type = 0;
    DWORD required = 0;
    if (!api.getDeviceProperty(all.set, &data, &key, &type, buffer, kPropertyBufferSize, &required, 0))
        return std::nullopt;
    std::string text = _u16FromBytes(buffer, clampedSize(required));
    // Empty text counts as no property, so the scan goes on to its next choice of name.
    if (text.empty()) return std::nullopt;
    return text;
}

int _getPortSpeed(const std::string& hubInstanceId, int port) {
    const DeviceApi& api = deviceApi();
    // Interface paths join the id's parts with '#' instead of '\', so the full id would not be
    // found in them. The last part has no separator: "USB\ROOT_HUB30\4&1A&0" gives "4&1a&0", which
    // occurs in "usb#root_hub30#4&1a&0#".
    const std::size_t cut = hubInstanceId.find_last_of('\\');
    const std::string hubKey =
        lowerAscii(cut == std::string::npos ? hubInstanceId : hubInstanceId.substr(cut + 1));
    InfoSet hubs{api.getClassDevs(&kUsbHubGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)};
    if (hubs.set == INVALID_HANDLE_VALUE) return -1;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA hubInterface{};
        hubInterface.cbSize = sizeof hubInterface;
        if (!api.enumInterfaces(hubs.set, nullptr, &kUsbHubGuid, index, &hubInterface)) break;
        DWORD required = 0;
        // Expected to fail, since it passes no buffer; only the required size matters, and the
        // test after it catches a call that set none.
        api.getInterfaceDetail(hubs.set, &hubInterface, nullptr, 0, &required, nullptr);
        if (required == 0 || required >= 4096) continue;
        std::vector<BYTE> storage(required + sizeof(wchar_t), 0);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(storage.data());
        // The size of the fixed structure, not of the allocated buffer; Windows refuses the call
        // otherwise.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!api.getInterfaceDetail(hubs.set, &hubInterface, detail, required, nullptr, nullptr)) continue;
        const std::wstring path(detail->DevicePath);
        if (lowerAscii(narrow(path)).find(hubKey) == std::string::npos) continue;
        Handle hub{::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)};
        // A hub that cannot be opened is passed over like one that does not match, and the search
        // continues.
        if (hub.handle == INVALID_HANDLE_VALUE) continue;
        // The query takes the port number as its input, in the 4-byte field that opens the
        // connection structure.
        ULONG connection = ULONG(port);
        BYTE output[600] = {};
        DWORD returned = 0;
        if (::DeviceIoControl(hub.handle, kIoctlNodeConnectionInfoEx, &connection, sizeof connection, output,
                              sizeof output, &returned, nullptr)) {
            // The reply has the 4-byte port index, the 18-byte device descriptor and one
            // configuration byte before the speed: 4 + 18 + 1 = 23.
            return output[23];
        }
    }
    return -1;
}

class WindowsNodeSource final : public UsbNodeSource {
public:
    std::optional<std::vector<UsbNode>> presentNodes() override {
        const DeviceApi& api = deviceApi();
        InfoSet all{api.getClassDevs(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES)};
        if (all.set == INVALID_HANDLE_VALUE) return std::nullopt;
        std::vector<UsbNode> nodes;
        for (DWORD index = 0;; ++index) {
            SP_DEVINFO_DATA data{};
            data.cbSize = sizeof data;
            // The loop has no count to go by; a failed call marks the end of the set. A node whose
            // id cannot be read is merely skipped.
            if (!api.enumDeviceInfo(all.set, index, &data)) break;
            wchar_t buffer[256] = {};
            if (!api.getInstanceId(all.set, &data, buffer, 256, nullptr)) continue;
            buffer[255] = 0;
            UsbNode node;
            node.instanceId = narrow(buffer);
            if (node.instanceId.rfind("USB\\", 0) == 0) {
                node.friendlyName = _readRegPropStr(all.set, data, SPDRP_FRIENDLYNAME);
                // Read only when there is no friendly name, because the core uses the description
                // in that case alone.
                if (!node.friendlyName) node.deviceDesc = _readRegPropStr(all.set, data, SPDRP_DEVICEDESC);
                node.service = _readRegPropStr(all.set, data, SPDRP_SERVICE);
            } else if (node.instanceId.rfind("HID\\", 0) != 0) {
                // Neither USB nor HID, so the core would ignore it. HID nodes are kept with their
                // id alone, as their game mark is asked for separately.
                continue;
            }
            nodes.push_back(std::move(node));
        }
        return nodes;
    }
    std::optional<std::string> parentOf(const std::string& instanceId) override {
        return _getParent(instanceId);
    }
    bool isHidGameNode(const std::string& hidInstanceId) override { return _isHidGameNode(hidInstanceId); }
    std::optional<std::string> locationInfo(const std::string& instanceId) override {
        return _getDevicePropertyStr(instanceId, kLocationKey);
    }
    std::optional<std::string> busReportedName(const std::string& instanceId) override {
        return _getDevicePropertyStr(instanceId, kBusDescKey);
    }
    int portSpeed(const std::string& hubInstanceId, int port) override {
        return _getPortSpeed(hubInstanceId, port);
    }
    std::optional<std::string> lowerFilters(const std::string& instanceId) override {
        // The list comes back joined by NUL, the form namesFilter splits.
        return _regValueStr(kEnumKey + instanceId, "LowerFilters");
    }
    std::optional<std::int64_t> configuredInterval(const std::string& instanceId) override {
        const std::string driver = _regValueStr(kEnumKey + instanceId, "Driver").value_or(std::string());
        // Without this return the path would end at the class root itself, and the interval would
        // be looked up in a key that belongs to no device.
        if (driver.empty()) return std::nullopt;
        return _regValueDword(kClassKey + driver);
    }
};

}  // namespace

std::unique_ptr<UsbNodeSource> makeUsbNodeSource(const std::string&) {
    // Nothing is bound yet at this point; a library that cannot be loaded shows up at the first
    // query, not here.
    return std::make_unique<WindowsNodeSource>();
}

}  // namespace vantrel::usb
