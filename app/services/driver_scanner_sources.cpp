// The update sources of the driver scanner and the staged full scan that calls them.
#include "app/services/boost/runner.h"
#include "app/services/driver_scanner_service.h"

#include "app/common/async.h"
#include "app/common/exception_text.h"
#include "app/config/build_config.h"
#include "app/services/boost/script_records.h"
#include "app/services/boost/script_values.h"
#include "app/services/driver_scanner_detail.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace vantrel::DriverScannerService {

using scriptrecords::field;
using scriptrecords::intField;
using scriptrecords::lines;
using scriptrecords::recordFields;

namespace {

const char kTag[] = "[DriverScanner]";

// Helpers every Windows Update script starts with. Dates and numbers use the invariant culture, and
// texts go through Clean (driver_scanner_detail.h), so a title can neither split nor shift a record.
const QString kWuHelpers =
    QStringLiteral("  $inv = [Globalization.CultureInfo]::InvariantCulture\n") %
    QLatin1String(scriptrecords::kCleanFunction) %
    QStringLiteral(
        "  function WuDate($u) { try { if ($u.LastDeploymentChangeTime) { return "
        "([datetime]$u.LastDeploymentChangeTime).ToString('dd/MM/yyyy', $inv) } } catch {}; return '' }\n"
        "  function WuSize($u) { try { return ([math]::Round([double]$u.MaxDownloadSize / "
        "1048576)).ToString($inv) } "
        "catch { return '0' } }\n"
        "  function WuVersion($title, $pattern) { if ([string]$title -match $pattern) { return $Matches[0] "
        "}; "
        "return '' }\n"
        "  function WuIdentity($u) { return [string]$u.Identity.UpdateID + '#' + "
        "[string]$u.Identity.RevisionNumber "
        "}\n");

const QString kPendingDriverSearch = QStringLiteral(
    "  $session = New-Object -ComObject Microsoft.Update.Session\n"
    "  $result = $session.CreateUpdateSearcher().Search(\"IsInstalled=0 AND Type='Driver'\")\n");

// Takes the finished list by reference, so the full scan can hand it a co_await expression
// directly. A source that throws does so before the append begins and leaves the candidates as
// they were.
void appendAll(QList<DriverPackage>& to, const QList<DriverPackage>& from) {
    to.append(from);
}

// Dot-separated whole numbers ("566.36"), none for anything else.
std::optional<QList<qint64>> numericVersion(const QString& text) {
    // Compiled once and kept for later calls. The anchoring makes the whole text count, so
    // "560.94-beta", "560." and an empty text all give none.
    static const QRegularExpression kPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+)*")));
    if (!kPattern.match(text).hasMatch()) return std::nullopt;
    QList<qint64> parts;
    for (const QStringView part : QStringView(text).split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 value = part.toLongLong(&ok);
        // The pattern has already admitted digits only, so this fails just for a part too large
        // for 64 bits. The caller then treats the whole version as unreadable.
        if (!ok) return std::nullopt;
        parts.append(value);
    }
    return parts;
}

// -1, 0 or 1; missing trailing parts count as 0 ("560.9" equals "560.9.0").
int compareVersions(const QList<qint64>& a, const QList<qint64>& b) {
    // Running to the longer length is what lets the shorter version be padded with zeros instead
    // of being cut off.
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        // The first differing part decides: for 560.94 against 566.36, 560 < 566 gives -1 and the
        // 94 is never compared with the 36. The parts compare as numbers, so 9 stands below 10,
        // which a text comparison would reverse.
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// A graphics card usually shows an audio device under the same vendor id too, so the NVIDIA and
// AMD stages need the class as well as the id before they pick a device.
bool isDisplay(const HardwareDevice& d) {
    return d.deviceClass.compare(QLatin1String("display"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// --- General Windows Update search ---

// Registering the Microsoft Update service widens the search to optional vendor drivers; when the
// machine refuses it, the plain Windows Update search still runs.
const QString kWindowsUpdateScript =
    QStringLiteral("try {\n") % kWuHelpers %
    QStringLiteral(
        "  try { $sm = New-Object -ComObject Microsoft.Update.ServiceManager; $null = "
        "$sm.AddService2('7971f918-a847-4430-9279-4a52d1efe18d', 7, '') } catch {}\n") %
    kPendingDriverSearch %
    QStringLiteral(
        "  foreach ($u in $result.Updates) {\n"
        "    $hwId = ''\n"
        "    try { $hwId = [string]$u.DriverHardwareID } catch {}\n"
        "    if (-not $hwId) { foreach ($b in $u.BundledUpdates) { try { if (-not $hwId) { $hwId = "
        "[string]$b.DriverHardwareID } } catch {} } }\n"
        "    \"$(Clean $u.Title)|||$(WuIdentity $u)|||$(WuSize $u)|||$(WuVersion $u.Title "
        "'\\d+(\\.\\d+){1,}')|||"
        "$(WuDate $u)|||$(Clean $hwId)\"\n"
        "  }\n"
        "} catch {\n"
        "  \"ERROR:$($_.Exception.Message)\"\n"
        "}");

// Each record is one line: title, identity as "UpdateID#revision", size in MB, version, date,
// hardware id. Unlike the vendor scripts, this one prints no marker in front, so the title is
// field 0 and the "|||" separator alone tells a record from other output.
QList<DriverPackage> _parseWindowsUpdate(const QString& output) {
    QList<DriverPackage> packages;
    const QString trimmed = output.trimmed();
    // A failed search and an empty one look the same from here on, an empty list. That is why
    // _scanWindowsUpdate gives the error marker to readSource, which has to raise before the
    // output gets this far.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("ERROR"))) return packages;
    for (const QStringView line : lines(output)) {
        if (!line.contains(QLatin1String("|||"))) continue;
        const QStringList f = recordFields(line);
        // Title and identity are required, since without them a row could be neither shown nor
        // tied to an update. The remaining fields may be missing.
        if (f.size() < 2) continue;
        DriverPackage p;
        p.name = f[0];
        p.updateIdOrUrl = f[1];
        p.sizeMb = intField(f, 2);
        p.newVersion = field(f, 3);
        p.newDate = field(f, 4);
        p.hardwareId = field(f, 5);
        p.source = QStringLiteral("windows_update");
        p.sourceLabel = QStringLiteral("Windows Update");
        // This method goes with an update identity in updateIdOrUrl, not an address, and
        // downloadDriver returns none for such a package. Provider and component stay empty here
        // and are filled in by _deduplicatePackages.
        p.installMethod = QStringLiteral("windows_update");
        packages.append(p);
    }
    return packages;
}

QCoro::Task<QList<DriverPackage>> _scanWindowsUpdate() {
    // The script's own catch: the search did not run, which is no "nothing pending".
    co_return _parseWindowsUpdate(co_await detail::readSource(kWindowsUpdateScript, QLatin1String("ERROR:")));
}

// --- NVIDIA ---

std::optional<NvidiaProduct> _nvidiaProduct(const QString& productId) {
    // One row lists all the product ids that share a series and family. The rows exist only while
    // the table is built; lookups use the flat hash made from them.
    struct Row {
        NvidiaProduct product;
        std::initializer_list<const char*> ids;
    };
    // The lambda runs once, on the first call, and later calls only read the finished table. The
    // language guarantees that this first initialisation happens once even with several threads.
    static const QHash<QString, NvidiaProduct> kTable = [] {
        const Row rows[] = {
            {{131, 1065}, {"2C15"}},
            {{131, 1066},
             {"2C17", "2684", "2702", "2782", "2704", "2705", "2706", "2783", "2786", "2860", "2803", "2882",
              "28A0", "2717", "2757", "27A0", "27B0", "27E0", "28A1", "28B0", "27FB", "27FC", "2820"}},
            {{131, 1068}, {"2C20"}},
            {{131, 1070}, {"2C21"}},
            {{131, 1076}, {"2C23"}},
            {{131, 1078}, {"2C95"}},
            {{131, 1090}, {"2C91"}},
            {{120, 929}, {"2204", "2203", "2206", "2208", "2216", "2484", "2488", "24B0", "2503",
                          "2504", "2507", "2420", "2460", "249D", "249C", "249B", "24DC", "2489",
                          "2544", "2520", "25A0", "25A2", "25A5", "25AB", "25B8", "2570"}},
            {{112, 892}, {"1D81", "2191"}},
            {{112, 895}, {"1F82"}},
            {{112, 897}, {"1F91", "1F96", "1F97", "1F9D", "1F99"}},
            {{112, 910}, {"2182", "21D1"}},
            {{112, 911}, {"21C4"}},
            {{107, 877}, {"1E04", "1E87", "1E90"}},
            {{107, 879}, {"1F02", "1F06", "1F50"}},
            {{107, 880}, {"1F07", "1F0A", "1F10"}},
            {{107, 887}, {"1F14", "1F36", "1F42", "1F15"}},
            {{107, 902}, {"1E81", "1F03", "1F0B"}},
            {{107, 903}, {"1F08", "1F47"}},
            {{107, 904}, {"1E84"}},
            {{101, 815}, {"1B81", "1B82", "1BE1", "1BE0"}},
            {{101, 817}, {"1C03", "1C82", "1C20", "1C8D", "1C8C"}},
            {{101, 826}, {"1C81", "1D01", "1D10", "1C60"}},
            {{101, 845}, {"1B80", "1B00"}},
            {{101, 859}, {"1C02"}},
        };
        QHash<QString, NvidiaProduct> table;
        for (const Row& row : rows) {
            // insert replaces an existing entry, so an id written in two rows would silently take
            // the product of the lower one. Keep each id in a single row.
            for (const char* id : row.ids) table.insert(QString::fromLatin1(id), row.product);
        }
        return table;
    }();
    // The match is case-sensitive: "2C15" is found, "2c15" is not. A missing id is an ordinary
    // result, which _scanNvidia turns into "no offer" and fullScan uses to rank several GPUs.
    const auto it = kTable.constFind(productId);
    if (it == kTable.constEnd()) return std::nullopt;
    return *it;
}

// The display version is the last five digits of the third and fourth parts taken together. For
// "32.0.15.6094", 15 * 10000 + 6094 = 156094, the remainder by 100000 is 56094, and that splits
// into 560 and 94.
QString _nvidiaWinVerToDisplay(const QString& windowsVersion) {
    const QStringList parts = windowsVersion.split(QLatin1Char('.'));
    if (parts.size() < 4) return windowsVersion;
    const qint64 c = parts[2].toLongLong();  // 0 when not a number
    const qint64 d = parts[3].toLongLong();
    // Adding 100000 and taking the remainder again keeps n between 0 and 99999 even when a part
    // parses as negative, because the C++ remainder takes the sign of its left operand: -5 becomes
    // 99995.
    const qint64 n = ((c * 10000 + d) % 100000 + 100000) % 100000;
    // The last two digits are padded: "32.0.15.6005" gives n = 56005 and so "560.05", where plain
    // number formatting would give "560.5". _parseNvidia compares this text directly with the
    // version the service sends.
    return QString::number(n / 100) % QLatin1Char('.') %
           QStringLiteral("%1").arg(n % 100, 2, 10, QLatin1Char('0'));
}

// Builds a script that ends in one of three lines: NVIDIA_FOUND with version, address and date,
// NVIDIA_NONE, or NVIDIA_ERROR. _parseNvidia reads the first, while _scanNvidia gives the last to
// readSource as the error marker. The two arg calls apply to the path literal alone, series first
// and family second, so the host text is never searched for placeholders.
QString _nvidiaLookupScript(const NvidiaProduct& product) {
    const QString url = QStringLiteral("https://") % QString::fromUtf8(config::kNvidiaLookupHost) %
                        QStringLiteral(
                            "/services_toolkit/services/com/nvidia/services/AjaxDriverService.php"
                            "?func=DriverManualLookup&psid=%1&pfid=%2&osID=57&is64bit=1&languageCode=1033"
                            "&beta=0&isWHQL=1&dltype=-1&dch=1")
                            .arg(product.psid)
                            .arg(product.pfid);
    // Clean has to be defined before the try block uses it on the reply. The protocol line comes
    // ahead of the request because Windows PowerShell can otherwise start with older TLS versions
    // that a server may refuse. The address goes through _psQuoted so that PowerShell reads it as
    // one string, its "&" characters included.
    return QLatin1String(scriptrecords::kCleanFunction) %
           QStringLiteral(
               "try {\n"
               "  [Net.ServicePointManager]::SecurityProtocol = [Net.SecurityProtocolType]::Tls12\n"
               "  $uri = ") %
           BoostService::_psQuoted(url) %
           QStringLiteral(
               "\n"
               "  $reply = Invoke-RestMethod -Uri $uri -Method Get -TimeoutSec 20 -ErrorAction Stop "
               "-UserAgent "
               "'Mozilla/5.0 (Windows NT 10.0; Win64; x64)' -Headers @{ 'Accept' = 'application/json, "
               "text/plain, "
               "*/*' }\n"
               "  if ($reply.Success -eq 1 -and @($reply.IDS).Count -gt 0) {\n"
               "    $info = @($reply.IDS)[0].downloadInfo\n"
               "    \"NVIDIA_FOUND|||$(Clean $info.Version)|||$(Clean $info.DownloadURL)|||$(Clean "
               "$info.ReleaseDateTime)\"\n"
               "  } else {\n"
               "    'NVIDIA_NONE'\n"
               "  }\n"
               "} catch {\n"
               "  \"NVIDIA_ERROR:$($_.Exception.Message)\"\n"
               "}");
}

// Decides whether the service's answer is an update at all. None comes back when no NVIDIA_FOUND
// line exists, when the line has neither version nor address, or when the offered version is not
// above the installed one.
std::optional<DriverPackage> _parseNvidia(const QString& output, const HardwareDevice& device,
                                          const QString& installedDisplayVersion) {
    QString found;
    for (const QStringView line : lines(output)) {
        // The marker may stand anywhere in the line. Text printed before it ends up in field 0
        // together with the marker, so version, address and date keep the indexes 1 to 3.
        if (line.contains(QLatin1String("NVIDIA_FOUND"))) {
            found = line.toString();
            break;
        }
    }
    if (found.isEmpty()) return std::nullopt;
    const QStringList f = recordFields(found);
    const QString version = field(f, 1);
    const QString url = field(f, 2);
    const QString date = field(f, 3);
    // One of the two is enough. A version without an address is still listed, although
    // downloadDriver has nothing to fetch for it.
    if (version.isEmpty() && url.isEmpty()) return std::nullopt;
    // With no installed version known there is nothing to compare, and the service's driver is
    // offered as it is.
    if (!installedDisplayVersion.isEmpty()) {
        // Text equality comes first because it also settles versions that numericVersion cannot
        // read.
        if (installedDisplayVersion == version) return std::nullopt;
        // The service answers with its newest driver; one older than the installed driver (a beta or a
        // hot-fix installed by hand) is no update.
        const auto installed = numericVersion(installedDisplayVersion);
        const auto offered = numericVersion(version);
        // With 566.36 installed, an offered 560.94 compares as -1 and is dropped, while 572.16
        // compares as 1 and goes on. If either side is not purely numeric the comparison is
        // skipped and the offer stays.
        if (installed && offered && compareVersions(*offered, *installed) <= 0) return std::nullopt;
    }
    DriverPackage p;
    // Without a version the name would end in a space, which the trim removes.
    p.name = QString(QStringLiteral("NVIDIA Game Ready Driver ") % version).trimmed();
    p.newVersion = version;
    p.newDate = date;
    p.source = QStringLiteral("nvidia");
    p.sourceLabel = QStringLiteral("NVIDIA GeForce");
    p.updateIdOrUrl = url;
    p.installMethod = QStringLiteral("silent_exe");
    p.silentArgs = QStringLiteral("-s -noreboot -noeula");
    // The lookup reply carries no hardware id, so the id of the GPU that was asked about is used.
    // It lets _deduplicatePackages weigh this offer against others for the same device.
    p.hardwareId = device.hardwareId;
    p.provider = QStringLiteral("NVIDIA");
    p.component = QStringLiteral("Carte graphique");
    return p;
}

// The device is taken by value because a coroutine keeps its parameters across suspension; a
// reference could outlive the caller's object. Both checks come before the script, so a device of
// another vendor or a GPU outside the product table costs no network request.
QCoro::Task<std::optional<DriverPackage>> _scanNvidia(HardwareDevice device) {
    if (device.vendorId() != QLatin1String("10DE")) co_return std::nullopt;
    const std::optional<NvidiaProduct> product = _nvidiaProduct(device.productId());
    if (!product) co_return std::nullopt;
    const QString installed =
        device.driverVersion.isEmpty() ? QString() : _nvidiaWinVerToDisplay(device.driverVersion);
    const QString output =
        co_await detail::readSource(_nvidiaLookupScript(*product), QLatin1String("NVIDIA_ERROR:"));
    co_return _parseNvidia(output, device, installed);
}

// --- AMD display driver ---

// ATI is matched as a word: as three letters it is also inside "Corporation", which would take an
// Intel or NVIDIA driver for the AMD one. A driver list Windows refused is the source's error, never "no
// AMD driver installed"; so is a search that could not run, never "up to date": the age of the installed
// driver says nothing of what Windows Update offers.
const QString kAmdScript =
    QStringLiteral("try {\n") % kWuHelpers %
    QStringLiteral(
        "  $drv = Get-CimInstance -ClassName Win32_PnPSignedDriver -ErrorAction Stop | "
        "Where-Object { "
        "$_.DeviceClass -eq 'Display' -and ($_.Manufacturer -match 'AMD|\\bATI\\b|Advanced Micro' -or "
        "$_.DriverProvider -match 'AMD|\\bATI\\b') } | Sort-Object -Property DriverVersion -Descending | "
        "Select-Object -First 1\n"
        "  $installedVer = if ($drv) { Clean $drv.DriverVersion } else { '' }\n") %
    kPendingDriverSearch %
    QStringLiteral(
        "  $amd = @($result.Updates | Where-Object { $_.Title -match 'AMD|Radeon|\\bATI\\b' })\n"
        "  if ($amd.Count -gt 0) {\n"
        "    $latest = $amd | Sort-Object -Property MaxDownloadSize -Descending | Select-Object -First 1\n"
        "    \"AMD_WU|||$(Clean $latest.Title)|||$(WuIdentity $latest)|||$(WuSize $latest)|||$(WuVersion "
        "$latest.Title '\\d+(\\.\\d+){2,}')|||$(WuDate $latest)|||$installedVer\"\n"
        "  } else {\n"
        "    \"AMD_UPTODATE|||$installedVer\"\n"
        "  }\n"
        "} catch {\n"
        "  \"AMD_ERROR:$($_.Exception.Message)\"\n"
        "}");

// Judges the output by its opening marker. An AMD_UPTODATE line matches no branch and gives none.
// The hardware id comes from the inventoried GPU, since the script prints none, and so places the
// offer with that device in the de-duplication.
std::optional<DriverPackage> _parseAmd(const QString& output, const HardwareDevice& device) {
    const QString trimmed = output.trimmed();
    DriverPackage p;
    p.hardwareId = device.hardwareId;
    p.provider = QStringLiteral("AMD");
    p.component = QStringLiteral("Carte graphique");
    if (trimmed.startsWith(QLatin1String("AMD_WU|||"))) {
        // The output starts with the marker, so there is at least one line to take. The script
        // prints a single record: among several matching updates it has already picked the one
        // with the largest download.
        const QStringList f = recordFields(lines(trimmed).front());
        p.name = field(f, 1);
        if (p.name.isEmpty()) p.name = QStringLiteral("AMD Display Driver");  // a row needs a name to show
        p.updateIdOrUrl = field(f, 2);
        p.sizeMb = intField(f, 3);
        p.newVersion = field(f, 4);
        p.newDate = field(f, 5);
        // The offer is filed as a plain Windows Update one, as it comes from that search and is
        // installed by its identity. Only the label, provider and component show that the AMD
        // stage found it.
        p.source = QStringLiteral("windows_update");
        p.sourceLabel = QStringLiteral("Windows Update (AMD)");
        p.installMethod = QStringLiteral("windows_update");
        return p;
    }
    if (trimmed.startsWith(QLatin1String("AMD_OLD|||"))) {
        const QStringList f = recordFields(lines(trimmed).front());
        p.name = QStringLiteral("AMD Display Driver (plus de 6 mois - ") % device.name % QLatin1Char(')');
        p.newVersion = field(f, 1);
        p.newDate = field(f, 2);
        p.source = QStringLiteral("outdated");
        p.sourceLabel = QStringLiteral("Driver AMD ancien (audit)");
        p.installMethod = QStringLiteral("manual_review");
        return p;
    }
    return std::nullopt;
}

// The script takes no argument from the device: it searches the pending updates by title. The
// device decides whether the search runs and gives the offer its hardware id.
QCoro::Task<std::optional<DriverPackage>> _scanAmd(HardwareDevice device) {
    if (device.vendorId() != QLatin1String("1002") || device.productId().isEmpty()) co_return std::nullopt;
    co_return _parseAmd(co_await detail::readSource(kAmdScript, QLatin1String("AMD_ERROR:")), device);
}

// --- Intel ---

namespace {

// The Intel script names a component by an ASCII key; the label the user reads is written here, so it
// never depends on how the console encodes what a script prints. A text that is no key is kept.
QString intelComponentLabel(const QString& key) {
    struct Row {
        const char* key;
        const char* label;  // UTF-8
    };
    // The labels hold accented letters in UTF-8 and are read with fromUtf8 below. Read as Latin-1,
    // "Réseau" would show two wrong characters in place of its "é". The keys are plain ASCII, so
    // Latin-1 is enough for them.
    static const Row kRows[] = {
        {"gpu", "Carte graphique"},
        {"bluetooth", "Bluetooth"},
        {"network", "Réseau"},
        {"audio", "Audio"},
        {"storage", "Stockage"},
        {"usb", "USB"},
        {"chipset", "Chipset / Système"},
        {"system", "Système"},
    };
    const QString lower = key.trimmed().toLower();
    // An empty key gets the same label as the script's fallback key "system", so the row still has
    // a component to show.
    if (lower.isEmpty()) return QStringLiteral("Système");
    for (const Row& row : kRows) {
        if (lower == QLatin1String(row.key)) return QString::fromUtf8(row.label);
    }
    return key.trimmed();
}

}  // namespace

// The component tests run in order and the first match wins, so their order matters. A title with
// "Wireless Bluetooth" matches both the bluetooth and the network pattern and is filed as
// Bluetooth only because that test comes first. The version pattern asks for at least three
// numeric parts, where the general search accepts two.
const QString kIntelScript =
    QStringLiteral("try {\n") % kWuHelpers % kPendingDriverSearch %
    QStringLiteral(
        "  $found = 0\n"
        "  foreach ($u in $result.Updates) {\n"
        "    if ($u.Title -notmatch 'Intel') { continue }\n"
        "    $t = ([string]$u.Title).ToLower()\n"
        "    $component = if ($t -match 'display|graphic|iris|arc|uhd|hd graphics') { 'gpu' }\n"
        "      elseif ($t -match 'bluetooth') { 'bluetooth' }\n"
        "      elseif ($t -match 'wi-?fi|wireless|wlan|ethernet|net') { 'network' }\n"
        "      elseif ($t -match 'audio|smart sound|sst|dsp') { 'audio' }\n"
        "      elseif ($t -match 'rapid storage|rst|nvme|sata|ahci') { 'storage' }\n"
        "      elseif ($t -match 'thunderbolt|usb|xhci') { 'usb' }\n"
        "      elseif ($t -match 'chipset|management engine|mei|inf|system|serial io|gna|dynamic platform') "
        "{ 'chipset' }\n"
        "      else { 'system' }\n"
        "    $found++\n"
        "    \"INTEL_WU|||$(Clean $u.Title)|||$(WuIdentity $u)|||$(WuSize $u)|||$(WuVersion $u.Title "
        "'\\d+(\\.\\d+){2,}')|||$(WuDate $u)|||$component\"\n"
        "  }\n"
        "  if ($found -eq 0) { 'INTEL_NONE' }\n"
        "} catch {\n"
        "  \"INTEL_ERROR:$($_.Exception.Message)\"\n"
        "}");

// Several records are normal here, one for each pending update with Intel in its title. INTEL_NONE
// has no separator and matches nothing, so it gives an empty list.
QList<DriverPackage> _parseIntel(const QString& output) {
    QList<DriverPackage> packages;
    for (const QStringView line : lines(output)) {
        if (!line.contains(QLatin1String("INTEL_WU|||"))) continue;
        const QStringList f = recordFields(line);
        // Field 0 is the marker, so three fields mean that title and identity are both present.
        // Everything after them is optional.
        if (f.size() < 3) continue;
        DriverPackage p;
        p.name = f[1];
        p.updateIdOrUrl = f[2];
        p.sizeMb = intField(f, 3);
        p.newVersion = field(f, 4);
        p.newDate = field(f, 5);
        p.component = intelComponentLabel(field(f, 6));
        // Source and label say which stage found the offer; the identity and the install method
        // remain those of Windows Update. The record has no hardware id, so _deduplicatePackages
        // groups it by provider, component and name, which is why the first two are set here.
        p.source = QStringLiteral("intel");
        p.sourceLabel = QStringLiteral("Intel (Windows Update)");
        p.installMethod = QStringLiteral("windows_update");
        p.provider = QStringLiteral("Intel");
        packages.append(p);
    }
    return packages;
}

// The list only decides whether the search is worth running. Its devices are not passed to the
// script, which selects updates by title.
QCoro::Task<QList<DriverPackage>> _scanIntel(QList<HardwareDevice> intelDevices) {
    if (intelDevices.isEmpty()) co_return QList<DriverPackage>{};
    co_return _parseIntel(co_await detail::readSource(kIntelScript, QLatin1String("INTEL_ERROR:")));
}

// --- Realtek ---

// A driver list Windows refused is the source's error, never "no Realtek driver".
const QString kRealtekScript =
    QStringLiteral(
        "try {\n"
        "  $inv = [Globalization.CultureInfo]::InvariantCulture\n") %
    QLatin1String(scriptrecords::kCleanFunction) %
    QStringLiteral(
        "  $drivers = @(Get-CimInstance -ClassName Win32_PnPSignedDriver -ErrorAction Stop | "
        "Where-Object { $_.Manufacturer -match 'Realtek' -and $_.DriverVersion } | Sort-Object -Property "
        "DeviceClass "
        "| Select-Object -First 3)\n"
        "  if ($drivers.Count -eq 0) { 'RT_NONE' }\n"
        "  foreach ($drv in $drivers) {\n"
        "    $drvDate = ''; $age = 0\n"
        "    if ($drv.DriverDate) { try { $d = [datetime]$drv.DriverDate; $drvDate = "
        "$d.ToString('dd/MM/yyyy', "
        "$inv); $age = ((Get-Date) - $d).TotalDays } catch {} }\n"
        "    if ($age -gt 180) {\n"
        "      \"RT_DEV|||$(Clean $drv.DeviceName)|||$(Clean $drv.DriverVersion)|||$drvDate|||$(Clean "
        "$drv.DeviceClass)|||$(Clean $drv.DeviceID)\"\n"
        "    }\n"
        "  }\n"
        "} catch {\n"
        "  \"RT_ERROR:$($_.Exception.Message)\"\n"
        "}");

// Reports an ageing driver, not a newer release: version and date are those of the driver already
// installed. The script looks at no more than three Realtek drivers, ordered by device class, and
// prints those over 180 days old. One without a readable date keeps an age of 0 and is not
// printed.
std::optional<DriverPackage> _parseRealtek(const QString& output) {
    for (const QStringView line : lines(output)) {
        if (!line.contains(QLatin1String("RT_DEV"))) continue;
        const QStringList f = recordFields(line);
        // A short line is passed over and the next one tried, so a broken first record does not
        // hide a good second one. The first complete record ends the search.
        if (f.size() < 4) continue;
        DriverPackage p;
        p.name = f[1];
        p.newVersion = f[2];
        p.newDate = f[3];
        // The class is the fifth field and may be missing from a four-field record, in which case
        // the finding is filed under audio.
        p.component = f.size() > 4 ? _componentFromClass(f[4]) : QStringLiteral("Audio");
        p.hardwareId = field(f, 5);
        p.source = QStringLiteral("realtek");
        p.sourceLabel = QStringLiteral("Realtek");
        p.installMethod = QStringLiteral("pnputil_inf");
        p.provider = QStringLiteral("Realtek");
        return p;
    }
    return std::nullopt;
}

// An empty device list ends the stage before PowerShell is started. Otherwise none means that no
// Realtek driver was listed or that none counted as old; a refused driver list raises instead.
QCoro::Task<std::optional<DriverPackage>> _scanRealtek(QList<HardwareDevice> realtekDevices) {
    if (realtekDevices.isEmpty()) co_return std::nullopt;
    co_return _parseRealtek(co_await detail::readSource(kRealtekScript, QLatin1String("RT_ERROR:")));
}

// --- AMD chipset ---

const QString kAmdChipsetScript =
    QStringLiteral("try {\n") % kWuHelpers % kPendingDriverSearch %
    QStringLiteral(
        "  foreach ($u in $result.Updates) {\n"
        "    $t = [string]$u.Title\n"
        "    if ($t -notmatch 'AMD') { continue }\n"
        "    if ($t -notmatch "
        "'chipset|PCI|GPIO|SMBus|USB|bridge|promontory|management|inf|system|processor') { "
        "continue }\n"
        "    if ($t -match 'Radeon|Display|Graphics') { continue }\n"
        "    \"AMD_CS|||$(Clean $t)|||$(WuIdentity $u)|||$(WuSize $u)|||$(WuVersion $t "
        "'\\d+(\\.\\d+){2,}')|||"
        "$(WuDate $u)\"\n"
        "  }\n"
        "} catch {\n"
        "  \"AMD_CS_ERROR:$($_.Exception.Message)\"\n"
        "}");

// The script has already filtered the titles: they must contain AMD and a chipset word, and must
// not contain Radeon, Display or Graphics, which belong to the AMD graphics stage. When no title
// passes it prints nothing, and the result is an empty list.
QList<DriverPackage> _parseAmdChipset(const QString& output) {
    QList<DriverPackage> packages;
    for (const QStringView line : lines(output)) {
        // The separator is part of the test. The shorter "AMD_CS" would also match the script's
        // "AMD_CS_ERROR:" line.
        if (!line.contains(QLatin1String("AMD_CS|||"))) continue;
        const QStringList f = recordFields(line);
        if (f.size() < 3) continue;
        DriverPackage p;
        p.name = f[1];
        p.updateIdOrUrl = f[2];
        p.sizeMb = intField(f, 3);
        p.newVersion = field(f, 4);
        p.newDate = field(f, 5);
        p.source = QStringLiteral("amd_chipset");
        p.sourceLabel = QStringLiteral("AMD Chipset (Windows Update)");
        p.installMethod = QStringLiteral("windows_update");
        p.provider = QStringLiteral("AMD");
        p.component = QStringLiteral("Chipset / Système");
        packages.append(p);
    }
    return packages;
}

// Takes no device, since the script filters by title alone. fullScan makes the decision to call
// it, from the vendor ids in the inventory.
QCoro::Task<QList<DriverPackage>> _scanAmdChipset() {
    co_return _parseAmdChipset(
        co_await detail::readSource(kAmdChipsetScript, QLatin1String("AMD_CS_ERROR:")));
}

// --- Full scan ---

DriverScanSources DriverScanSources::real() {
    // The lambdas are ordinary functions that return the task of the coroutine they call. They
    // capture nothing, and device arguments are moved into that coroutine's own parameters, so no
    // state has to survive in the lambda while the task runs.
    DriverScanSources s;
    // The namespace is spelled out because inside this struct the bare name means the data member
    // being assigned, not the free function. The other scan functions differ from their members by
    // the leading underscore.
    s.enumerateHardware = [] { return DriverScannerService::enumerateHardware(); };
    s.scanWindowsUpdate = [] { return _scanWindowsUpdate(); };
    s.scanNvidia = [](HardwareDevice d) { return _scanNvidia(std::move(d)); };
    s.scanAmd = [](HardwareDevice d) { return _scanAmd(std::move(d)); };
    s.scanIntel = [](QList<HardwareDevice> d) { return _scanIntel(std::move(d)); };
    s.scanRealtek = [](QList<HardwareDevice> d) { return _scanRealtek(std::move(d)); };
    s.scanAmdChipset = [] { return _scanAmdChipset(); };
    s.scanPnpMissingDrivers = [] { return _scanPnpMissingDrivers(); };
    s.now = [] { return nowMicros(); };
    return s;
}

// Runs the staged scan below with the real sources and the default inventory limit of 20 seconds.
QCoro::Task<FullScanResult> fullScan(ProgressCallback onProgress) {
    co_return co_await fullScan(std::move(onProgress), DriverScanSources::real(), DriverScanTimings{});
}

// The stages run one after another and share two lists, candidates and errors. Each source is
// awaited in its own try block, so a failure adds a line to errors and the scan moves on with what
// it has. The inventory decides which vendor stages run; Windows Update and the problem-device
// search run regardless.
QCoro::Task<FullScanResult> fullScan(ProgressCallback onProgress, DriverScanSources sources,
                                     DriverScanTimings timings) {
    // Capturing by reference holds across every co_await because onProgress is a parameter of this
    // coroutine and lives in its frame. An empty callback is allowed and simply reports nothing.
    const auto report = [&onProgress](const QString& text, double fraction) {
        if (onProgress) onProgress(text, fraction);
    };
    QList<DriverPackage> candidates;
    QStringList errors;

    // 1. Inventory, within its time limit.
    report(QStringLiteral("Détection du matériel..."), 0.05);
    // Stays empty when the inventory fails or exceeds its limit. The vendor stages and the
    // wireless notice are then skipped and the age audit has nothing to check.
    QList<HardwareDevice> devices;
    bool inventoryFailed = false;
    try {
        std::optional<QList<HardwareDevice>> found =
            co_await waitAtMost(sources.enumerateHardware(), timings.inventoryLimit, kTag);
        if (found) devices = std::move(*found);
    } catch (...) {
        // Marks a failure that writes its own entry below, so that the check for an empty
        // inventory does not add a second entry for the same event.
        inventoryFailed = true;
        errors << QStringLiteral("Échec énumération matériel : ") % exceptionText(std::current_exception());
    }
    // Reached with no devices either because the time limit passed or because the script listed
    // none; one message covers both cases.
    if (devices.isEmpty() && !inventoryFailed) {
        errors << QStringLiteral("Détection matériel incomplète (timeout ou aucune réponse WMI).");
    }
    // French uses the singular for 0 as well as for 1, hence the test for two or more. The Windows
    // Update count below follows the same rule.
    report(QString::number(devices.size()) % (devices.size() >= 2 ? QStringLiteral(" périphériques détectés")
                                                                  : QStringLiteral(" périphérique détecté")),
           0.15);

    // 2. General Windows Update search.
    report(QStringLiteral("Recherche Windows Update..."), 0.2);
    try {
        appendAll(candidates, co_await sources.scanWindowsUpdate());
    } catch (...) {
        // C++ does not allow co_await inside a handler, so each catch block only records its text
        // and the next stage starts after it.
        errors << QStringLiteral("Windows Update : ") % exceptionText(std::current_exception());
    }
    // No other stage has added candidates yet, so the size of the list is the Windows Update
    // count. Any source moved ahead of this line would be counted too.
    report(QString::number(candidates.size()) % (candidates.size() >= 2
                                                     ? QStringLiteral(" mises à jour Windows trouvées")
                                                     : QStringLiteral(" mise à jour Windows trouvée")),
           0.35);

    // 3. NVIDIA: the GPU the lookup service knows comes first.
    QList<HardwareDevice> nvidia;
    for (const HardwareDevice& d : devices) {
        if (d.vendorId() == QLatin1String("10DE") && isDisplay(d)) nvidia.append(d);
    }
    if (!nvidia.isEmpty()) {
        // Only the front device is looked up, so GPUs found in the product table move ahead of the
        // others. With an unknown GPU followed by a known one, the known one is asked about. The
        // stable form keeps the inventory order within each group.
        std::stable_partition(nvidia.begin(), nvidia.end(), [](const HardwareDevice& d) {
            return _nvidiaProduct(d.productId()).has_value();
        });
        report(QStringLiteral("Vérification pilotes NVIDIA..."), 0.4);
        try {
            const std::optional<DriverPackage> p = co_await sources.scanNvidia(nvidia.front());
            if (p) candidates.append(*p);
        } catch (...) {
            errors << QStringLiteral("NVIDIA : ") % exceptionText(std::current_exception());
        }
    }
    // Stands outside the condition, so progress reaches 0.5 with or without an NVIDIA card. The
    // AMD, Intel and Realtek stages end the same way, and a new step must take a fraction between
    // its neighbours to keep the order rising.
    report(QStringLiteral("Scan NVIDIA terminé"), 0.5);

    // 4. AMD graphics.
    const auto amd = std::find_if(devices.begin(), devices.end(), [](const HardwareDevice& d) {
        // The first match is the one asked about. The iterator points into devices, which must
        // therefore stay unchanged until the scanAmd call has copied the element.
        return d.vendorId() == QLatin1String("1002") && isDisplay(d);
    });
    if (amd != devices.end()) {
        report(QStringLiteral("Vérification pilotes AMD..."), 0.52);
        try {
            const std::optional<DriverPackage> p = co_await sources.scanAmd(*amd);
            if (p) candidates.append(*p);
        } catch (...) {
            errors << QStringLiteral("AMD : ") % exceptionText(std::current_exception());
        }
    }
    report(QStringLiteral("Scan AMD terminé"), 0.6);

    // 5. Intel.
    QList<HardwareDevice> intel;
    for (const HardwareDevice& d : devices) {
        // Any Intel device counts, whatever its class, because the Intel search covers network,
        // audio, storage and chipset drivers as well as graphics.
        if (d.vendorId() == QLatin1String("8086")) intel.append(d);
    }
    if (!intel.isEmpty()) {
        report(QStringLiteral("Vérification pilotes Intel..."), 0.62);
        try {
            appendAll(candidates, co_await sources.scanIntel(intel));
        } catch (...) {
            errors << QStringLiteral("Intel : ") % exceptionText(std::current_exception());
        }
    }
    report(QStringLiteral("Scan Intel terminé"), 0.7);

    // 6. Realtek.
    QList<HardwareDevice> realtek;
    for (const HardwareDevice& d : devices) {
        // The manufacturer name brings in Realtek devices that carry a different vendor id or
        // none. Either sign is enough.
        if (d.vendorId() == QLatin1String("10EC") ||
            d.manufacturer.contains(QLatin1String("realtek"), Qt::CaseInsensitive)) {
            realtek.append(d);
        }
    }
    if (!realtek.isEmpty()) {
        report(QStringLiteral("Vérification pilotes Realtek..."), 0.72);
        try {
            const std::optional<DriverPackage> p = co_await sources.scanRealtek(realtek);
            if (p) candidates.append(*p);
        } catch (...) {
            errors << QStringLiteral("Realtek : ") % exceptionText(std::current_exception());
        }
    }
    report(QStringLiteral("Scan Realtek terminé"), 0.78);

    // 7. AMD chipset.
    const bool amdChipset = std::any_of(devices.begin(), devices.end(), [](const HardwareDevice& d) {
        // AMD uses two PCI vendor ids: 1022 for processors and chipsets, 1002 for graphics. A
        // machine with only an AMD graphics card therefore skips this stage.
        return d.vendorId() == QLatin1String("1022");
    });
    if (amdChipset) {
        report(QStringLiteral("Vérification chipset AMD / Ryzen..."), 0.79);
        try {
            appendAll(candidates, co_await sources.scanAmdChipset());
        } catch (...) {
            errors << QStringLiteral("AMD Chipset : ") % exceptionText(std::current_exception());
        }
    }

    // 8. Bluetooth and Wi-Fi: their drivers come through the searches above; the step only tells the
    // user they were looked at.
    const bool wireless = std::any_of(devices.begin(), devices.end(), [](const HardwareDevice& d) {
        return d.deviceClass.compare(QLatin1String("bluetooth"), Qt::CaseInsensitive) == 0 ||
               d.deviceClass.compare(QLatin1String("net"), Qt::CaseInsensitive) == 0;
    });
    if (wireless) report(QStringLiteral("Vérification Bluetooth & Wi-Fi..."), 0.795);

    // 9. Devices with a problem code.
    report(QStringLiteral("Recherche périphériques sans driver..."), 0.8);
    // This search runs its own script and does not use the inventory, so devices with a problem
    // code can be listed even when stage 1 gave nothing.
    try {
        appendAll(candidates, co_await sources.scanPnpMissingDrivers());
    } catch (...) {
        errors << QStringLiteral("Périphériques manquants : ") % exceptionText(std::current_exception());
    }
    report(QStringLiteral("Scan périphériques terminé"), 0.88);

    // 10. Age audit.
    report(QStringLiteral("Vérification drivers obsolètes..."), 0.9);
    try {
        // The clock is the one source that may be left unset, with the system time taking its
        // place. Another empty member throws std::bad_function_call when its stage calls it, and
        // the surrounding try turns that into an entry of errors.
        appendAll(candidates, _scanOutdatedDrivers(devices, sources.now ? sources.now() : nowMicros()));
    } catch (...) {
        errors << QStringLiteral("Drivers obsolètes : ") % exceptionText(std::current_exception());
    }
    report(QStringLiteral("Finalisation..."), 0.95);

    // 11. Offers for FireWire (IEEE 1394) controllers are never listed.
    candidates.removeIf([](const DriverPackage& p) {
        // Lower-casing covers every spelling of FireWire. The filter looks at the candidate's name
        // only and applies to all stages alike, local findings included.
        const QString lower = p.name.toLower();
        return lower.contains(QLatin1String("firewire")) || lower.contains(QLatin1String("1394"));
    });
    FullScanResult result;
    // Comes after the FireWire filter, because a FireWire offer still in the list could take a
    // device's single place and push out another candidate. It also has to come before the next
    // line, which moves the devices away.
    result.packages = _deduplicatePackages(candidates, devices);
    result.devices = std::move(devices);
    result.errors = std::move(errors);
    report(QStringLiteral("Scan terminé"), 1.0);
    co_return result;
}

}  // namespace vantrel::DriverScannerService
