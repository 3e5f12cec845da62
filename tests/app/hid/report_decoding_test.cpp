/*
 * Checks how raw input reports become a `ControllerState` and what that state's getters then say.
 * The first table feeds whole reports to parseBytes and compares every field, as the byte offsets
 * depend on the controller type and fewer than ten bytes yield no state. The second sets the
 * button bytes of an otherwise fixed report, decodes it the same way and lists the getters that
 * answer true. The last tests pin the neutral state, the mapping from product id to type, and the
 * type names, which must read back unchanged.
 */
#include "app/services/hid_controller_service.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

struct DecodeCase {
    const char* name;
    ControllerType type;
    const char* hex;                        // the report as read, id first
    std::optional<ControllerState> expect;  // every field, type included
    int padTo = 0;                          // zeros appended up to this length
};

ControllerState decoded(ControllerType type, int lx, int ly, int rx, int ry, int l2, int r2, int b0, int b1,
                        int b2) {
    // The aggregate initialiser depends on the field order of `ControllerState`. The hat is the
    // low four bits of the first button byte: 0x28 gives 8 and 0x5f gives 15.
    return ControllerState{lx, ly, rx, ry, l2, r2, b0, b1, b2, b0 & 0x0F, type};
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, DecodesWithTheLayoutOfItsType) {
    const DecodeCase& c = GetParam();
    QByteArray report = QByteArray::fromHex(c.hex);
    // Only the Edge case pads: its 11 bytes grow to 64 with zeros, which must not disturb the
    // fields. Cases with padTo 0 keep their exact length, which matters at the limits of 9, 10 and
    // 11 bytes.
    if (report.size() < c.padTo) report.append(c.padTo - report.size(), '\0');
    // Both sides are optionals, so a report that must be rejected simply compares equal to
    // std::nullopt.
    EXPECT_EQ(HidControllerService::parseBytes(report, c.type), c.expect);
}

// The layout cases give each field its own value, so a wrong offset shows as a wrong field. Bytes
// 5 to 9 are l2, r2, skipped, buttons0, buttons1 on a DualSense, but buttons0, buttons1, buttons2,
// l2, r2 on a DualShock 4.
INSTANTIATE_TEST_SUITE_P(
    Reports, DecodeTable,
    ::testing::Values(
        // DualSense: sticks, l2 r2, one byte skipped, buttons0 buttons1 and buttons2 only from 11 bytes on.
        DecodeCase{"DualSenseOfTenBytesHasNoThirdButtonByte", ControllerType::ds5,
                   "01 10 20 30 40 50 60 77 28 91",
                   decoded(ControllerType::ds5, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x28, 0x91, 0)},
        DecodeCase{"DualSenseOfElevenBytesReadsTheThirdButtonByte", ControllerType::ds5,
                   "01 10 20 30 40 50 60 77 28 91 05",
                   decoded(ControllerType::ds5, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x28, 0x91, 0x05)},
        DecodeCase{
            "DualSenseEdgeOfAWholeUsbReport", ControllerType::ds5Edge, "01 80 7f 81 7e 00 ff 12 08 00 01",
            decoded(ControllerType::ds5Edge, 0x80, 0x7f, 0x81, 0x7e, 0x00, 0xff, 0x08, 0x00, 0x01), 64},
        // DualShock 4: buttons before the triggers, byte 10 never read.
        DecodeCase{"DualShock4Layout", ControllerType::ds4, "01 10 20 30 40 5f 61 02 a0 b0 ee",
                   decoded(ControllerType::ds4, 0x10, 0x20, 0x30, 0x40, 0xa0, 0xb0, 0x5f, 0x61, 0x02)},
        DecodeCase{"UnknownSonyPadReadsTheDualShock4Offsets", ControllerType::unknown,
                   "01 10 20 30 40 5f 61 02 a0 b0",
                   decoded(ControllerType::unknown, 0x10, 0x20, 0x30, 0x40, 0xa0, 0xb0, 0x5f, 0x61, 0x02)},
        DecodeCase{"NineBytesAreNotDecodedAsDualSense", ControllerType::ds5, "01 10 20 30 40 50 60 77 28",
                   std::nullopt},
        DecodeCase{"NineBytesAreNotDecodedAsDualShock4", ControllerType::ds4, "01 10 20 30 40 50 60 77 28",
                   std::nullopt},
        DecodeCase{"AnEmptyReportIsNotDecoded", ControllerType::unknown, "", std::nullopt}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

struct ButtonCase {
    const char* name;
    ControllerType type;
    int buttons0, buttons1, buttons2;
    QStringList pressed;  // what the getters say, in the order of `pressedOf`
};

QStringList pressedOf(const ControllerState& s) {
    // Every getter is asked, so a case also fails when a button it does not name is reported as
    // pressed.
    const std::pair<const char*, bool> flags[] = {{"square", s.isSquare()}, {"cross", s.isCross()},
                                                  {"circle", s.isCircle()}, {"triangle", s.isTriangle()},
                                                  {"up", s.isDpadUp()},     {"right", s.isDpadRight()},
                                                  {"down", s.isDpadDown()}, {"left", s.isDpadLeft()},
                                                  {"l1", s.isL1()},         {"r1", s.isR1()},
                                                  {"l2", s.isL2Pressed()},  {"r2", s.isR2Pressed()},
                                                  {"share", s.isShare()},   {"options", s.isOptions()},
                                                  {"l3", s.isL3()},         {"r3", s.isR3()},
                                                  {"ps", s.isPs()},         {"touchpad", s.isTouchpadClick()},
                                                  {"mute", s.isMute()}};
    QStringList out;
    for (const auto& [name, on] : flags)
        if (on) out << QString::fromLatin1(name);
    return out;
}

class ButtonTable : public ::testing::TestWithParam<ButtonCase> {};

// The bytes go through the decoder, so a button read from the wrong byte shows here too.
TEST_P(ButtonTable, GettersReadTheirBits) {
    const ButtonCase& c = GetParam();
    // Eleven bytes is the shortest report in which a DualSense has its third button byte; at ten,
    // buttons2 would decode as 0. A hat of 0 means up, so cases that want the d-pad at rest have
    // to pass 0x08 in buttons0.
    QByteArray report = QByteArray::fromHex("01 80 80 80 80 00 00 00 00 00 00");
    // The unknown type goes with the DualShock 4 offsets here, as it does in the decoder.
    const bool dualSense = c.type == ControllerType::ds5 || c.type == ControllerType::ds5Edge;
    report[dualSense ? 8 : 5] = char(c.buttons0);
    report[dualSense ? 9 : 6] = char(c.buttons1);
    report[dualSense ? 10 : 7] = char(c.buttons2);
    const std::optional<ControllerState> state = HidControllerService::parseBytes(report, c.type);
    ASSERT_TRUE(state);
    EXPECT_EQ(pressedOf(*state), c.pressed);
}

// The low four bits of buttons0 are the hat, clockwise from 0 for up to 7 for up-left, with 8 for
// released; the high four are the face buttons. So 0x28 is cross with the hat at rest, and 0x10 is
// square with the hat up. The same 0x07 in buttons2 gives mute on a DualSense but not on a
// DualShock 4, so that getter also depends on the type.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonTable,
    ::testing::Values(
        ButtonCase{"Released", ControllerType::ds5, 0x08, 0, 0, {}},
        ButtonCase{"SquareWithTheHatUp", ControllerType::ds5, 0x10, 0, 0, {"square", "up"}},
        ButtonCase{"Cross", ControllerType::ds4, 0x28, 0, 0, {"cross"}},
        ButtonCase{"Circle", ControllerType::ds5Edge, 0x48, 0, 0, {"circle"}},
        ButtonCase{"Triangle", ControllerType::unknown, 0x88, 0, 0, {"triangle"}},
        ButtonCase{"UpRight", ControllerType::ds5, 0x01, 0, 0, {"up", "right"}},
        ButtonCase{"Right", ControllerType::ds5, 0x02, 0, 0, {"right"}},
        ButtonCase{"DownRight", ControllerType::ds5, 0x03, 0, 0, {"right", "down"}},
        ButtonCase{"Down", ControllerType::ds4, 0x04, 0, 0, {"down"}},
        ButtonCase{"DownLeft", ControllerType::ds4, 0x05, 0, 0, {"down", "left"}},
        ButtonCase{"Left", ControllerType::ds4, 0x06, 0, 0, {"left"}},
        ButtonCase{"UpLeft", ControllerType::ds4, 0x07, 0, 0, {"up", "left"}},
        ButtonCase{
            "ShouldersAndTriggerButtons", ControllerType::ds5, 0x08, 0x0F, 0, {"l1", "r1", "l2", "r2"}},
        ButtonCase{"ShareOptionsAndStickClicks",
                   ControllerType::ds4,
                   0x08,
                   0xF0,
                   0,
                   {"share", "options", "l3", "r3"}},
        ButtonCase{
            "PsTouchpadAndMuteOnADualSense", ControllerType::ds5, 0x08, 0, 0x07, {"ps", "touchpad", "mute"}},
        ButtonCase{"ADualShock4HasNoMute", ControllerType::ds4, 0x08, 0, 0x07, {"ps", "touchpad"}}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

TEST(ControllerStateNeutral, SticksCentredTriggersReleasedHatReleased) {
    const ControllerState rest = ControllerState::neutral(ControllerType::ds4);
    EXPECT_EQ(rest, (ControllerState{128, 128, 128, 128, 0, 0, 0, 0, 0, 8, ControllerType::ds4}));
    // Here buttons0 is 0 while the hat field is 8. The d-pad getters must follow the hat field:
    // taken from buttons0, the 0 would read as up.
    EXPECT_TRUE(pressedOf(rest).isEmpty());
}

TEST(ControllerTypes, ProductIdsAndStoredNames) {
    EXPECT_EQ(controllerTypeForProductId(0x05C4), ControllerType::ds4);
    EXPECT_EQ(controllerTypeForProductId(0x09CC), ControllerType::ds4);
    EXPECT_EQ(controllerTypeForProductId(0x0CE6), ControllerType::ds5);
    EXPECT_EQ(controllerTypeForProductId(0x0DF2), ControllerType::ds5Edge);
    EXPECT_EQ(controllerTypeForProductId(0x0BA0), ControllerType::unknown);
    // The names are what the history file stores: each reads back as itself, and nothing else does.
    for (ControllerType type :
         {ControllerType::ds4, ControllerType::ds5, ControllerType::ds5Edge, ControllerType::unknown})
        EXPECT_EQ(controllerTypeFromName(controllerTypeName(type)), type);
    // An unrecognised name gives no value. That stays distinct from the unknown type, which has a
    // stored name of its own.
    EXPECT_EQ(controllerTypeFromName(QStringLiteral("DS5")), std::nullopt);
}

}  // namespace
}  // namespace vantrel
