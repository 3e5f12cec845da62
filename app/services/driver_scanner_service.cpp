/*
 * Runs PowerShell queries on Windows, turns their text into devices and driver candidates, and
 * merges candidates into one sorted list. Each script prints one record per line with fields
 * separated by "|||", or an error marker line, which detail::readSource turns into an exception so
 * that a failed reading is not mistaken for an empty result. The device list from
 * enumerateHardware comes first: the age audit works on it, and _deduplicatePackages uses it to
 * fill in missing providers and components. The parsers and the age audit are plain functions of
 * their arguments, so they can run on canned text and a fixed clock. No changing state is shared
 * between calls.
 */
#include "app/services/driver_scanner_service.h"

#include "app/common/keyword_table.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_records.h"
#include "app/services/driver_scanner_detail.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace vantrel::DriverScannerService {

using scriptrecords::field;
using scriptrecords::lines;
using scriptrecords::markerLine;
using scriptrecords::recordFields;

namespace {

// Tests the instance id by its enumerator prefix, the part before the first backslash: "ROOT\..."
// is virtual, "PCI\..." is not. The comparison is case-sensitive, so the prefix must arrive in
// upper case.
bool isVirtualDevice(const QString& deviceId) {
    return deviceId.startsWith(QLatin1String("ROOT\\")) || deviceId.startsWith(QLatin1String("HTREE\\")) ||
           deviceId.startsWith(QLatin1String("SW\\"));
}

// The grouping key of a candidate, from the fields its source set.
QString dedupKey(const DriverPackage& p) {
    // A hardware id is the whole key, so candidates for the same hardware merge even when their
    // names, providers or sources differ. Lower-casing makes ids that differ only by case equal.
    if (!p.hardwareId.isEmpty()) return p.hardwareId.toLower();
    // Without a hardware id, candidates merge only if provider, component and name all agree,
    // ignoring case. The explicit seed 0 keeps the name hash independent of Qt's per-process
    // random seed.
    return p.provider.toLower() % QLatin1Char('_') % p.component.toLower() % QLatin1Char('_') %
           QString::number(qHash(p.name.toLower(), 0));
}

// True for any source other than the three listed, so a source added later is preferred in a group
// unless it is named here.
bool isPreferredSource(const DriverPackage& p) {
    return p.source != QLatin1String("windows_update") && p.source != QLatin1String("outdated") &&
           p.source != QLatin1String("pnputil");
}

// Uses startOfDay because some time zones skip midnight on a daylight-saving change; the first
// instant that exists that day is returned instead.
SystemTime localMidnight(const QDate& day) {
    return SystemTime(std::chrono::milliseconds(day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch()));
}

// The scripts print a device without a name as an empty field: the French words are written here, so
// what the user reads never depends on how the console encodes a script's output.
QString deviceNameOrUnknown(const QString& name) {
    return name.isEmpty() ? QStringLiteral("Périphérique inconnu") : name;
}

}  // namespace

// Turns a device manager problem code into French text. A code that isn't an integer comes back
// unchanged, including an empty one, and a number outside the table keeps its value: "43" gives
// "Erreur code 43".
QString _deviceProblemText(const QString& code) {
    bool number = false;
    const int value = code.toInt(&number);
    if (!number) return code;
    switch (value) {
        case 1:
            return QStringLiteral("Non configuré");
        case 3:
            return QStringLiteral("Driver corrompu");
        case 10:
            return QStringLiteral("Impossible de démarrer");
        case 22:
            return QStringLiteral("Désactivé");
        case 28:
            return QStringLiteral("Driver non installé");
        case 31:
            return QStringLiteral("Ne fonctionne pas correctement");
        default:
            return QStringLiteral("Erreur code ") % QString::number(value);
    }
}

// Runs one script and returns its raw output, or throws ReadingUnavailable if the script reported
// an error. The script is taken by value, so the coroutine frame owns it, but errorMarker is only
// a view and its text must outlive the suspension; the callers here pass string literals.
QCoro::Task<QString> detail::readSource(QString script, QLatin1String errorMarker) {
    const QString output = co_await BoostService::_readPs(std::move(script));
    const QString failure = markerLine(output, errorMarker);
    // Null means that no marker line was found. A marker with no message after it still counts as
    // a failure and gets the generic text below.
    if (!failure.isNull()) {
        const QString why = failure.mid(errorMarker.size()).trimmed();
        throw BoostService::ReadingUnavailable(why.isEmpty()
                                                   ? QStringLiteral("la lecture a échoué")
                                                   : QStringLiteral("la lecture a échoué : ") + why);
    }
    co_return output;
}

// --- Inventory ---

// Each WMI class is read once and drivers are joined to devices through a table: one query per device
// takes minutes on a PC with a few hundred devices. Field texts go through Clean (driver_scanner_detail.h)
// so a device name can never split or shift a record. Dates use the invariant culture: the current one
// may write '.' for the '/' of the format.
const QString kInventoryScript =
    QStringLiteral(
        "try {\n"
        "  $inv = [Globalization.CultureInfo]::InvariantCulture\n") %
    QLatin1String(scriptrecords::kCleanFunction) %
    QStringLiteral(
        "  $entities = @(Get-CimInstance -ClassName Win32_PnPEntity -ErrorAction Stop | "
        "Where-Object { $_.DeviceID })\n"
        "  $drivers = @(Get-CimInstance -ClassName Win32_PnPSignedDriver -ErrorAction Stop | "
        "Where-Object { $_.DeviceID })\n"
        "  $byId = @{}\n"
        "  foreach ($d in $drivers) { if (-not $byId.ContainsKey([string]$d.DeviceID)) { "
        "$byId[[string]$d.DeviceID] = $d } }\n"
        "  foreach ($e in $entities) {\n"
        "    $devId = [string]$e.DeviceID\n"
        "    if ([string]::IsNullOrWhiteSpace($devId)) { continue }\n"
        "    $hwId = [string](@($e.HardwareID) | Select-Object -First 1)\n"
        "    if ([string]::IsNullOrWhiteSpace($hwId)) { $hwId = $devId }\n"
        "    $drv = $byId[$devId]\n"
        "    $drvVer = ''; $drvDate = ''; $infName = ''; $mfg = ''; $cls = ''\n"
        "    if ($drv) {\n"
        "      $drvVer = [string]$drv.DriverVersion\n"
        "      if ($drv.DriverDate) { try { $drvDate = ([datetime]$drv.DriverDate).ToString('dd/MM/yyyy', "
        "$inv) "
        "} "
        "catch { $drvDate = '' } }\n"
        "      $infName = [string]$drv.InfName\n"
        "      $mfg = [string]$drv.Manufacturer\n"
        "      $cls = [string]$drv.DeviceClass\n"
        "    }\n"
        "    if (-not $mfg) { $mfg = [string]$e.Manufacturer }\n"
        "    if (-not $cls) { $cls = [string]$e.PNPClass }\n"
        "    $hasProblem = if ($e.ConfigManagerErrorCode -and $e.ConfigManagerErrorCode -ne 0) { 'True' } "
        "else { "
        "'False' }\n"
        "    \"$(Clean $e.Name)|||$(Clean $devId)|||$(Clean $hwId)|||$(Clean $cls)|||$(Clean $mfg)|||$(Clean "
        "$drvVer)|||$drvDate|||$(Clean $infName)|||$hasProblem\"\n"
        "  }\n"
        "} catch {\n"
        "  \"ENUM_ERROR:$($_.Exception.Message)\"\n"
        "}");

// Reads records of nine fields: name, device id, hardware id, class, manufacturer, version, date,
// INF name and problem flag. The first four are required and the next three may be absent; the
// last two are not kept. Field positions must stay in step with the final print line of
// kInventoryScript.
QList<HardwareDevice> _parseInventory(const QString& output) {
    QList<HardwareDevice> devices;
    // Matters when this parser is called directly: through enumerateHardware, readSource has
    // already looked for the same marker in the output.
    if (output.trimmed().startsWith(QLatin1String("ENUM_ERROR:"))) return devices;
    for (const QStringView line : lines(output)) {
        // Skips blank lines and stray console text, which carry no separator.
        if (!line.contains(QLatin1String("|||"))) continue;
        const QStringList f = recordFields(line);
        if (f.size() < 4) continue;
        // Filters on the device id, not the hardware id, since the enumerator prefix belongs to
        // the instance id.
        if (isVirtualDevice(f[1])) continue;
        devices.append(HardwareDevice{deviceNameOrUnknown(f[0]), f[1], f[2], f[3], field(f, 4), field(f, 5),
                                      field(f, 6)});
    }
    return devices;
}

// A failed reading leaves as the exception thrown by readSource, so an empty list here means that
// no record was kept.
QCoro::Task<QList<HardwareDevice>> enumerateHardware() {
    co_return _parseInventory(co_await detail::readSource(kInventoryScript, QLatin1String("ENUM_ERROR:")));
}

// --- Problem devices ---

const QString kPnpMissingScript =
    QStringLiteral("try {\n") % QLatin1String(scriptrecords::kCleanFunction) %
    QStringLiteral(
        "  Get-CimInstance -ClassName Win32_PnPEntity -ErrorAction Stop | Where-Object { "
        "$_.ConfigManagerErrorCode -and $_.ConfigManagerErrorCode -ne 0 } | ForEach-Object {\n"
        "    $dev = $_\n"
        "    $hwId = [string](@($dev.HardwareID) | Select-Object -First 1)\n"
        "    $code = [int]$dev.ConfigManagerErrorCode\n"
        "    $cls = if ($dev.PNPClass) { [string]$dev.PNPClass } else { '' }\n"
        "    \"MISSING|||$(Clean $dev.Name)|||$(Clean $hwId)|||$(Clean $cls)|||$code|||$(Clean "
        "$dev.DeviceID)\"\n"
        "  }\n"
        "} catch {\n"
        "  \"PNP_ERROR:$($_.Exception.Message)\"\n"
        "}");

// Reads the records of kPnpMissingScript: tag, name, hardware id, class, problem code, device id.
// For example "MISSING|||Carte X|||PCI\VEN_1|||net|||28|||..." becomes a package named "Carte X -
// Driver non installé". The provider stays empty for _deduplicatePackages to fill. The hardware id
// can be empty too, because this script has no fallback to the device id, and the grouping key
// then rests on the name.
QList<DriverPackage> _parsePnpMissing(const QString& output) {
    QList<DriverPackage> packages;
    for (const QStringView line : lines(output)) {
        // The tag may sit anywhere in the line: text printed before it ends up in the first field,
        // which is not read.
        if (!line.contains(QLatin1String("MISSING|||"))) continue;
        const QStringList f = recordFields(line);
        if (f.size() < 3) continue;
        DriverPackage p;
        // The problem text is part of the name, so it also takes part in sorting and in the
        // grouping key of a device without a hardware id.
        p.name = deviceNameOrUnknown(f[1]) % QStringLiteral(" - ") %
                 (f.size() < 5 ? QStringLiteral("Driver manquant") : _deviceProblemText(f[4]));
        p.source = QStringLiteral("pnputil");
        p.sourceLabel = QStringLiteral("Périphérique");
        p.installMethod = QStringLiteral("pnputil_inf");
        p.hardwareId = f[2];
        p.component = f.size() < 4 ? QStringLiteral("Système") : _componentFromClass(f[3]);
        packages.append(p);
    }
    return packages;
}

QCoro::Task<QList<DriverPackage>> _scanPnpMissingDrivers() {
    co_return _parsePnpMissing(co_await detail::readSource(kPnpMissingScript, QLatin1String("PNP_ERROR:")));
}

// --- Age audit ---

QList<DriverPackage> _scanOutdatedDrivers(const QList<HardwareDevice>& devices) {
    // The clock is read once, so every device is measured against the same instant.
    return _scanOutdatedDrivers(devices, nowMicros());
}

// Reports devices whose driver date is more than 180 days old for display, network, media and
// Bluetooth classes, or 365 days for the others. Devices with an empty or malformed date are
// skipped, not reported. Taking the time as an argument makes the result repeatable.
QList<DriverPackage> _scanOutdatedDrivers(const QList<HardwareDevice>& devices, SystemTime now) {
    // Matches the dd/MM/yyyy text written by the inventory script, over the whole string. The
    // expression is static so that it is compiled once and not on every call.
    static const QRegularExpression kDate(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{2})/([0-9]{2})/([0-9]{4})")));
    // The division below relies on SystemTime counting in microseconds: 86,400 seconds times
    // 1,000,000.
    static constexpr std::chrono::microseconds::rep kMicrosPerDay = 86'400'000'000LL;
    QList<DriverPackage> findings;
    for (const HardwareDevice& device : devices) {
        const QRegularExpressionMatch m = kDate.match(device.driverDate);
        if (!m.hasMatch()) continue;
        // QDate takes year, month, day, so the captures are read in reverse: "05/03/2021" is 5
        // March 2021.
        const QDate day(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        if (!day.isValid()) continue;  // 31/02 and the like: not a date Windows writes
        const QString cls = device.deviceClass.toLower();
        const bool fastMoving = cls == QLatin1String("display") || cls == QLatin1String("net") ||
                                cls == QLatin1String("media") || cls == QLatin1String("bluetooth");
        const qint64 limitDays = fastMoving ? 180 : 365;
        // Integer division drops the partial day: 180 days and 23 hours counts as 180 and is not
        // above a limit of 180. A date in the future gives zero or a negative age and is skipped
        // by the same test.
        const qint64 ageDays = (now - localMidnight(day)).count() / kMicrosPerDay;
        if (ageDays <= limitDays) continue;
        DriverPackage p;
        // The date goes into the name as the inventory gave it, so the user sees the value the
        // finding rests on.
        p.name = device.name % QStringLiteral(" (driver ancien : ") % device.driverDate % QLatin1Char(')');
        p.source = QStringLiteral("outdated");
        p.sourceLabel = QStringLiteral("Driver ancien (audit)");
        p.installMethod = QStringLiteral("manual_review");
        p.hardwareId = device.hardwareId;
        p.provider = device.providerLabel();
        p.component = device.componentLabel();
        findings.append(p);
    }
    return findings;
}

// --- De-duplication ---

QList<DriverPackage> _deduplicatePackages(const QList<DriverPackage>& packages,
                                          const QList<HardwareDevice>& devices) {
    // Each group holds indices into packages that share a key, and groups stay in order of first
    // appearance. The hash only maps a key to its group's position, so its own unordered iteration
    // never affects the result.
    QList<QList<qsizetype>> groups;
    QHash<QString, qsizetype> groupOf;
    for (qsizetype i = 0; i < packages.size(); ++i) {
        const QString key = dedupKey(packages[i]);
        const auto it = groupOf.constFind(key);
        if (it == groupOf.constEnd()) {
            // The size must be read before the append: at this point it is the index the new group
            // is about to take.
            groupOf.insert(key, groups.size());
            groups.append(QList<qsizetype>{i});
        } else {
            groups[*it].append(i);
        }
    }

    // Lower-case hardware and device ids to the first device that has them, built on first need: a scan
    // lists hundreds of devices, and a lookup per candidate must not walk them all.
    QHash<QString, qsizetype> deviceById;
    bool indexed = false;
    // Finds a device by hardware id or device id, ignoring case, or returns null. The pointer
    // refers into the caller's devices list, so it is valid only while that list is unchanged.
    auto deviceFor = [&](const QString& hardwareId) -> const HardwareDevice* {
        if (!indexed) {
            // A separate flag, not an emptiness test on the table, so an empty device list is not
            // indexed again on each lookup.
            indexed = true;
            deviceById.reserve(devices.size() * 2);
            for (qsizetype i = 0; i < devices.size(); ++i) {
                for (const QString& id : {devices[i].hardwareId.toLower(), devices[i].deviceId.toLower()}) {
                    // The first device wins when several share an id, which is common for
                    // identical hardware, so the outcome follows the inventory order.
                    if (!deviceById.contains(id)) deviceById.insert(id, i);
                }
            }
        }
        const auto it = deviceById.constFind(hardwareId.toLower());
        return it == deviceById.constEnd() ? nullptr : &devices[*it];
    };

    QList<DriverPackage> kept;
    kept.reserve(groups.size());
    for (const QList<qsizetype>& group : groups) {
        // One candidate survives per group and the others are dropped whole, without merging their
        // fields. The first preferred source wins, else the first entry: sources "pnputil",
        // "windows_update" keep "pnputil", while "windows_update" followed by a source outside the
        // excluded three keeps the second.
        qsizetype chosen = group.front();
        if (group.size() > 1) {
            const auto preferred = std::find_if(group.begin(), group.end(),
                                                [&](qsizetype i) { return isPreferredSource(packages[i]); });
            if (preferred != group.end()) chosen = *preferred;
        }
        DriverPackage p = packages[chosen];
        // Device data is tried before the name guesses below, because it comes from the inventory
        // and not from keywords. The component is taken from the device only when the provider was
        // missing as well; values set by the source are never overwritten.
        if (p.provider.isEmpty() && !p.hardwareId.isEmpty()) {
            if (const HardwareDevice* device = deviceFor(p.hardwareId)) {
                p.provider = device->providerLabel();
                if (p.component.isEmpty()) p.component = device->componentLabel();
            }
        }
        // The provider can still be empty after this, since its table has no default label,
        // whereas the component falls back to "Système".
        if (p.provider.isEmpty()) p.provider = _providerFromName(p.name);
        if (p.component.isEmpty()) p.component = _componentFromName(p.name);
        kept.append(std::move(p));
    }

    // Lower-casing once per candidate keeps the sort cheap for a few hundred candidates.
    QList<std::pair<QString, qsizetype>> order;
    order.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) order.append({kept[i].name.toLower(), i});
    // Equal names keep their group order thanks to the stable sort. The comparison is by character
    // code and not by locale, so a name starting with "é" comes after one starting with "z".
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<DriverPackage> sorted;
    sorted.reserve(kept.size());
    // Each index occurs once in order, so each package is moved exactly once; kept must not be
    // read after this loop.
    for (const auto& entry : order) sorted.append(std::move(kept[entry.second]));
    return sorted;
}

// --- Label tables ---

QString _componentFromClass(const QString& deviceClass) {
    // No class appears in two rows, so row order has no effect on an exact match; keep it that way
    // when adding one. The class "hdc", for example, gives "Stockage". The default is the same
    // label that _parsePnpMissing uses for a record without a class field.
    return firstExact(deviceClass,
                      {
                          {{"display"}, "Carte graphique"},
                          {{"net"}, "Réseau"},
                          {{"media", "audioendpoint", "sound", "audioprocessingobject"}, "Audio"},
                          {{"bluetooth"}, "Bluetooth"},
                          {{"diskdrive", "hdc", "sdhost", "scsiadapter"}, "Stockage"},
                          {{"usb"}, "USB"},
                          {{"system", "firmware", "computer", "extension"}, "Chipset / Système"},
                          {{"processor"}, "Processeur"},
                          {{"monitor"}, "Écran"},
                          {{"camera", "image"}, "Caméra"},
                          {{"keyboard"}, "Clavier"},
                          {{"mouse", "hidclass"}, "Souris / HID"},
                          {{"printer", "printqueue"}, "Imprimante"},
                          {{"modem", "wpd"}, "Modem / WPD"},
                          {{"sensor", "biometric"}, "Capteur"},
                          {{"smartcardreader", "securitydevices"}, "Sécurité"},
                          {{"ports"}, "Ports / COM"},
                          {{"battery"}, "Batterie"},
                      },
                      QStringLiteral("Système"));
}

QString _componentFromName(const QString& name) {
    // Row order decides when a name contains keywords from several rows, so the more telling word
    // has to come first: "wireless bluetooth adapter" is Bluetooth because that row precedes the
    // network one, and "usb audio device" is Audio because that row precedes USB. Short keywords
    // also match inside longer words, so check existing names before adding or moving one.
    return firstContained(
        name,
        {
            {{"display", "video", "graphic", "gpu", "geforce", "radeon", "arc", "iris"}, "Carte graphique"},
            {{"bluetooth"}, "Bluetooth"},
            {{"network", "ethernet", "wifi", "wi-fi", "wireless", "lan", "wlan", "killer", "atheros",
              "marvell"},
             "Réseau"},
            {{"audio", "sound", "media", "alc", "dts", "nahimic"}, "Audio"},
            {{"storage", "nvme", "sata", "rst", "rapid storage"}, "Stockage"},
            {{"usb", "thunderbolt", "xhci"}, "USB"},
            {{"chipset", "firmware", "mei", "management engine", "promontory", "inf install"},
             "Chipset / Système"},
            {{"camera", "webcam", "imaging"}, "Caméra"},
            {{"printer", "print"}, "Imprimante"},
            {{"keyboard", "clavier"}, "Clavier"},
            {{"mouse", "souris", "touchpad", "precision", "elan", "synaptics"}, "Souris / HID"},
            {{"sensor", "fingerprint", "biometric"}, "Capteur"},
            {{"battery"}, "Batterie"},
        },
        QStringLiteral("Système"));
}

QString _providerFromName(const QString& name) {
    // Product names stand in for the maker where the name omits it, as "geforce" does for NVIDIA.
    // The earlier row wins here too: "intel killer wi-fi" gives Intel, not Qualcomm. With no match
    // the result is an empty string, which leaves the provider unknown instead of guessing one.
    return firstContained(name,
                          {
                              {{"nvidia", "geforce"}, "NVIDIA"},
                              {{"amd", "radeon", "ryzen"}, "AMD"},
                              {{"intel"}, "Intel"},
                              {{"realtek"}, "Realtek"},
                              {{"broadcom"}, "Broadcom"},
                              {{"qualcomm", "atheros", "killer"}, "Qualcomm"},
                              {{"mediatek"}, "MediaTek"},
                              {{"marvell"}, "Marvell"},
                              {{"synaptics"}, "Synaptics"},
                              {{"elan"}, "ELAN"},
                              {{"logitech"}, "Logitech"},
                              {{"razer"}, "Razer"},
                              {{"corsair"}, "Corsair"},
                              {{"samsung"}, "Samsung"},
                              {{"western digital", "sandisk"}, "WD / SanDisk"},
                              {{"phison"}, "Phison"},
                              {{"asmedia"}, "ASMedia"},
                              {{"microsoft"}, "Microsoft"},
                          },
                          QString());
}

}  // namespace vantrel::DriverScannerService
