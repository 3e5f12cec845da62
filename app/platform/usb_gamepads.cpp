/*
 * Turns a flat list of device nodes from a UsbNodeSource into one sorted record per USB game
 * controller. The scan first tables the USB nodes and notes which HID nodes are games, then
 * carries that mark up to their USB parents, folds interface nodes into the device above them and
 * drops groups without a game or Xbox mark. The source is asked for names, filters, port speed and
 * interval once per surviving group. Keys are upper case throughout, because parentOf answers in
 * upper case and the tables are matched by exact text.
 */
#include "app/platform/usb_gamepads.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <regex>
#include <string_view>

namespace vantrel::usb {

namespace {

const std::string kUsbPrefix = "USB\\";
const std::string kHidPrefix = "HID\\";
const char* const kFallbackGamepadName = "Manette USB";

std::string upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// UTF-8 to UTF-16 code units, for the sort the names get (malformed bytes count as themselves).
std::u16string utf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t cp = b;
        std::size_t len = 1;
        if (b >= 0xF0) {
            // The lead byte gives the sequence length, and the mask keeps its payload bits; each
            // continuation byte then adds six more.
            len = 4;
            cp = b & 0x07;
        } else if (b >= 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xC0) {
            len = 2;
            cp = b & 0x1F;
        }
        // A sequence cut off by the end of the text falls back to one unit for this byte, so the
        // loop below stays inside the string.
        if (i + len > text.size()) {
            len = 1;
            cp = b;
        }
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            // Above 0xFFFF a surrogate pair is needed: U+1F3AE leaves 0xF3AE, whose upper bits
            // give 0xD83C and lower ten bits 0xDFAE. Such names therefore sort before units from
            // 0xE000 up, unlike in UTF-8 byte order.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return out;
}

struct NodeEntry {
    std::string name;
    int vid = 0;
    int pid = 0;
    bool isXbox = false;
    bool isGameNode = false;
};

struct DeviceEntry {
    std::string name;
    int vid = 0;
    int pid = 0;
    bool isComposite = false;
    bool isXbox = false;
    bool isGame = false;
};

// Insertion-ordered table keyed by id.
template <typename T>
struct OrderedTable {
    // The map sorts by key, so this list alone remembers the order of first insertion, which
    // decides the order of equal names in the result.
    std::vector<std::string> order;
    std::map<std::string, T> entries;
    T* find(const std::string& key) {
        const auto it = entries.find(key);
        return it == entries.end() ? nullptr : &it->second;
    }
    T& insert(const std::string& key, T value) {
        // An existing key keeps its old value and its place in the order; the caller gets a
        // reference to that old entry.
        auto [it, added] = entries.emplace(key, std::move(value));
        if (added) order.push_back(key);
        return it->second;
    }
};

void readIds(const std::string& id, int& vid, int& pid) {
    // Exactly four hex digits per id keep stoi within range: "VID_054C&PID_0CE6" gives 1356 and
    // 3302. Without a match both outputs keep what the caller put there.
    static const std::regex pattern("VID_([0-9A-Fa-f]{4})&PID_([0-9A-Fa-f]{4})");
    std::smatch match;
    if (std::regex_search(id, match, pattern)) {
        vid = std::stoi(match[1].str(), nullptr, 16);
        pid = std::stoi(match[2].str(), nullptr, 16);
    }
}

bool namesFilter(const std::string& filters) {
    std::size_t start = 0;
    while (start <= filters.size()) {
        // Each NUL-separated piece is compared whole and without regard to case, so a longer name
        // that merely contains the filter's name does not count.
        std::size_t end = filters.find('\0', start);
        if (end == std::string::npos) end = filters.size();
        if (lower(filters.substr(start, end - start)) == "hidusbf") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool isXboxService(const std::string& service) {
    // "xpad" is the Linux driver of the same controllers.
    const std::string name = lower(service);
    return name == "xusb22" || name == "xusb21" || name == "xboxgip" || name == "xpad";
}

int rateFromInterval(std::int64_t bInterval, int portSpeed) {
    if (bInterval <= 0) return 0;
    if (portSpeed == 2 || portSpeed == 3) {
        if (bInterval > 16) return 0;
        // Interval 1 gives 8000 Hz and interval 4 gives 8000 / 8 = 1000 Hz. At 16 the quotient is
        // about 0.24, which rounds to 0.
        return int(std::lround(8000.0 / std::ldexp(1.0, int(bInterval - 1))));
    }
    // Interval 8 gives 125 Hz; from 2001 up the quotient is below one half and rounds to 0.
    return int(std::lround(1000.0 / double(bInterval)));
}

std::optional<int> portFromLocation(const std::string& location) {
    static const std::regex pattern(R"(Port_#(\d+))");
    std::smatch match;
    if (!std::regex_search(location, match, pattern)) return std::nullopt;
    const std::string digits = match[1].str();
    // A port number never needs more than a few digits; a longer run does not name one.
    long long port = 0;
    for (char c : digits) {
        port = port * 10 + (c - '0');
        // Checking after every digit stops the value long before the 64-bit accumulator could
        // overflow and keeps the final cast to int exact.
        if (port > 0x7FFFFFFF) return std::nullopt;
    }
    return int(port);
}

std::vector<UsbGamepadInfo> scanUsbGamepads(UsbNodeSource& source) {
    // This call comes before any other on the source, since a source may fill the tables behind
    // its other answers here.
    std::optional<std::vector<UsbNode>> nodes = source.presentNodes();
    if (!nodes) return {};

    OrderedTable<NodeEntry> nodeTable;
    std::map<std::string, std::string> hidParents;
    std::vector<std::string> gameHids;
    for (const UsbNode& node : *nodes) {
        const std::string& id = node.instanceId;
        if (startsWith(id, kUsbPrefix)) {
            NodeEntry entry;
            readIds(id, entry.vid, entry.pid);
            // A friendly name wins even when it is empty; the description is used only when there
            // is no friendly name at all.
            entry.name = node.friendlyName ? *node.friendlyName : node.deviceDesc.value_or(std::string());
            entry.isXbox = entry.isGameNode = isXboxService(node.service.value_or(std::string()));
            nodeTable.insert(upper(id), std::move(entry));
        } else if (startsWith(id, kHidPrefix)) {
            const std::optional<std::string> parent = source.parentOf(id);
            if (parent && startsWith(*parent, kUsbPrefix)) {
                hidParents[upper(id)] = *parent;
                if (source.isHidGameNode(id)) gameHids.push_back(upper(id));
            }
        }
    }

    // The marks wait for a second pass because a HID node may be listed before its USB parent. A
    // parent that was not itself listed is skipped.
    for (const std::string& hid : gameHids) {
        const auto parent = hidParents.find(hid);
        if (parent == hidParents.end()) continue;
        if (NodeEntry* entry = nodeTable.find(parent->second)) entry->isGameNode = true;
    }

    OrderedTable<DeviceEntry> devices;
    for (const std::string& id : nodeTable.order) {
        const NodeEntry& node = nodeTable.entries.at(id);
        std::string group = id;
        if (id.find("&MI_") != std::string::npos || id.find("&IG_") != std::string::npos) {
            const std::optional<std::string> parent = source.parentOf(id);
            // When the parent is not a USB node or cannot be read, the interface node stays a
            // group of its own.
            if (parent && startsWith(*parent, kUsbPrefix)) group = *parent;
        }
        DeviceEntry* device = devices.find(group);
        // The first node seen of a group supplies its fallback name and ids; later ones only add
        // flags.
        if (!device) device = &devices.insert(group, DeviceEntry{node.name, node.vid, node.pid});
        if (id != group) device->isComposite = true;
        if (node.isXbox) device->isXbox = true;
        if (node.isGameNode) device->isGame = true;
    }

    std::vector<UsbGamepadInfo> list;
    for (const std::string& group : devices.order) {
        const DeviceEntry& device = devices.entries.at(group);
        if (!device.isGame && !device.isXbox) continue;
        UsbGamepadInfo info;
        if (const std::optional<std::string> hub = source.parentOf(group)) {
            const std::optional<std::string> location = source.locationInfo(group);
            const std::optional<int> port = location ? portFromLocation(*location) : std::nullopt;
            // This must precede the rate below: interval 4 means 1000 Hz at speed 2 but 250 Hz
            // while the speed is still the default -1.
            if (port) info.portSpeed = source.portSpeed(*hub, *port);
        }
        info.hasHidusbfFilter = namesFilter(source.lowerFilters(group).value_or(std::string()));
        if (const std::optional<std::int64_t> interval = source.configuredInterval(group))
            info.currentRateHz = rateFromInterval(*interval, info.portSpeed);
        std::optional<std::string> busName = source.busReportedName(group);
        if (busName && busName->empty()) busName.reset();
        info.name = busName ? *busName : device.name;
        if (info.name.empty()) info.name = kFallbackGamepadName;
        info.vid = device.vid;
        info.pid = device.pid;
        info.isComposite = device.isComposite;
        info.isXbox = device.isXbox;
        info.instanceId = info.usbInstanceId = group;
        list.push_back(std::move(info));
    }
    std::stable_sort(list.begin(), list.end(), [](const UsbGamepadInfo& a, const UsbGamepadInfo& b) {
        return utf16(a.name) < utf16(b.name);
    });
    return list;
}

std::vector<UsbGamepadInfo> scanUsbGamepads() {
    const std::unique_ptr<UsbNodeSource> source = makeUsbNodeSource();
    return scanUsbGamepads(*source);
}

}  // namespace vantrel::usb
