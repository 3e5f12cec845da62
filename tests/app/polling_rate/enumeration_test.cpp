/*
 * Checks how scanUsbGamepads turns a tree of USB and HID nodes into a sorted list of game pads
 * with name, port speed and polling rate. The first tests feed it SyntheticNodes, an in-memory
 * UsbNodeSource whose maps answer each query. The SysfsTree tests write a small sysfs tree to a
 * temporary folder and read it through makeUsbNodeSource, so file parsing and the scan are checked
 * together. Between them, rateFromInterval and portFromLocation are tested alone, as the rate and
 * the port lookup depend on them.
 */
#include "app/platform/usb_gamepads.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <set>

#include <gtest/gtest.h>

namespace vantrel::usb {
namespace {

// A device tree as a table: what each question of the core answers.
class SyntheticNodes final : public UsbNodeSource {
public:
    // An empty optional means the nodes could not be listed, which differs from a list with none.
    // usb() and hid() append to the list, so it must be set when they are called.
    std::optional<std::vector<UsbNode>> nodes = std::vector<UsbNode>{};
    std::map<std::string, std::string> parents;
    std::set<std::string> gameHids;
    std::map<std::string, std::string> locations;
    std::map<std::string, std::string> busNames;
    // Keyed by hub id and port number, so a speed is found only when the scan gets both the parent
    // and the port from the location right.
    std::map<std::pair<std::string, int>, int> speeds;
    // The raw value of a multi-string: several names separated by NUL characters within one
    // std::string.
    std::map<std::string, std::string> filters;
    std::map<std::string, std::int64_t> intervals;

    // Adds a node without a parent; tests set parents[id] where the scan needs one. The reference
    // returned is valid only until the next node is added, since the vector may move its elements.
    UsbNode& usb(const std::string& id, std::optional<std::string> friendly = {},
                 std::optional<std::string> desc = {}, std::optional<std::string> service = {}) {
        nodes->push_back(UsbNode{id, std::move(friendly), std::move(desc), std::move(service)});
        return nodes->back();
    }
    // Adds a HID node below an existing device. The game flag is what separates a pad from, say, a
    // keyboard with the same shape of tree.
    void hid(const std::string& id, const std::string& parent, bool game) {
        nodes->push_back(UsbNode{id, {}, {}, {}});
        parents[id] = parent;
        if (game) gameHids.insert(id);
    }

    std::optional<std::vector<UsbNode>> presentNodes() override { return nodes; }
    std::optional<std::string> parentOf(const std::string& id) override { return find(parents, id); }
    bool isHidGameNode(const std::string& id) override { return gameHids.count(id) > 0; }
    std::optional<std::string> locationInfo(const std::string& id) override { return find(locations, id); }
    std::optional<std::string> busReportedName(const std::string& id) override { return find(busNames, id); }
    // -1 stands for an unknown speed, and the scan passes it on as the record's portSpeed.
    int portSpeed(const std::string& hub, int port) override {
        const auto it = speeds.find({hub, port});
        return it == speeds.end() ? -1 : it->second;
    }
    std::optional<std::string> lowerFilters(const std::string& id) override { return find(filters, id); }
    std::optional<std::int64_t> configuredInterval(const std::string& id) override {
        const auto it = intervals.find(id);
        if (it == intervals.end()) return std::nullopt;
        return it->second;
    }

private:
    // A missing key gives nullopt, while a stored empty string is returned as a value, so tests
    // can tell "no answer" from "an empty answer".
    template <typename T>
    static std::optional<T> find(const std::map<std::string, T>& table, const std::string& key) {
        const auto it = table.find(key);
        if (it == table.end()) return std::nullopt;
        return it->second;
    }
};

const std::string kHub = "USB\\ROOT_HUB30\\4&1234&0&0";

TEST(UsbEnumeration, NoNodeSetAndNoControllerBothGiveAnEmptyList) {
    SyntheticNodes tree;
    tree.nodes.reset();
    EXPECT_TRUE(scanUsbGamepads(tree).empty());
    SyntheticNodes keyboardOnly;
    keyboardOnly.usb("USB\\VID_046D&PID_C31C\\5&1", "Clavier USB");
    // The keyboard has a HID child like a pad does, but it is not a game node, so its USB parent
    // must not be listed.
    keyboardOnly.hid("HID\\VID_046D&PID_C31C\\6&1", "USB\\VID_046D&PID_C31C\\5&1", false);
    EXPECT_TRUE(scanUsbGamepads(keyboardOnly).empty());
}

TEST(UsbEnumeration, AnXbox360PadWithoutHidChildIsListedByItsService) {
    SyntheticNodes tree;
    const std::string id = "USB\\VID_045E&PID_028E\\7&2A3&0&1";
    tree.usb("usb\\vid_045e&pid_028e\\7&2a3&0&1");  // a lower-case id is not a "USB\" node
    tree.usb(id, {}, "Xbox 360 Controller for Windows", "XUSB21");
    tree.parents[id] = kHub;
    // Port_#0002 gives port 2, which with the parent hub forms the key of the speed set on the
    // next line.
    tree.locations[id] = "Port_#0002.Hub_#0001";
    tree.speeds[{kHub, 2}] = 1;
    // The length is passed because the constructor would otherwise stop at the NUL: 3 + 1 + 7 = 11
    // characters. The filter is the second name, so finding it requires reading past the first.
    tree.filters[id] = std::string("foo\0HidUsbF", 11);
    // At speed 1 the interval counts milliseconds: 1000 / 4 = 250 Hz.
    tree.intervals[id] = 4;
    const std::vector<UsbGamepadInfo> list = scanUsbGamepads(tree);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].isXbox);
    EXPECT_FALSE(list[0].isComposite);
    EXPECT_EQ(list[0].vid, 0x045E);
    EXPECT_EQ(list[0].pid, 0x028E);
    EXPECT_EQ(list[0].name, "Xbox 360 Controller for Windows");
    EXPECT_EQ(list[0].portSpeed, 1);
    EXPECT_TRUE(list[0].hasHidusbfFilter);
    EXPECT_EQ(list[0].currentRateHz, 250);
    EXPECT_EQ(list[0].instanceId, id);
    EXPECT_EQ(list[0].usbInstanceId, id);
}

TEST(UsbEnumeration, ACompositePadIsOneRecordUnderItsParentNamedByTheBus) {
    SyntheticNodes tree;
    const std::string parent = "USB\\VID_054C&PID_0CE6\\5&ABC&0&3";
    const std::string audio = "USB\\VID_054C&PID_0CE6&MI_00\\6&1&0&0000";
    const std::string game = "USB\\VID_054C&PID_0CE6&MI_03\\6&1&0&0003";
    tree.usb(parent, "Composite USB", {}, "usbccgp");
    tree.usb(audio, "Audio", {}, "usbaudio");
    tree.usb(game, {}, "Périphérique d'entrée USB", "HidUsb");
    // The game node hangs below interface MI_03, whose parent is the whole device. The scan must
    // climb both steps, because the location, interval and bus name are stored under the device's
    // id only.
    tree.hid("HID\\VID_054C&PID_0CE6&MI_03\\7&1", game, true);
    tree.parents[audio] = parent;
    tree.parents[game] = parent;
    tree.parents[parent] = kHub;
    tree.busNames[parent] = "DualSense Wireless Controller";
    tree.locations[parent] = "Port_#0003.Hub_#0001";
    tree.speeds[{kHub, 3}] = 2;
    // At speed 2 the interval is an exponent: 2^(8-1) = 128 steps of 125 microseconds make 16 ms,
    // so 62.5 Hz, rounded to 63.
    tree.intervals[parent] = 8;
    const std::vector<UsbGamepadInfo> list = scanUsbGamepads(tree);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].instanceId, parent);
    EXPECT_TRUE(list[0].isComposite);
    EXPECT_FALSE(list[0].isXbox);
    EXPECT_EQ(list[0].name, "DualSense Wireless Controller");
    EXPECT_EQ(list[0].portSpeed, 2);
    EXPECT_EQ(list[0].currentRateHz, 63);
    EXPECT_FALSE(list[0].hasHidusbfFilter);
}

TEST(UsbEnumeration, AGamePadBehindBluetoothIsNotListed) {
    SyntheticNodes tree;
    // This is a game node, but its parent is a BTHENUM id and not a "USB\" one, so there is no USB
    // device to report.
    tree.hid("HID\\{00001124-0000}_VID&0002054C_PID&09CC\\8&1", "BTHENUM\\{00001124}\\9&1", true);
    EXPECT_TRUE(scanUsbGamepads(tree).empty());
}

TEST(UsbEnumeration, NamesFallBackAndSortByUtf16UnitsKeepingEqualNamesInOrder) {
    SyntheticNodes tree;
    const std::vector<std::string> ids = {"USB\\VID_0001&PID_0001\\A", "USB\\VID_0002&PID_0002\\B",
                                          "USB\\VID_0003&PID_0003\\C", "USB\\VID_0004&PID_0004\\D",
                                          "USB\\VID_0005&PID_0005\\E"};
    tree.usb(ids[0]);                      // nothing at all
    tree.usb(ids[1], {}, "manette");       // lower case sorts after upper
    tree.usb(ids[2], {}, "Manette USB");   // the same as the fallback: kept in order
    tree.usb(ids[3], "\xEF\xBC\xA1");      // U+FF21, above the surrogates in UTF-16
    tree.usb(ids[4], "\xF0\x9F\x8E\xAE");  // U+1F3AE, a surrogate pair in UTF-16
    // substr(4) removes the "USB\" prefix, so each HID id mirrors its device. All five are plain
    // pads and differ only in their names.
    for (const std::string& id : ids) tree.hid("HID\\" + id.substr(4), id, true);
    tree.busNames[ids[1]] = "";  // an empty description counts as none
    const std::vector<UsbGamepadInfo> list = scanUsbGamepads(tree);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].instanceId, ids[0]);
    EXPECT_EQ(list[0].name, "Manette USB");
    EXPECT_EQ(list[1].instanceId, ids[2]);
    EXPECT_EQ(list[2].name, "manette");
    // The pair for U+1F3AE starts with D83C, below FF21, so it comes first. Comparing the UTF-8
    // bytes would reverse the two, as EF is below F0.
    EXPECT_EQ(list[3].instanceId, ids[4]);
    EXPECT_EQ(list[4].instanceId, ids[3]);
    EXPECT_EQ(list[0].portSpeed, -1);
    EXPECT_EQ(list[0].currentRateHz, 0);
}

TEST(UsbEnumeration, ALocationWithoutPortLeavesTheSpeedUnknownAndTheRateFullSpeed) {
    SyntheticNodes tree;
    const std::string id = "USB\\VID_057E&PID_2009\\1";
    tree.usb(id, "Pro Controller");
    tree.hid("HID\\VID_057E&PID_2009\\2", id, true);
    tree.parents[id] = kHub;
    // This location has no "Port_#" mark, so the speed stored for port 3 must stay unused. With
    // the speed unknown, the interval counts milliseconds: 1000 / 8 = 125 Hz, where speed 2 would
    // give 63.
    tree.locations[id] = "0000.0014.0000.003.000";
    tree.speeds[{kHub, 3}] = 2;
    tree.intervals[id] = 8;
    const std::vector<UsbGamepadInfo> list = scanUsbGamepads(tree);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].portSpeed, -1);
    EXPECT_EQ(list[0].currentRateHz, 125);
}

struct RateCase {
    std::int64_t bInterval;
    int speed;
    int hz;
};
class IntervalRate : public ::testing::TestWithParam<RateCase> {};
// Speeds 2 and 3 use 8000 / 2^(bInterval-1); the lower ones and the unknown -1 use 1000 /
// bInterval. Results are rounded to the nearest whole number, and an interval of zero or less
// gives 0.
TEST_P(IntervalRate, FollowsThePortsFrameLength) {
    EXPECT_EQ(rateFromInterval(GetParam().bInterval, GetParam().speed), GetParam().hz);
}
// At speed 2, 9 gives 8000 / 256 = 31.25, so 31; 14 gives 8000 / 8192, which rounds up to 1; 15
// gives 8000 / 16384, which rounds down to 0. The same interval of 20 gives 0 at speed 2 but 1000
// / 20 = 50 at speed 1.
INSTANTIATE_TEST_SUITE_P(Table, IntervalRate,
                         ::testing::Values(RateCase{8, 2, 63}, RateCase{1, 3, 8000}, RateCase{4, 2, 1000},
                                           RateCase{9, 2, 31}, RateCase{14, 2, 1}, RateCase{15, 2, 0},
                                           RateCase{16, 3, 0}, RateCase{20, 2, 0}, RateCase{20, 1, 50},
                                           RateCase{1, 1, 1000}, RateCase{10, -1, 100}, RateCase{3, 0, 333},
                                           RateCase{0, 2, 0}, RateCase{-1, 1, 0}));

TEST(UsbEnumeration, PortNumbersComeFromTheFirstPortMark) {
    EXPECT_EQ(portFromLocation("Port_#0003.Hub_#0001"), 3);
    // The hub's number is skipped, and of two port marks the first wins. The number may have any
    // count of digits, but one too large for an int gives no port rather than a wrapped value.
    EXPECT_EQ(portFromLocation("Hub_#0002 Port_#12 Port_#4"), 12);
    EXPECT_EQ(portFromLocation("Port_#"), std::nullopt);
    EXPECT_EQ(portFromLocation("Port_#99999999999999"), std::nullopt);
    EXPECT_EQ(portFromLocation(""), std::nullopt);
}

// A sysfs tree of the test's own: devices under <root>/bus/usb/devices.
class SysfsTree : public ::testing::Test {
protected:
    QString devices() const { return dir.path() + QStringLiteral("/bus/usb/devices/"); }
    // Creates the missing folders first, so tests can name deep paths in any order. The ASSERT
    // leaves only this helper, not the test that called it.
    void write(const QString& relative, const QByteArray& text) {
        const QString path = devices() + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void device(const QString& name, const QByteArray& vid, const QByteArray& pid, const QByteArray& speed,
                const QByteArray& product = {}) {
        write(name + QStringLiteral("/idVendor"), vid + "\n");
        write(name + QStringLiteral("/idProduct"), pid + "\n");
        write(name + QStringLiteral("/speed"), speed + "\n");
        // A null product writes no file at all, while an empty one writes a blank line; the two
        // cases are tested separately.
        if (!product.isNull()) write(name + QStringLiteral("/product"), product + "\n");
    }
    // The link's target folder carries the driver's name. QFile::link does not create folders, so
    // the interface folder must already have been written.
    void driver(const QString& interface, const QString& name) {
        QDir().mkpath(dir.path() + QStringLiteral("/bus/usb/drivers/") + name);
        QFile::link(dir.path() + QStringLiteral("/bus/usb/drivers/") + name,
                    devices() + interface + QStringLiteral("/driver"));
    }
    // Values are hex text, as in sysfs. The top bit of the address marks an IN endpoint, and
    // attributes of 03 mean interrupt transfers.
    void endpoint(const QString& interface, const QByteArray& address, const QByteArray& attributes,
                  const QByteArray& interval) {
        const QString ep = interface + QStringLiteral("/ep_") + QString::fromLatin1(address);
        write(ep + QStringLiteral("/bEndpointAddress"), address + "\n");
        write(ep + QStringLiteral("/bmAttributes"), attributes + "\n");
        write(ep + QStringLiteral("/bInterval"), interval + "\n");
    }
    // Builds a new source for each call, so a test can scan, change the tree and scan again.
    std::vector<UsbGamepadInfo> scan() {
        const std::unique_ptr<UsbNodeSource> source = makeUsbNodeSource(dir.path().toStdString());
        return scanUsbGamepads(*source);
    }
    QTemporaryDir dir;
};

TEST_F(SysfsTree, ListsJoysticksAndXpadPadsWithPortSpeedAndRate) {
    device(QStringLiteral("usb1"), "1d6b", "0002", "480", "EHCI Host Controller");
    device(QStringLiteral("usb1/1-2"), "054c", "0ce6", "480", "DualSense Wireless Controller");
    // A composite device: audio first, the game interface's HID input a joystick by its key bits.
    write(QStringLiteral("usb1/1-2/bNumInterfaces"), " 4\n");
    write(QStringLiteral("usb1/1-2/1-2:1.0/bInterfaceNumber"), "00\n");
    write(QStringLiteral("usb1/1-2/1-2:1.3/bInterfaceNumber"), "03\n");
    endpoint(QStringLiteral("usb1/1-2/1-2:1.3"), "04", "03", "04");  // interrupt OUT: not the one
    // The IN endpoint sets the rate: interval 6 at speed 2 is 2^5 = 32 steps of 125 microseconds,
    // or 4 ms, so 250 Hz. Taking the OUT endpoint's 4 would give 1000.
    endpoint(QStringLiteral("usb1/1-2/1-2:1.3"), "84", "03", "06");
    // The words are hex with the highest first. With 64-bit words the leftmost of five starts at
    // bit 256, and its lowest set bit is 48, so key 304 (0x130), the first gamepad button, is
    // present.
    write(QStringLiteral("usb1/1-2/1-2:1.3/0003:054C:0CE6.0001/input/input12/capabilities/key"),
          "7fdb000000000000 0 0 0 0\n");
    device(QStringLiteral("usb1/1-2.4"), "045e", "028e", "12");  // no product: the fallback name
    write(QStringLiteral("usb1/1-2.4/1-2.4:1.0/bInterfaceNumber"), "00\n");
    // This pad has no HID input or key bits; the xpad driver alone must get it listed and marked
    // as Xbox.
    driver(QStringLiteral("usb1/1-2.4/1-2.4:1.0"), QStringLiteral("xpad"));
    endpoint(QStringLiteral("usb1/1-2.4/1-2.4:1.0"), "81", "03", "04");
    device(QStringLiteral("usb1/1-3"), "046d", "c31c", "1.5", "USB Keyboard");  // a keyboard: not a pad
    // Three words put the set bits at 128 to 143, below the joystick and gamepad buttons.
    write(QStringLiteral("usb1/1-3/1-3:1.0/0003:046D:C31C.0002/input/input3/capabilities/key"), "ffff 0 0\n");
    // The bus's own list holds every device at its top level.
    for (const QString& name : {QStringLiteral("1-2"), QStringLiteral("1-2.4"), QStringLiteral("1-3")}) {
        // The root hub usb1 was written at the top level itself, so only the three nested devices
        // need a link.
        QString path = QStringLiteral("usb1/1-2");
        if (name == QLatin1String("1-2.4")) path = QStringLiteral("usb1/1-2.4");
        if (name == QLatin1String("1-3")) path = QStringLiteral("usb1/1-3");
        QFile::link(devices() + path, devices() + name);
    }

    const std::vector<UsbGamepadInfo> list = scan();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "DualSense Wireless Controller");
    EXPECT_EQ(list[0].vid, 0x054C);
    EXPECT_EQ(list[0].pid, 0x0CE6);
    EXPECT_TRUE(list[0].isComposite);
    EXPECT_FALSE(list[0].isXbox);
    EXPECT_EQ(list[0].portSpeed, 2);
    EXPECT_EQ(list[0].currentRateHz, 250);
    EXPECT_FALSE(list[0].hasHidusbfFilter);
    EXPECT_EQ(list[1].name, "Manette USB");
    EXPECT_TRUE(list[1].isXbox);
    EXPECT_FALSE(list[1].isComposite);
    EXPECT_EQ(list[1].portSpeed, 1);
    EXPECT_EQ(list[1].currentRateHz, 250);
}

TEST_F(SysfsTree, OddFilesAndAMissingBusGiveWhatIsKnown) {
    EXPECT_TRUE(scan().empty());  // no bus at all
    // Each unreadable value falls back by itself: both ids to 0, the speed to -1 and the blank
    // product to "Manette USB".
    device(QStringLiteral("1-1"), "zz!!", "", "fast", "");
    // There are no key bits here, so the js0 entry alone must mark the input as a joystick.
    write(QStringLiteral("1-1/1-1:1.0/input/input7/js0"), "");
    // An interval that cannot be read gives a rate of 0, but the pad stays in the list.
    endpoint(QStringLiteral("1-1/1-1:1.0"), "81", "03", "not hex");
    const std::vector<UsbGamepadInfo> list = scan();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].vid, 0);
    EXPECT_EQ(list[0].pid, 0);
    EXPECT_EQ(list[0].name, "Manette USB");
    EXPECT_EQ(list[0].portSpeed, -1);
    EXPECT_EQ(list[0].currentRateHz, 0);
}

}  // namespace
}  // namespace vantrel::usb
