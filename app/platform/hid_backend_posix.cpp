#include "app/platform/hid_backend.h"

#include <hidapi.h>

#include <map>
#include <mutex>

namespace vantrel::hid {

namespace {

constexpr unsigned short kSonyVendorId = 0x054C;
// hidraw reads wait at most this long before they look at the stop request again.
constexpr int kReadSliceMs = 100;

std::string narrowError(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text) out += (*text >= 0x20 && *text < 0x7F) ? char(*text) : '?';
    return out;
}

class HidapiInputStream final : public HidInputStream {
public:
    HidapiInputStream(Handle handle, hid_device* device) : HidInputStream(handle), _device(device) {}
    ~HidapiInputStream() override { close(); }

    ReadResult read(std::uint8_t* buffer, std::size_t capacity) override {
        while (!_interrupted.load(std::memory_order_acquire)) {
            const int got = hid_read_timeout(_device, buffer, capacity, kReadSliceMs);
            if (got < 0) return {ReadStatus::Failed, 0};
            if (got > 0) return {ReadStatus::Report, std::size_t(got)};
        }
        return {ReadStatus::Interrupted, 0};
    }

    void interrupt() override { _interrupted.store(true, std::memory_order_release); }

protected:
    void closeHandle(Handle) override { hid_close(_device); }

private:
    hid_device* _device;
    std::atomic<bool> _interrupted{false};
};

// hidapi over hidraw. Its global error text (set by hid_init, hid_enumerate and hid_open_path) is one
// unguarded string, so those calls take one lock; calls on an open device touch only that device.
class HidapiBackend final : public HidBackend {
public:
    explicit HidapiBackend(HidLogSink log) : _log(std::move(log)) {}

    bool load() override {
        if (_loaded.load(std::memory_order_acquire)) return true;
        std::lock_guard lock(_globalMutex);
        if (_loaded.load(std::memory_order_relaxed)) return true;
        if (hid_init() != 0) {
            say("[HID] ERREUR chargement FFI critique: " + narrowError(hid_error(nullptr)));
            return false;
        }
        say("[HID] FFI critique OK (hidapi hidraw)");
        _loaded.store(true, std::memory_order_release);
        return true;
    }

    // The usage comes from the report descriptor that hidraw publishes, without opening the device.
    bool usageQueryAvailable() override { return load(); }

    // Only Sony's devices: nothing else is ever kept, and others' devices are not walked for nothing.
    // One hidraw node may carry several top-level collections, each its own entry: the node is listed
    // once, with its game-pad collection when it has one.
    std::optional<std::vector<std::string>> interfacePaths() override {
        if (!load()) return std::nullopt;
        std::lock_guard lock(_globalMutex);
        _known.clear();
        std::vector<std::string> paths;
        hid_device_info* list = hid_enumerate(kSonyVendorId, 0);
        for (const hid_device_info* info = list; info; info = info->next) {
            if (!info->path) continue;
            const std::string path = info->path;
            const bool gamepad = info->usage_page == 1 && (info->usage == 4 || info->usage == 5);
            auto [it, added] = _known.try_emplace(
                path, Known{{info->vendor_id, info->product_id}, info->usage_page, info->usage});
            if (added) {
                paths.push_back(path);
            } else if (gamepad) {
                it->second.usagePage = info->usage_page;
                it->second.usage = info->usage;
            }
        }
        hid_free_enumeration(list);
        return paths;
    }

    std::optional<DeviceIds> readAttributes(const std::string& path) override {
        std::lock_guard lock(_globalMutex);
        const auto it = _known.find(path);
        if (it == _known.end()) return std::nullopt;
        return it->second.ids;
    }

    UsageReading readUsage(const std::string& path) override {
        std::lock_guard lock(_globalMutex);
        const auto it = _known.find(path);
        if (it == _known.end()) return {UsageStatus::OpenFailed, 0, 0, -1};
        return {UsageStatus::Ok, it->second.usagePage, it->second.usage};
    }

    bool canOpen(const std::string& path) override {
        hid_device* device = open(path);
        if (!device) return false;
        hid_close(device);
        return true;
    }

    bool setFeature(const std::string& path, const FeatureReport& report) override {
        hid_device* device = open(path);
        if (!device) return false;
        const int written = hid_send_feature_report(device, report.data(), report.size());
        hid_close(device);
        return written > 0;
    }

    std::optional<FeatureReport> getFeature(const std::string& path, std::uint8_t reportId) override {
        hid_device* device = open(path);
        if (!device) return std::nullopt;
        FeatureReport buffer{};
        buffer[0] = reportId;
        const int got = hid_get_feature_report(device, buffer.data(), buffer.size());
        hid_close(device);
        if (got <= 0) return std::nullopt;
        return buffer;
    }

    std::shared_ptr<HidInputStream> openInputStream(const std::string& path) override {
        hid_device* device = open(path);
        if (!device) return nullptr;
        return std::make_shared<HidapiInputStream>(_nextHandle.fetch_add(1), device);
    }

private:
    struct Known {
        DeviceIds ids;
        std::uint16_t usagePage = 0;
        std::uint16_t usage = 0;
    };

    hid_device* open(const std::string& path) {
        if (!load()) return nullptr;
        std::lock_guard lock(_globalMutex);
        return hid_open_path(path.c_str());
    }

    void say(const std::string& line) const {
        if (_log) _log(line);
    }

    const HidLogSink _log;
    std::mutex _globalMutex;
    std::atomic<bool> _loaded{false};
    std::map<std::string, Known> _known;
    // Numbers of our own for the open devices: hidapi hands out pointers, and a number never comes back.
    std::atomic<Handle> _nextHandle{1};
};

}  // namespace

std::shared_ptr<HidBackend> makeSystemHidBackend(HidLogSink log) {
    return std::make_shared<HidapiBackend>(std::move(log));
}

}  // namespace vantrel::hid
