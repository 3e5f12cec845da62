#pragma once

#include "app/common/iso_time.h"
#include "app/models/driver_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The driver engine's scanner: the hardware inventory, the update sources, the local findings, the
// de-duplication of candidates, and the download and installation of a package. Stateless operations;
// all Windows work is done by PowerShell scripts whose marker lines the parsers below read.
//
// What raises: every reading — the inventory, the problem-device scan and each update source — raises
// BoostService::ReadingUnavailable (runner.h) when PowerShell could not start, its run failed or its
// script reported its own error: a source that was not read is never "nothing found" nor "up to date".
// fullScan turns each into an entry of `errors`. The download and the installers give a failed result.
namespace vantrel::DriverScannerService {

// A French status text and a fraction between 0 and 1, always reported in increasing order.
using ProgressCallback = std::function<void(const QString& text, double fraction)>;

// --- Inventory and local findings ---

// Every PnP device outside ROOT\, HTREE\ and SW\, in Windows' order.
QCoro::Task<QList<HardwareDevice>> enumerateHardware();
// Devices Windows reports with a problem code.
QCoro::Task<QList<DriverPackage>> _scanPnpMissingDrivers();
// Drivers older than 180 days (display, network, audio, Bluetooth) or 365 days (the rest), as findings
// for review. Devices without a dd/MM/yyyy driver date are not audited.
QList<DriverPackage> _scanOutdatedDrivers(const QList<HardwareDevice>& devices);
QList<DriverPackage> _scanOutdatedDrivers(const QList<HardwareDevice>& devices, SystemTime now);
// One candidate per device (or per provider, component and name when there is no hardware id),
// preferring a vendor's own package over Windows Update and local findings; fills empty provider and
// component labels; sorted by lower-case name.
QList<DriverPackage> _deduplicatePackages(const QList<DriverPackage>& packages,
                                          const QList<HardwareDevice>& devices);

// Label tables, text in and text out ("Système" / empty text when nothing matches).
QString _componentFromClass(const QString& deviceClass);
QString _componentFromName(const QString& name);
QString _providerFromName(const QString& name);

// --- Update sources ---

// The general Windows Update driver search.
QCoro::Task<QList<DriverPackage>> _scanWindowsUpdate();
// The NVIDIA driver lookup for one GPU whose product id is in the product table; none when the driver
// is current or newer.
QCoro::Task<std::optional<DriverPackage>> _scanNvidia(HardwareDevice device);
// "32.0.15.6094" → "560.94"; a version of fewer than four parts comes back unchanged.
QString _nvidiaWinVerToDisplay(const QString& windowsVersion);
QCoro::Task<std::optional<DriverPackage>> _scanAmd(HardwareDevice device);
QCoro::Task<QList<DriverPackage>> _scanIntel(QList<HardwareDevice> intelDevices);
QCoro::Task<std::optional<DriverPackage>> _scanRealtek(QList<HardwareDevice> realtekDevices);
QCoro::Task<QList<DriverPackage>> _scanAmdChipset();

// The series and family under which the NVIDIA lookup service files a GPU.
struct NvidiaProduct {
    int psid = 0;
    int pfid = 0;
    bool operator==(const NvidiaProduct&) const = default;
};
// Keyed by the PCI product id in upper case ("2684"); none for a GPU the table does not know.
std::optional<NvidiaProduct> _nvidiaProduct(const QString& productId);

// --- Full scan ---

// What the full scan calls; the real sources by default, fakes in tests.
struct DriverScanSources {
    std::function<QCoro::Task<QList<HardwareDevice>>()> enumerateHardware;
    std::function<QCoro::Task<QList<DriverPackage>>()> scanWindowsUpdate;
    std::function<QCoro::Task<std::optional<DriverPackage>>(HardwareDevice)> scanNvidia;
    std::function<QCoro::Task<std::optional<DriverPackage>>(HardwareDevice)> scanAmd;
    std::function<QCoro::Task<QList<DriverPackage>>(QList<HardwareDevice>)> scanIntel;
    std::function<QCoro::Task<std::optional<DriverPackage>>(QList<HardwareDevice>)> scanRealtek;
    std::function<QCoro::Task<QList<DriverPackage>>()> scanAmdChipset;
    std::function<QCoro::Task<QList<DriverPackage>>()> scanPnpMissingDrivers;
    std::function<SystemTime()> now;

    static DriverScanSources real();
};

struct DriverScanTimings {
    // After this the scan goes on with an empty inventory; the inventory script runs on, and its late
    // output is dropped.
    std::chrono::milliseconds inventoryLimit{20000};
};

// The eleven stages: inventory, Windows Update, NVIDIA, AMD, Intel, Realtek, AMD chipset, network
// check, problem devices, age audit, then the FireWire filter and the de-duplication. Never raises: a
// stage whose failure reaches it becomes an entry of `errors`.
QCoro::Task<FullScanResult> fullScan(ProgressCallback onProgress);
QCoro::Task<FullScanResult> fullScan(ProgressCallback onProgress, DriverScanSources sources,
                                     DriverScanTimings timings);

// --- Download and installation ---

// Downloads a package that carries a URL into a new administrators-only folder of the temporary
// folder. None for a Windows Update package, an empty or non-HTTPS URL, or any failure.
QCoro::Task<std::optional<QString>> downloadDriver(DriverPackage package);
// Installs a downloaded file by the package's method. Never raises: every error is a failed result. A
// program from the package runs only after its publisher signature checked valid in the same script.
QCoro::Task<DriverInstallResultInfo> installDownloaded(QString path, DriverPackage package);
// Graphics drivers install with their window shown; everything else runs hidden.
bool _shouldShowInstallerWindow(const DriverPackage& package);
QCoro::Task<DriverInstallResultInfo> _installSilentExe(QString path, QString silentArgs, bool showWindow);
QCoro::Task<DriverInstallResultInfo> _installInf(QString path);
QCoro::Task<DriverInstallResultInfo> _installFromZip(QString path);
QCoro::Task<DriverInstallResultInfo> _installDism(QString path);

// --- Scripts and parsers, exposed for their tests ---

extern const QString kInventoryScript;
extern const QString kPnpMissingScript;
extern const QString kWindowsUpdateScript;
extern const QString kAmdScript;
extern const QString kIntelScript;
extern const QString kRealtekScript;
extern const QString kAmdChipsetScript;

QList<HardwareDevice> _parseInventory(const QString& output);
QList<DriverPackage> _parsePnpMissing(const QString& output);
// What a device's Windows problem code (ConfigManagerErrorCode) means, in French; a text that is not a
// number is taken as already said.
QString _deviceProblemText(const QString& code);
QList<DriverPackage> _parseWindowsUpdate(const QString& output);
QString _nvidiaLookupScript(const NvidiaProduct& product);
// `installedDisplayVersion` is the NVIDIA display form of the installed driver, or empty.
std::optional<DriverPackage> _parseNvidia(const QString& output, const HardwareDevice& device,
                                          const QString& installedDisplayVersion);
std::optional<DriverPackage> _parseAmd(const QString& output, const HardwareDevice& device);
QList<DriverPackage> _parseIntel(const QString& output);
std::optional<DriverPackage> _parseRealtek(const QString& output);
QList<DriverPackage> _parseAmdChipset(const QString& output);

QString _downloadScript(const QString& url, const QString& target);
QString _silentExeScript(const QString& path, const QString& silentArgs, bool showWindow);
QString _infScript(const QString& path);
QString _zipScript(const QString& path, const QString& extractFolder);
QString _dismScript(const QString& path);
// The downloaded file's path, or none.
std::optional<QString> _parseDownload(const QString& output, const QString& target);
DriverInstallResultInfo _parseSilentExe(const QString& output);
DriverInstallResultInfo _parseInf(const QString& output);
DriverInstallResultInfo _parseZip(const QString& output);
DriverInstallResultInfo _parseDism(const QString& output);

}  // namespace vantrel::DriverScannerService
