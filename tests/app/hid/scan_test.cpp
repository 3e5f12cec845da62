/*
 * Runs HidControllerService::scanAll against a fake HID backend and checks which controller
 * interfaces it returns, as what type and in what order. Each table row lists fake devices in
 * enumeration order with a usage reading for each. The scan turns path, reading and ids into a
 * score from 0 to 2, and the list it returns is compared whole. Separate tests cover a backend
 * that fails and the two path helpers, one for the instance part and one for the vendor and
 * product ids.
 */
#include "app/services/hid_controller_service.h"
#include "tests/support/fake_hid_backend.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::FakeHidBackend;
using testing::FakeHidInstall;

// Usage page 1 is generic desktop, where usage 5 is a game pad and usage 4 a joystick. Either one
// earns the top score of 2.
constexpr hid::UsageReading kGamepad{hid::UsageStatus::Ok, 1, 5, 0};
constexpr hid::UsageReading kJoystick{hid::UsageStatus::Ok, 1, 4, 0};
constexpr hid::UsageReading kVendorCollection{hid::UsageStatus::Ok, 0xFF00, 1, 0};
// A failed reading is not a refusal: this one and kNotOpened score 1, below a confirmed pad but
// above a vendor collection, which scores 0.
constexpr hid::UsageReading kNoPreparsedData{hid::UsageStatus::PreparsedDataFailed, 0, 0, 0};
constexpr hid::UsageReading kNotOpened{hid::UsageStatus::OpenFailed, 0, 0, -1};

// Interface paths in the form SetupAPI gives them.
std::string usbPath(const char* ids, const char* instance) {
    // Cut at each '#', the path has four parts, and the instance is the third, which is the part
    // _instanceSegment returns.
    return std::string("\\\\?\\hid#") + ids + "#" + instance + "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

struct ScanCase {
    const char* name;
    std::vector<FakeHidBackend::Device> devices;  // in enumeration order
    // Order counts: interfaces that score 0 are expected after the others, even when they were
    // enumerated first.
    std::vector<std::pair<std::string, ControllerType>> expect;
    bool usageQuery = true;
};

class ScanTable : public ::testing::TestWithParam<ScanCase> {
protected:
    // scanAll is static and takes no backend, so a test describes its devices through this member
    // before it scans.
    FakeHidInstall fake;
};

TEST_P(ScanTable, KeepsTheBestInterfaceOfEachController) {
    const ScanCase& c = GetParam();
    for (const FakeHidBackend::Device& device : c.devices) fake->addDevice(device);
    fake->setUsageQueryAvailable(c.usageQuery);
    std::vector<std::pair<std::string, ControllerType>> found;
    for (const ControllerInfo& info : HidControllerService::scanAll())
        found.emplace_back(info.devicePath.toStdString(), info.type);
    EXPECT_EQ(found, c.expect);
}

const std::string kDs5Gamepad = usbPath("vid_054c&pid_0ce6&mi_03", "8&1f3a&0&0000");
// Same instance segment as kDs5Gamepad, so the two compete and one is kept. The col01 mark does
// not force the score to 0.
const std::string kDs5SameInstance = usbPath("vid_054c&pid_0ce6&mi_03&col01", "8&1f3a&0&0000");
// Differs from kDs5Gamepad in the last number of the instance, 0001 against 0000, yet still counts
// as its sibling. The col02 mark makes it score 0 whatever its usage says.
const std::string kDs5OtherCollection = usbPath("vid_054c&pid_0ce6&mi_03&col02", "8&1f3a&0&0001");
const std::string kLoneVendorCollection = usbPath("vid_054c&pid_05c4&mi_00", "9&2b7c&0&0001");
const std::string kDs4 = usbPath("vid_054c&pid_09cc&mi_03", "7&aa&0&0000");
// Bluetooth writes vid&0002054c where USB writes vid_054c, so the path yields no ids and the
// device attributes must supply them.
const std::string kBluetoothDs5 =
    "\\\\?\\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&0002054c_pid&0ce6#a&3c5e&0&0000#"
    "{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::string kXboxPad = usbPath("vid_045e&pid_028e", "6&11&0&0000");
const std::string kSonyUnknownProduct = usbPath("vid_054c&pid_0ba0", "5&22&0&0000");

// Example of the sibling rule: kDs5OtherCollection scores 0 and is dropped when kDs5Gamepad is
// present, but is kept, last, when the only other device is kDs4. The hidraw row uses nodes 30 and
// 3 because one path begins with the other; a prefix comparison would wrongly drop hidraw3.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, ScanTable,
    ::testing::Values(
        ScanCase{"ScoreTwoBeatsScoreOneOnOneInstance",
                 {{kDs5SameInstance, std::nullopt, kNoPreparsedData}, {kDs5Gamepad, std::nullopt, kGamepad}},
                 {{kDs5Gamepad, ControllerType::ds5}}},
        ScanCase{"AnInterfaceThatCannotBeOpenedStillScoresOne",
                 {{kDs5Gamepad, std::nullopt, kNotOpened}},
                 {{kDs5Gamepad, ControllerType::ds5}}},
        ScanCase{"ScoreZeroSiblingOfATakenInstanceIsDropped",
                 {{kDs5OtherCollection, std::nullopt, kGamepad}, {kDs5Gamepad, std::nullopt, kJoystick}},
                 {{kDs5Gamepad, ControllerType::ds5}}},
        ScanCase{"ScoreZeroWithoutSiblingComesAfterTheOthers",
                 {{kLoneVendorCollection, std::nullopt, kVendorCollection}, {kDs4, std::nullopt, kGamepad}},
                 {{kDs4, ControllerType::ds4}, {kLoneVendorCollection, ControllerType::ds4}}},
        ScanCase{"CollectionMarkAboveOneScoresZeroEvenAsAGamePad",
                 {{kDs5OtherCollection, std::nullopt, kGamepad}, {kDs4, std::nullopt, kNoPreparsedData}},
                 {{kDs4, ControllerType::ds4}, {kDs5OtherCollection, ControllerType::ds5}}},
        ScanCase{"IdsFromThePathNeedNoAttributes",
                 {{kDs4, std::nullopt, kGamepad}},
                 {{kDs4, ControllerType::ds4}}},
        ScanCase{"BluetoothPathIsIdentifiedByItsAttributes",
                 {{kBluetoothDs5, hid::DeviceIds{0x054C, 0x0CE6}, kGamepad}},
                 {{kBluetoothDs5, ControllerType::ds5}}},
        ScanCase{"PathWithoutIdsWhoseAttributesCannotBeReadIsSkipped",
                 {{kBluetoothDs5, std::nullopt, kGamepad}},
                 {}},
        ScanCase{"NonSonyGamePadIsNeverReturned",
                 {{kXboxPad, std::nullopt, kGamepad},
                  {"\\\\?\\hid#{00001124}_vid&0002045e_pid&0b13#b&1&0&0000#{x}",
                   hid::DeviceIds{0x045E, 0x0B13}, kGamepad}},
                 {}},
        ScanCase{"OtherSonyProductIsAnUnknownPad",
                 {{kSonyUnknownProduct, std::nullopt, kGamepad}},
                 {{kSonyUnknownProduct, ControllerType::unknown}}},
        ScanCase{"WithoutUsageQueryEveryInterfaceScoresOneInEnumerationOrder",
                 {{kDs4, std::nullopt, kVendorCollection}, {kDs5Gamepad, std::nullopt, kVendorCollection}},
                 {{kDs4, ControllerType::ds4}, {kDs5Gamepad, ControllerType::ds5}},
                 false},
        // On Linux the key is the hidraw node itself.
        ScanCase{"HidrawNodesAreKeyedByTheirWholePath",
                 {{"/dev/hidraw30", hid::DeviceIds{0x054C, 0x0CE6}, kGamepad},
                  {"/dev/hidraw3", hid::DeviceIds{0x054C, 0x09CC}, kVendorCollection}},
                 {{"/dev/hidraw30", ControllerType::ds5}, {"/dev/hidraw3", ControllerType::ds4}}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(ScanFailures, NoBindingsOrNoDeviceListGiveAnEmptyList) {
    FakeHidInstall fake;
    fake->addDevice({kDs4, std::nullopt, kGamepad});
    fake->setLoadFails(true);
    EXPECT_TRUE(HidControllerService::scanAll().isEmpty());
    // Each failure is lifted before the next is set, so the second empty list is due to the
    // missing device list alone.
    fake->setLoadFails(false);
    fake->setListUnavailable(true);
    EXPECT_TRUE(HidControllerService::scanAll().isEmpty());
    fake->setListUnavailable(false);
    // The same device now turns up, which shows that it was the failures that emptied the lists
    // and that they do not outlast their cause.
    EXPECT_EQ(HidControllerService::scanAll().size(), 1);
}

TEST(InstanceSegment, ThirdPartOfAnInterfacePathElseTheWholePath) {
    EXPECT_EQ(HidControllerService::_instanceSegment(QString::fromStdString(kDs5Gamepad)),
              QStringLiteral("8&1f3a&0&0000"));
    EXPECT_EQ(HidControllerService::_instanceSegment(QStringLiteral("/dev/hidraw4")),
              QStringLiteral("/dev/hidraw4"));
    // One '#' gives just two parts, so there is no third and the whole path comes back.
    EXPECT_EQ(HidControllerService::_instanceSegment(QStringLiteral("a#b")), QStringLiteral("a#b"));
}

// The upper-case path shows that the marks match in either case. A vid without a pid gives
// nothing, not a half-filled result.
TEST(IdsFromPath, BothMarksOrNothing) {
    const auto ids =
        HidControllerService::_idsFromPath(QStringLiteral("\\\\?\\HID#VID_054C&PID_0DF2&MI_03#x#y"));
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->vendorId, 0x054C);
    EXPECT_EQ(ids->productId, 0x0DF2);
    EXPECT_FALSE(HidControllerService::_idsFromPath(QStringLiteral("\\\\?\\hid#vid_054c&mi_03#x#y")));
    EXPECT_FALSE(HidControllerService::_idsFromPath(QString::fromStdString(kBluetoothDs5)));
}

}  // namespace
}  // namespace vantrel
