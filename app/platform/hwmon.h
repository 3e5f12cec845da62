#pragma once

#include <QList>
#include <QString>

#include <optional>

// The kernel's hardware-monitoring sensors (hwmon) as Linux publishes them in sysfs: one folder per chip
// with its "name", and per channel an input file and an optional label file. Windows has no such tree;
// there the readings come from PowerShell scripts instead, and this layer gives nothing.
namespace vantrel::platform {

struct HwmonSensor {
    QString chip;      // the chip's "name" file, trimmed ("k10temp", "nvme", "amdgpu")
    QString device;    // the chip's device model when sysfs gives one, else empty
    QString channel;   // "temp1", "power2"
    QString label;     // the channel's label file, trimmed; empty when missing or unreadable
    double value = 0;  // degrees Celsius for temperatures, watts for power
};

// The folder the readers use: `configured` when not empty, else the environment variable
// VANTREL_HWMON_ROOT (development runs point it at a recorded tree), else /sys/class/hwmon.
QString hwmonRoot(const QString& configured = {});

// Why the tree under `root` (as hwmonRoot gives it) cannot be read at all: no such folder (a kernel, or a
// container, that publishes no hwmon class) or one this user may not list, in the user's words. None when
// it can be listed, with chips or without: an empty tree is a reading that found no sensor.
std::optional<QString> hwmonTreeUnreadable(const QString& root);

// Every temperature channel (temp*_input, millidegrees) of every chip under the root, chips and channels
// in name order. A chip without a readable name, or a channel whose input is missing, unreadable or not
// an integer, gives nothing; the others are still read. Blocking file reads: run it off the UI thread.
QList<HwmonSensor> readHwmonTemperatures(const QString& root);

// Every power channel: power*_average, else power*_input (microwatts).
QList<HwmonSensor> readHwmonPower(const QString& root);

}  // namespace vantrel::platform
