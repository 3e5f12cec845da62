#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The records of the driver engine: what the scanner finds, what the analysis lists and what an
// installation gives back. Plain values; every text field is an empty text when unknown, never null.
namespace vantrel {

// One PnP device of the hardware inventory.
struct HardwareDevice {
    QString name;           // "Périphérique inconnu" when Windows gives none
    QString deviceId;       // PnP device instance id
    QString hardwareId;     // first hardware id, else the device id
    QString deviceClass;    // class of its signed driver, else the device's PnP class
    QString manufacturer;   // of its signed driver, else of the device
    QString driverVersion;  // of its signed driver, or empty
    QString driverDate;     // of its signed driver as dd/MM/yyyy, or empty

    // The four hexadecimal digits after "VEN_" / "DEV_" in the hardware id, upper case; empty when the
    // id has none (USB ids carry VID_/PID_ instead).
    QString vendorId() const;
    QString productId() const;
    // French component label of the device class ("Carte graphique", "Réseau"…, "Système" otherwise).
    QString componentLabel() const;
    // Vendor label from the PCI vendor id, else from the manufacturer text, else the manufacturer itself.
    QString providerLabel() const;

    bool operator==(const HardwareDevice&) const = default;
};

// One driver-update candidate of the scan.
struct DriverPackage {
    QString name;
    QString newVersion;  // version offered, or empty
    QString newDate;     // dd/MM/yyyy for Windows Update and local findings; NVIDIA's own text; or empty
    int sizeMb = 0;      // whole megabytes, 0 when the source gives none
    QString source;  // "windows_update", "nvidia", "intel", "amd_chipset", "realtek", "outdated", "pnputil"
    QString sourceLabel;
    QString updateIdOrUrl;  // Windows Update "<update id>#<revision>", a download URL, or empty
    QString installMethod;  // "windows_update", "silent_exe", "pnputil_inf", "dism" or "manual_review"
    QString silentArgs;
    QString hardwareId;  // of the device it is for, or empty
    QString provider;    // vendor label, or empty until de-duplication fills it
    QString component;   // component label, or empty until de-duplication fills it

    bool operator==(const DriverPackage&) const = default;
};

// The outcome of one full scan; every list belongs to the caller.
struct FullScanResult {
    QList<HardwareDevice> devices;
    QList<DriverPackage> packages;  // de-duplicated, sorted by name
    QStringList errors;             // one French entry per stage that failed, plus the empty-inventory note
};

// One installed signed driver.
struct DriverInfo {
    QString deviceName;
    QString driverVersion;
    QString manufacturer;
    QString driverDate;  // dd/MM/yyyy or empty
    QString deviceClass;

    bool operator==(const DriverInfo&) const = default;
};

// What a version or a date of a row reads when no source gave one: "Non communiquée".
QString driverNotGivenText();
// True for an empty text, for that one and for its unaccented or masculine forms, trimmed and in any
// case: each means "unknown" and is never compared as a version or a date.
bool isDriverNotGivenText(const QString& text);

// One row of the driver analysis. The first fifteen fields are fixed when the row is built; the drivers
// tab changes the last three in place while it installs the row.
struct DriverUpdateInfo {
    QString name;
    QString id;  // updateIdOrUrl when set, else "scan:<source>:<hash of the name>"
    int sizeMb = 0;
    QString source;
    QString sourceLabel;
    QString provider;          // "Fournisseur inconnu" when the candidate has none
    QString component;         // "Système" when the candidate has none
    QString installedVersion;  // or driverNotGivenText()
    QString installedDate;     // or driverNotGivenText()
    QString newVersion;        // or driverNotGivenText()
    QString newDate;           // or driverNotGivenText()
    QString updateIdOrUrl;
    QString installMethod;  // never "manual_review"
    QString silentArgs;
    QString hardwareId;

    bool isInstalling = false;
    double progress = 0.0;  // 0..1
    QString progressText;

    bool operator==(const DriverUpdateInfo&) const = default;
};

// The outcome of one driver installation, for the drivers tab.
struct DriverInstallResult {
    bool ok = false;  // installed, or already installed
    bool needsReboot = false;
    std::optional<int> downloadResultCode;  // Windows Update download code, only when the download failed
    std::optional<int> installResultCode;   // Windows Update install code, only when the install step ran
    QString message;                        // French, for the user
    QString rawOutput;                      // the script's output; empty for refusals decided without one

    bool operator==(const DriverInstallResult&) const = default;
};

// The outcome of installing a downloaded package.
struct DriverInstallResultInfo {
    bool ok = false;
    bool needsReboot = false;
    QString message;
    QString rawOutput;

    bool operator==(const DriverInstallResultInfo&) const = default;
};

}  // namespace vantrel
