/*
 * Builds a device tree from sysfs in memory and answers the scan's questions mostly from that.
 * presentNodes has to run first: it gives every device an id, then addDevice records parents,
 * ports, speeds, intervals and joystick inputs while it emits the nodes. The lookup methods only
 * search those maps, except busReportedName, which reads the product file again, and lowerFilters,
 * which has nothing to report. Map keys are upper case, so the lookups convert their argument
 * before searching. The file helpers turn unreadable or malformed attributes into "none" instead
 * of raising, so one odd device does not end the scan.
 */
#include "app/platform/usb_gamepads.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

// Linux: the USB devices of sysfs, shaped like the Windows device tree so that the one core groups and
// marks them. A device "1-2" is "USB\VID_xxxx&PID_yyyy\1-2"; a device of several interfaces also gets
// one "&MI_nn" node per interface under it; every input device below an interface is a "HID\INPUT\…"
// node under that interface, a game node when it is a joystick. Linux has no rate filter: no device
// carries one.
namespace vantrel::usb {

namespace {

namespace fs = std::filesystem;

// Gives the first line without surrounding white space. An empty file yields an empty string
// rather than none, so callers that need content test for both.
std::optional<std::string> readLine(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    if (in.bad()) return std::nullopt;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    std::size_t start = 0;
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
    return line.substr(start);
}

std::optional<long long> readNumber(const fs::path& file, int base) {
    const std::optional<std::string> text = readLine(file);
    if (!text || text->empty() || text->size() > 16) return std::nullopt;
    std::size_t used = 0;
    try {
        const long long value = std::stoll(*text, &used, base);
        // The whole text has to be a number: "12ab" in base 10 stops after two characters and is
        // refused.
        if (used != text->size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string upperText(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string driverOf(const fs::path& folder) {
    std::error_code error;
    // The link's last path component is the driver's name, such as "xpad", which isXboxService
    // compares. An interface without a bound driver has no link and gives an empty string.
    const fs::path target = fs::read_symlink(folder / "driver", error);
    return error ? std::string() : target.filename().string();
}

// The speed file in Mbit/s as the hub's speed code: 1.5 low, 12 full, 480 high, 5000 and above super.
int speedCode(const std::optional<std::string>& speed) {
    if (!speed) return -1;
    if (*speed == "1.5") return 0;
    if (*speed == "12") return 1;
    if (*speed == "480") return 2;
    try {
        std::size_t used = 0;
        const long long value = std::stoll(*speed, &used, 10);
        // Requiring the whole text to be used refuses fractions: "53.3" stops after two characters
        // and ends as -1, while "10000" gives 3.
        if (used == speed->size() && value >= 5000) return 3;
    } catch (const std::exception&) {
    }
    return -1;
}

// The port a device hangs from: the last number of its name ("1-2.3" is port 3 of "1-2", "1-2" port 2
// of "usb1").
std::optional<std::pair<std::string, int>> hubAndPort(const std::string& name) {
    // Taking the last separator of either kind handles both forms: "1-2.3" splits into "1-2" and
    // 3, "1-2" into "1" and 2. A root such as "usb1" has none, so it gets neither port nor parent.
    const std::size_t cut = name.find_last_of(".-");
    if (cut == std::string::npos || cut + 1 >= name.size()) return std::nullopt;
    const std::string digits = name.substr(cut + 1);
    // Three digits at most keep stoi below from overflowing.
    if (digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(c); }))
        return std::nullopt;
    std::string hub = name.substr(0, cut);
    if (name[cut] == '-') hub = "usb" + hub;
    return std::make_pair(hub, std::stoi(digits));
}

// The key bitmap of an input device holds one of the joystick or game-pad buttons (0x120 to 0x13f),
// as udev's joystick mark asks; a "js" device beside it says the same.
bool isJoystick(const fs::path& input) {
    std::error_code error;
    for (fs::directory_iterator it(input, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().rfind("js", 0) == 0) return true;
    }
    const std::optional<std::string> keys = readLine(input / "capabilities" / "key");
    if (!keys) return false;
    std::vector<std::string> words;
    std::istringstream stream(*keys);
    for (std::string word; stream >> word;) words.push_back(word);
    std::reverse(words.begin(), words.end());  // the file starts with the highest word
    constexpr int kWordBits = 64;
    // With 64-bit words the whole range falls into word 4, bits 32 to 63: 0x120 is 288 = 4 * 64 +
    // 32, and 0x130 is 304, bit 48. A bitmap of fewer than five words therefore holds none of
    // these buttons.
    for (int bit = 0x120; bit <= 0x13f; ++bit) {
        const std::size_t index = std::size_t(bit / kWordBits);
        // Sixteen hex digits are exactly 64 bits, so a longer word is skipped before it could
        // overflow.
        if (index >= words.size() || words[index].size() > 16) continue;
        try {
            const unsigned long long word = std::stoull(words[index], nullptr, 16);
            if (word >> (bit % kWordBits) & 1ULL) return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

class SysfsNodeSource final : public UsbNodeSource {
public:
    explicit SysfsNodeSource(std::string root) : _devices(fs::path(root) / "bus" / "usb" / "devices") {}

    std::optional<std::vector<UsbNode>> presentNodes() override {
        std::error_code error;
        // A missing directory means the node set cannot be built; an existing but empty one gives
        // an empty list instead.
        if (!fs::is_directory(_devices, error)) return std::nullopt;
        std::vector<std::string> names;
        for (fs::directory_iterator it(_devices, error), end; !error && it != end; it.increment(error))
            names.push_back(it->path().filename().string());
        // Directory iteration has no defined order. Sorting makes the node order, and with it the
        // order of equally named controllers, repeatable; it is by text, so "1-10" precedes "1-2".
        std::sort(names.begin(), names.end());

        // Interfaces come with their device; every device's id is known before any names its hub.
        names.erase(
            std::remove_if(names.begin(), names.end(),
                           [](const std::string& name) { return name.find(':') != std::string::npos; }),
            names.end());
        // This pass has to finish before addDevice runs, which looks up the device's own id and
        // its hub's here. Missing id files count as 0, so such a device still gets an id.
        for (const std::string& name : names) {
            const fs::path folder = _devices / name;
            _byName[name] = idOf(name, int(readNumber(folder / "idVendor", 16).value_or(0)),
                                 int(readNumber(folder / "idProduct", 16).value_or(0)));
        }
        std::vector<UsbNode> nodes;
        for (const std::string& name : names) addDevice(name, nodes);
        return nodes;
    }

    std::optional<std::string> parentOf(const std::string& instanceId) override {
        const auto it = _parents.find(upperText(instanceId));
        if (it == _parents.end()) return std::nullopt;
        return it->second;
    }

    bool isHidGameNode(const std::string& hidInstanceId) override {
        return _gameInputs.count(upperText(hidInstanceId)) > 0;
    }

    std::optional<std::string> locationInfo(const std::string& instanceId) override {
        const auto it = _ports.find(upperText(instanceId));
        if (it == _ports.end()) return std::nullopt;
        char text[48];
        // Only the port carries information; the hub part is a constant that completes the text
        // form portFromLocation searches.
        std::snprintf(text, sizeof text, "Port_#%04d.Hub_#0000", it->second);
        return std::string(text);
    }

    std::optional<std::string> busReportedName(const std::string& instanceId) override {
        const auto it = _folders.find(upperText(instanceId));
        if (it == _folders.end()) return std::nullopt;
        std::optional<std::string> product = readLine(it->second / "product");
        if (product && product->empty()) product.reset();
        return product;
    }

    int portSpeed(const std::string& hubInstanceId, int port) override {
        // The pair matches what the scan holds at this point: the hub id from parentOf and the
        // port parsed out of locationInfo.
        const auto it = _speeds.find({upperText(hubInstanceId), port});
        return it == _speeds.end() ? -1 : it->second;
    }

    std::optional<std::string> lowerFilters(const std::string&) override { return std::nullopt; }

    std::optional<std::int64_t> configuredInterval(const std::string& instanceId) override {
        const auto it = _intervals.find(upperText(instanceId));
        if (it == _intervals.end()) return std::nullopt;
        return it->second;
    }

private:
    std::string idOf(const std::string& name, int vid, int pid, const std::string& interface = {}) const {
        char ids[40];
        std::snprintf(ids, sizeof ids, "VID_%04X&PID_%04X", unsigned(vid) & 0xFFFF, unsigned(pid) & 0xFFFF);
        // Device "1-2" becomes "USB\VID_054C&PID_0CE6\1-2", and its interface 3
        // "USB\VID_054C&PID_0CE6&MI_03\1-2:1.3". The four-digit ids fit the core's pattern, and
        // the sysfs name at the end keeps two identical controllers apart.
        return upperText("USB\\" + std::string(ids) + interface + "\\" + name);
    }

    void addDevice(const std::string& name, std::vector<UsbNode>& nodes) {
        const fs::path folder = _devices / name;
        const std::optional<long long> vid = readNumber(folder / "idVendor", 16);
        const std::optional<long long> pid = readNumber(folder / "idProduct", 16);
        const std::string id = _byName.at(name);
        _folders[id] = folder;

        if (const auto place = hubAndPort(name)) {
            _ports[id] = place->second;
            const auto hub = _byName.find(place->first);
            // A hub that was not listed leaves the device without parent and speed, and the scan
            // then reports the speed as unknown.
            if (hub != _byName.end()) {
                _parents[id] = hub->second;
                _speeds[{hub->second, place->second}] = speedCode(readLine(folder / "speed"));
            }
        }

        std::vector<fs::path> interfaces;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string child = it->path().filename().string();
            // The colon separates the device's own interfaces, "1-2:1.0", from devices plugged
            // into it, "1-2.3", whose folders lie in the same place.
            if (child.rfind(name + ":", 0) == 0 && it->is_directory(error)) interfaces.push_back(it->path());
        }
        std::sort(interfaces.begin(), interfaces.end());

        UsbNode device;
        device.instanceId = id;
        device.deviceDesc = readLine(folder / "product");
        // A single interface gets no node of its own, so its driver is recorded on the device;
        // with several, each interface node carries its own driver.
        if (interfaces.size() == 1) device.service = driverOf(interfaces.front());
        // The device goes in ahead of its interfaces so that the core takes the group's name and
        // ids from it.
        nodes.push_back(device);

        std::vector<UsbNode> inputs;
        for (const fs::path& interface : interfaces) {
            // Input nodes hang from the device itself, or from the interface node when there are
            // several. Either way their parent is a "USB\" node, which the core requires before it
            // asks about games.
            std::string owner = id;
            if (interfaces.size() > 1) {
                const std::optional<long long> number = readNumber(interface / "bInterfaceNumber", 16);
                char mark[12];
                std::snprintf(mark, sizeof mark, "&MI_%02X", unsigned(number.value_or(0)) & 0xFF);
                owner = idOf(interface.filename().string(), int(vid.value_or(0)), int(pid.value_or(0)), mark);
                // The core follows this link to fold the "&MI_" node back into its device and mark
                // that composite.
                _parents[owner] = id;
                UsbNode node;
                node.instanceId = owner;
                node.deviceDesc = device.deviceDesc;
                node.service = driverOf(interface);
                nodes.push_back(node);
            }
            // The first interface in sorted order that yields an interval decides for the whole
            // device; later ones do not replace it.
            if (!_intervals.count(id)) {
                if (const std::optional<long long> interval = interruptInInterval(interface))
                    _intervals[id] = *interval;
            }
            addInputs(interface, owner, inputs);
        }
        nodes.insert(nodes.end(), inputs.begin(), inputs.end());
    }

    // The first interrupt IN endpoint's bInterval (the file is hexadecimal).
    static std::optional<long long> interruptInInterval(const fs::path& interface) {
        std::vector<fs::path> endpoints;
        std::error_code error;
        for (fs::directory_iterator it(interface, error), end; !error && it != end; it.increment(error)) {
            if (it->path().filename().string().rfind("ep_", 0) == 0) endpoints.push_back(it->path());
        }
        std::sort(endpoints.begin(), endpoints.end());
        for (const fs::path& endpoint : endpoints) {
            const std::optional<long long> attributes = readNumber(endpoint / "bmAttributes", 16);
            const std::optional<long long> address = readNumber(endpoint / "bEndpointAddress", 16);
            // The low two bits of bmAttributes are 3 for interrupt transfers, and bit 0x80 of the
            // address marks IN. Address 0x84 with attributes 0x03 passes; address 0x03 is an OUT
            // endpoint and is passed over.
            if (!attributes || !address || (*attributes & 3) != 3 || !(*address & 0x80)) continue;
            return readNumber(endpoint / "bInterval", 16);
        }
        return std::nullopt;
    }

    // Input devices at most a few levels below the interface ("input/input5", or under a HID device
    // "0003:054C:0CE6.0001/input/input12"); links are not followed.
    void addInputs(const fs::path& interface, const std::string& owner, std::vector<UsbNode>& inputs) {
        std::error_code error;
        fs::recursive_directory_iterator it(interface, fs::directory_options::skip_permission_denied, error);
        for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            // Depth 0 is the interface's direct children, so "input/input5" sits at depth 1 and
            // the longer HID form at depth 2. Anything below depth 3 is neither examined nor
            // entered.
            if (it.depth() > 3) {
                it.disable_recursion_pending();
                continue;
            }
            const fs::path path = it->path();
            const std::string leaf = path.filename().string();
            if (it->is_symlink(error) || !it->is_directory(error)) continue;
            if (path.parent_path().filename() != "input" || leaf.rfind("input", 0) != 0) continue;
            const std::string hid = upperText("HID\\INPUT\\" + leaf);
            // An input already recorded keeps its first owner and is not listed twice.
            if (_parents.count(hid)) continue;
            _parents[hid] = owner;
            if (isJoystick(path)) _gameInputs.insert({hid, true});
            UsbNode node;
            node.instanceId = hid;
            inputs.push_back(node);
            // What lies below an input device describes that same device, so the walk does not go
            // into it.
            it.disable_recursion_pending();
        }
    }

    fs::path _devices;
    std::map<std::string, std::string> _byName;   // sysfs name -> device id
    std::map<std::string, fs::path> _folders;     // device id -> its folder
    std::map<std::string, std::string> _parents;  // id -> parent id
    std::map<std::string, int> _ports;            // device id -> its port on the hub
    // (hub id, port) -> speed code of the device plugged in there, as speedCode gives it.
    std::map<std::pair<std::string, int>, int> _speeds;
    std::map<std::string, long long> _intervals;  // device id -> interrupt IN bInterval
    // Used as a set: only the presence of a key counts, and only joysticks are entered.
    std::map<std::string, bool> _gameInputs;
};

}  // namespace

std::unique_ptr<UsbNodeSource> makeUsbNodeSource(const std::string& sysfsRoot) {
    return std::make_unique<SysfsNodeSource>(sysfsRoot);
}

}  // namespace vantrel::usb
