#pragma once

#include <QString>

#include <optional>

namespace vantrel {

// The wired PlayStation controllers the application knows. The order is part of the model and the
// names (controllerTypeName) are what the calibration history stores.
enum class ControllerType { ds4, ds5, ds5Edge, unknown };

inline constexpr int kSonyVendorId = 0x054C;

// "ds4", "ds5", "ds5Edge", "unknown".
QString controllerTypeName(ControllerType type);
// The type whose name is exactly `name`; nullopt for any other text.
std::optional<ControllerType> controllerTypeFromName(const QString& name);
// What every view shows for the type: "DualShock 4", "DualSense", "DualSense Edge", "Manette PlayStation".
QString controllerModelName(ControllerType type);
// The type of a Sony product id: 0x05C4 and 0x09CC ds4, 0x0CE6 ds5, 0x0DF2 ds5Edge, any other unknown.
ControllerType controllerTypeForProductId(int productId);

// One HID interface of a detected controller, as the scan found it. `devicePath` is the system's path
// exactly as enumerated (a SetupAPI interface path on Windows, a hidraw node on Linux) and names the
// interface for every later open.
struct ControllerInfo {
    QString devicePath;
    int vid = 0;
    int pid = 0;
    ControllerType type = ControllerType::unknown;

    bool operator==(const ControllerInfo&) const = default;
};

// One decoded input report. Every number is an unsigned byte: sticks 0-255 with 128 at rest, triggers 0
// (released) to 255, the three raw button bytes, and the hat `dpad` (buttons0 & 0x0F: 0 up, then
// clockwise to 7 up-left, 8 released).
struct ControllerState {
    int lx = 128;
    int ly = 128;
    int rx = 128;
    int ry = 128;
    int l2 = 0;
    int r2 = 0;
    int buttons0 = 0;
    int buttons1 = 0;
    int buttons2 = 0;
    int dpad = 8;
    ControllerType type = ControllerType::unknown;

    // The rest state shown before the first report.
    static ControllerState neutral(ControllerType type);

    // Face buttons: the same bits of buttons0 for every type.
    bool isSquare() const { return buttons0 & 0x10; }
    bool isCross() const { return buttons0 & 0x20; }
    bool isCircle() const { return buttons0 & 0x40; }
    bool isTriangle() const { return buttons0 & 0x80; }
    // The hat, diagonals counting for both of their directions.
    bool isDpadUp() const { return dpad == 7 || dpad == 0 || dpad == 1; }
    bool isDpadRight() const { return dpad >= 1 && dpad <= 3; }
    bool isDpadDown() const { return dpad >= 3 && dpad <= 5; }
    bool isDpadLeft() const { return dpad >= 5 && dpad <= 7; }
    bool isL1() const { return buttons1 & 0x01; }
    bool isR1() const { return buttons1 & 0x02; }
    bool isL2Pressed() const { return buttons1 & 0x04; }
    bool isR2Pressed() const { return buttons1 & 0x08; }
    // Share on a DualShock 4, Create on a DualSense.
    bool isShare() const { return buttons1 & 0x10; }
    bool isOptions() const { return buttons1 & 0x20; }
    bool isL3() const { return buttons1 & 0x40; }
    bool isR3() const { return buttons1 & 0x80; }
    bool isPs() const { return buttons2 & 0x01; }
    bool isTouchpadClick() const { return buttons2 & 0x02; }
    // A DualShock 4 has no mute button: the bit means nothing there.
    bool isMute() const { return type != ControllerType::ds4 && (buttons2 & 0x04); }

    bool operator==(const ControllerState&) const = default;
};

}  // namespace vantrel
