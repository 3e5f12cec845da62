#pragma once

// The USB game controllers present on the machine, one record per physical device, with what the
// polling-rate feature needs: ids, a display name, whether the rate filter driver sits on the device, the
// report rate its configured interval gives and the speed of its port.
//
// Qt-free. The grouping, marking, naming and rate rules are one core over a node source: Windows walks
// the device tree (setupapi, cfgmgr32, the registry and the hub's connection query); Linux reads sysfs.
// Tests hand the core synthetic nodes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::usb {

struct UsbGamepadInfo {
    std::string name;  // never empty
    int vid = 0;
    int pid = 0;
    std::string instanceId;  // upper case; a composite device's parent node
    std::string usbInstanceId;
    bool isComposite = false;
    bool hasHidusbfFilter = false;
    int currentRateHz = 0;
    bool isXbox = false;
    int portSpeed = -1;  // 0 low, 1 full, 2 high, 3 super speed, -1 unknown
};

// One present device node as a walk found it.
struct UsbNode {
    std::string instanceId;  // as the system gave it (prefixes are compared case-sensitively)
    // Registry-style properties of "USB\" nodes; none when the read failed.
    std::optional<std::string> friendlyName;
    std::optional<std::string> deviceDesc;
    std::optional<std::string> service;
};

// The platform's view of the device tree. Any unexpected failure (a function that cannot be bound)
// raises std::runtime_error and ends the scan.
class UsbNodeSource {
public:
    virtual ~UsbNodeSource() = default;
    // Every present node in discovery order; none when the node set cannot be built.
    virtual std::optional<std::vector<UsbNode>> presentNodes() = 0;
    // The parent node's id, upper case; none when there is none or it cannot be read.
    virtual std::optional<std::string> parentOf(const std::string& instanceId) = 0;
    // A "HID\" node that reports itself as a game device.
    virtual bool isHidGameNode(const std::string& hidInstanceId) = 0;
    // The location text ("Port_#0003.Hub_#0001") and the bus-reported description of a node.
    virtual std::optional<std::string> locationInfo(const std::string& instanceId) = 0;
    virtual std::optional<std::string> busReportedName(const std::string& instanceId) = 0;
    // The speed byte the hub reports for a port; -1 when nothing answers.
    virtual int portSpeed(const std::string& hubInstanceId, int port) = 0;
    // The node's lower filters, NUL-separated; none when there are none.
    virtual std::optional<std::string> lowerFilters(const std::string& instanceId) = 0;
    // The interval the device's interrupt endpoint is configured with; none when none is stored.
    virtual std::optional<std::int64_t> configuredInterval(const std::string& instanceId) = 0;
};

// The scan over a source: sorted by name (UTF-16 code units, equal names in grouping order). Empty when
// the node set cannot be built; raises what the source raises.
std::vector<UsbGamepadInfo> scanUsbGamepads(UsbNodeSource& source);
// The scan over this machine's own source.
std::vector<UsbGamepadInfo> scanUsbGamepads();

// This machine's source. Linux reads "<sysfsRoot>/bus/usb/devices" (the root a parameter for tests);
// Windows ignores the root.
std::unique_ptr<UsbNodeSource> makeUsbNodeSource(const std::string& sysfsRoot = "/sys");

// The report rate an interval gives on a port of that speed: 2 and 3 count 125 µs microframes
// (2^(b-1) of them), every other speed 1 ms frames; 0 when no rate follows.
int rateFromInterval(std::int64_t bInterval, int portSpeed);

// The port number of a location text's first "Port_#<digits>"; none without one.
std::optional<int> portFromLocation(const std::string& location);

// The services whose node makes a device an Xbox controller (lower case).
bool isXboxService(const std::string& service);

}  // namespace vantrel::usb
