/*
 * Lists installed drivers, works out which scanned packages are news for this machine, and
 * installs a chosen one. The analysis awaits the scanner, then the PowerShell inventory, and joins
 * them: a package takes its current version from the scanned device with its hardware id or else
 * from the closest inventory driver, and is dropped when nothing differs. Installing takes one
 * resulting row and goes either through the scanner's download and installer or through an
 * elevated Windows Update script, whose printed markers are parsed into the result.
 */
#include "app/services/boost/drivers.h"

#include "app/common/keyword_table.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_records.h"
#include "app/services/boost/script_values.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace vantrel::BoostService {

namespace {

// Fills gaps for display. The normalize functions below turn this text back into an empty string,
// so a filled gap does not count as a version or date that matches.
QString orNotGiven(const QString& text) {
    return text.isEmpty() ? driverNotGivenText() : text;
}

// startOfDay gives the first moment that exists on that day, which matters in time zones where a
// clock change skips midnight.
SystemTime localMidnight(const QDate& day) {
    return SystemTime(std::chrono::milliseconds(day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch()));
}

// Lowercases each name once and sorts name and index pairs, then moves the rows out in that order.
// Each index occurs once, so no row is moved from twice; rows with equal names keep their scan
// order.
void sortByLowerName(QList<DriverUpdateInfo>& rows) {
    QList<std::pair<QString, qsizetype>> order;
    order.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) order.append({rows[i].name.toLower(), i});
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<DriverUpdateInfo> sorted;
    sorted.reserve(rows.size());
    for (const auto& entry : order) sorted.append(std::move(rows[entry.second]));
    rows = std::move(sorted);
}

// A result for an install that ended without a verdict to parse: not ok, no reboot, no result
// codes, no raw output, just the message.
DriverInstallResult refused(const QString& message) {
    return DriverInstallResult{false, false, std::nullopt, std::nullopt, message, QString()};
}

// The two result codes stay empty here; they are filled from Windows Update's markers in
// _parseWindowsUpdateInstall.
DriverInstallResult fromInfo(const DriverInstallResultInfo& info) {
    return DriverInstallResult{info.ok,      info.needsReboot, std::nullopt,
                               std::nullopt, info.message,     info.rawOutput};
}

}  // namespace

// --- Installed drivers ---

const QString kInstalledDriversScript =
    QStringLiteral("$inv = [Globalization.CultureInfo]::InvariantCulture\n") %
    QLatin1String(scriptrecords::kCleanFunction) %
    QStringLiteral(
        "try {\n"
        "  $signed = @(Get-CimInstance -ClassName Win32_PnPSignedDriver -ErrorAction Stop)\n"
        "} catch {\n"
        "  [Console]::Error.WriteLine($_.Exception.Message)\n"
        "  exit 1\n"
        "}\n"
        "$signed | Where-Object { -not "
        "[string]::IsNullOrWhiteSpace([string]$_.DeviceName) } | Sort-Object -Property DeviceClass, "
        "DeviceName | "
        "ForEach-Object {\n"
        "  $d = ''\n"
        "  if ($_.DriverDate) { try { $d = ([datetime]$_.DriverDate).ToString('dd/MM/yyyy', $inv) } catch {} "
        "}\n"
        "  \"$(Clean $_.DeviceName)|||$(Clean $_.DriverVersion)|||$(Clean $_.Manufacturer)|||$d|||$(Clean "
        "$_.DeviceClass)|||$(Clean $_.InfName)|||$(Clean $_.DeviceID)\"\n"
        "}");

QList<DriverInfo> _parseInstalledDrivers(const QString& output) {
    QList<DriverInfo> drivers;
    for (const QStringView line : scriptrecords::lines(output)) {
        if (!line.contains(QLatin1String("|||"))) continue;
        const QStringList f = scriptrecords::recordFields(line);
        // The script prints seven fields per driver: name, version, manufacturer, date, class, INF
        // name and device id. The first five are kept, in that order, and a line with fewer than
        // six is dropped as no full record.
        if (f.size() < 6) continue;
        drivers.append(DriverInfo{f[0], f[1], f[2], f[3], f[4]});
    }
    return drivers;
}

QCoro::Task<QList<DriverInfo>> getInstalledDrivers() {
    const QString output = co_await _readPs(kInstalledDriversScript);
    co_return _parseInstalledDrivers(output);
}

// --- Analysis ---

QCoro::Task<DriverAnalysis> checkAllDriverUpdates(DriverScannerService::ProgressCallback onProgress) {
    // The inventory starts after the scan has ended, so onProgress covers the scan alone. An
    // exception from either await leaves the analysis without a result.
    const FullScanResult scan = co_await DriverScannerService::fullScan(std::move(onProgress));
    const QList<DriverInfo> installed = co_await getInstalledDrivers();
    QList<DriverUpdateInfo> rows = _buildDriverRows(scan, installed);
    // Nothing found while a part of the scan could not read its source is not "nothing to update".
    if (rows.isEmpty() && !scan.errors.isEmpty()) {
        // Inside the brackets each error loses its own full stop: the tab ends the sentence once.
        QStringList errors;
        // Copied on purpose: chop() edits the text, and the scan's own list must stay as it was.
        // "A." and "B..." end up as "(A ; B)".
        for (QString error : scan.errors) {
            while (error.endsWith(QLatin1Char('.'))) error.chop(1);
            errors << error;
        }
        throw ReadingUnavailable(QStringLiteral("des sources n'ont pas pu être lues (") +
                                 errors.join(QStringLiteral(" ; ")) + QLatin1Char(')'));
    }
    // From here an empty table comes with an empty error list; when rows were found, the errors
    // travel beside them so the caller can tell that the scan was partial.
    co_return DriverAnalysis{std::move(rows), scan.errors};
}

// For each package the steps are: skip what cannot be installed, find the installed version, drop
// the package if it brings nothing new, then fill the row. The lookups need the raw values, so
// placeholder texts are put in after them.
QList<DriverUpdateInfo> _buildDriverRows(const FullScanResult& scan, const QList<DriverInfo>& installed) {
    QList<DriverUpdateInfo> rows;
    for (const DriverPackage& p : scan.packages) {
        // Findings for a person to review have nothing an installer could use.
        if (p.source == QLatin1String("outdated") || p.installMethod == QLatin1String("manual_review"))
            continue;

        QString installedVersion;
        QString installedDate;
        // The package's id may be either of a device's two ids, in any letter case. The first
        // device that fits is taken, even if it carries no version.
        if (!p.hardwareId.isEmpty()) {
            const auto device =
                std::find_if(scan.devices.begin(), scan.devices.end(), [&](const HardwareDevice& d) {
                    return d.hardwareId.compare(p.hardwareId, Qt::CaseInsensitive) == 0 ||
                           d.deviceId.compare(p.hardwareId, Qt::CaseInsensitive) == 0;
                });
            if (device != scan.devices.end()) {
                installedVersion = device->driverVersion;
                installedDate = device->driverDate;
            }
        }
        // Also reached when a device was found without a version. A match then replaces the date
        // as well, so version and date come from the same driver; without a match the device's
        // date stays.
        if (installedVersion.isEmpty()) {
            // The match reads just these three fields. Empty ones are left empty, which makes it
            // guess them from the name.
            DriverUpdateInfo probe;
            probe.name = p.name;
            probe.provider = p.provider;
            probe.component = p.component;
            if (const std::optional<DriverInfo> match = _findInstalledMatch(probe, installed)) {
                installedVersion = match->driverVersion;
                installedDate = match->driverDate;
            }
        }
        installedVersion = orNotGiven(installedVersion);
        installedDate = orNotGiven(installedDate);
        const QString newVersion = orNotGiven(p.newVersion);
        const QString newDate = orNotGiven(p.newDate);

        const QString installedV = normalizeVersion(installedVersion);
        const QString installedD = normalizeDate(installedDate);
        // An unknown installed version normalizes to empty and equals nothing, so the package is
        // kept rather than hidden.
        const bool sameVersion = !installedV.isEmpty() && installedV == normalizeVersion(newVersion);
        const bool sameDate = !installedD.isEmpty() && installedD == normalizeDate(newDate);
        // The test is difference, not order. Installed 2.1.0 against offered 2.1.0 is dropped for
        // most sources, but a windows_update package stays unless the dates are known and equal
        // too.
        const bool keep = !sameVersion || (p.source == QLatin1String("windows_update") && !sameDate);
        if (!keep) continue;

        DriverUpdateInfo row;
        row.name = p.name;
        // A package without an id or URL gets "scan:", its source and a hash of its name. The
        // fixed seed 0 keeps that number independent of the process's random hash seed, and
        // installDriverUpdate recognises the prefix.
        row.id = !p.updateIdOrUrl.isEmpty() ? p.updateIdOrUrl
                                            : QStringLiteral("scan:") % p.source % QLatin1Char(':') %
                                                  QString::number(qHash(p.name, 0));
        row.sizeMb = p.sizeMb;
        row.source = p.source;
        row.sourceLabel = p.sourceLabel;
        // These defaults are for display and come after the lookup: used as a provider filter,
        // "Fournisseur inconnu" would be searched for in manufacturer names.
        row.provider = p.provider.isEmpty() ? QStringLiteral("Fournisseur inconnu") : p.provider;
        row.component = p.component.isEmpty() ? QStringLiteral("Système") : p.component;
        row.installedVersion = installedVersion;
        row.installedDate = installedDate;
        row.newVersion = newVersion;
        row.newDate = newDate;
        row.updateIdOrUrl = p.updateIdOrUrl;
        row.installMethod = p.installMethod;
        row.silentArgs = p.silentArgs;
        row.hardwareId = p.hardwareId;
        rows.append(std::move(row));
    }
    sortByLowerName(rows);
    return rows;
}

// Picks the most recently dated installed driver that fits the row's component and provider. What
// the row leaves empty is guessed from its name: "intel wi-fi 6" gives "Réseau" and "Intel", so a
// candidate needs class "net" and "intel" in its manufacturer or device name.
std::optional<DriverInfo> _findInstalledMatch(const DriverUpdateInfo& row,
                                              const QList<DriverInfo>& installed) {
    if (installed.isEmpty()) return std::nullopt;
    const QString component = row.component.isEmpty() ? _componentFromText(row.name) : row.component;
    const QString provider = (row.provider.isEmpty() ? _providerFromText(row.name) : row.provider).toLower();
    QList<const DriverInfo*> candidates;
    for (const DriverInfo& d : installed) {
        if (!classMatches(component, d.deviceClass)) continue;
        // An empty provider switches this filter off, leaving the device class as the one
        // criterion.
        if (!provider.isEmpty() && !d.manufacturer.toLower().contains(provider) &&
            !d.deviceName.toLower().contains(provider)) {
            continue;
        }
        // Pointers into `installed`, which is not changed here; the chosen entry is copied on
        // return.
        candidates.append(&d);
    }
    // No qualifying driver means the installed version is unknown; any other driver's version would be
    // shown as the current one of a device it does not belong to.
    if (candidates.isEmpty()) return std::nullopt;
    // Newest first. Drivers with a missing or unreadable date count as 1970 and sink below those
    // dated later, and equal dates keep the inventory's order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const DriverInfo* a, const DriverInfo* b) {
        return parseDriverDate(a->driverDate) > parseDriverDate(b->driverDate);
    });
    return *candidates.front();
}

// The class must equal a listed one as a whole, whatever its letter case: "Net" fits "Réseau",
// "NetService" does not.
bool classMatches(const QString& component, const QString& deviceClass) {
    struct Row {
        const char* component;  // UTF-8
        std::initializer_list<const char*> classes;
    };
    static const Row kTable[] = {
        {"Carte graphique", {"display"}},
        {"Réseau", {"net"}},
        {"Audio", {"media", "audioendpoint"}},
        {"Bluetooth", {"bluetooth"}},
        {"Stockage", {"diskdrive", "hdc"}},
        {"USB", {"usb"}},
        {"Chipset / Système", {"system", "firmware"}},
    };
    const QString cls = deviceClass.toLower();
    for (const Row& row : kTable) {
        if (component != QString::fromUtf8(row.component)) continue;
        return std::any_of(row.classes.begin(), row.classes.end(),
                           [&](const char* c) { return cls == QLatin1String(c); });
    }
    // A component without a table row, such as "Caméra" or plain "Système", puts no limit on the
    // class, so the provider alone decides the match.
    return true;
}

// Gives a value that can be sorted for any input: text that cannot be read becomes local midnight
// of 1 January 1970 instead of an error.
SystemTime parseDriverDate(const QString& text) {
    static const SystemTime kEpoch = localMidnight(QDate(1970, 1, 1));
    static const QRegularExpression kDayMonthYear(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{2})/([0-9]{2})/([0-9]{4})")));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return kEpoch;
    const QRegularExpressionMatch m = kDayMonthYear.match(trimmed);
    if (m.hasMatch()) {
        // QDate wants year, month, day, hence the reversed captures: "05/03/2024" is 5 March 2024.
        // A day that does not exist, such as "31/02/2024", goes to the epoch and is not tried as
        // ISO.
        const QDate day(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        return day.isValid() ? localMidnight(day) : kEpoch;
    }
    return parseIsoTime(trimmed).value_or(kEpoch);
}

// Makes two spellings comparable: " 10.1.0-B2 " becomes "10.1.0b2". The not-given text is tested
// before the removal, which would strip its spaces and accents and leave letters that look like a
// version.
QString normalizeVersion(const QString& version) {
    static const QRegularExpression kOther(QStringLiteral("[^0-9a-z\\.]"));
    QString text = version.trimmed().toLower();
    if (isDriverNotGivenText(text)) return QString();
    return text.remove(kOther);
}

// Strips white space and lowercases, nothing more. Equality therefore needs both dates in the same
// format.
QString normalizeDate(const QString& date) {
    static const QRegularExpression kSpace(QStringLiteral("\\s+"));
    QString text = date.trimmed().toLower();
    if (isDriverNotGivenText(text)) return QString();
    return text.remove(kSpace);
}

// Not the scanner's name tables: these know disk, raid, bios and net, want a space around lan, wlan and
// elan, have no mouse row and test sensors before printers.
QString _providerFromText(const QString& name) {
    // Rows are tried from the top, so "intel killer wi-fi" is Intel although "killer" stands in
    // the Qualcomm row. The empty default means the match does without a provider filter.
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
                              {{"samsung"}, "Samsung"},
                              {{"asmedia"}, "ASMedia"},
                              {{"phison"}, "Phison"},
                              {{"sandisk", "western digital"}, "WD / SanDisk"},
                              {{"microsoft"}, "Microsoft"},
                          },
                          QString());
}

QString _componentFromText(const QString& name) {
    // The order of the rows decides. "wireless bluetooth" is Bluetooth because that row precedes
    // the network one, and "elan touchpad" passes " lan", having no space before its "lan", to
    // reach "Souris / HID". The default "Système" has no row in classMatches, so it accepts every
    // class.
    return firstContained(
        name,
        {
            {{"display", "video", "graphic", "gpu", "geforce", "radeon", "arc", "iris"}, "Carte graphique"},
            {{"bluetooth"}, "Bluetooth"},
            {{"network", "ethernet", "wifi", "wi-fi", "wireless", " lan", " wlan", "killer", "atheros",
              "marvell", "net"},
             "Réseau"},
            {{"audio", "sound", "media", "alc", "dts", "nahimic"}, "Audio"},
            {{"storage", "disk", "nvme", "sata", "raid", "rst", "rapid storage"}, "Stockage"},
            {{"thunderbolt", "usb", "xhci"}, "USB"},
            {{"chipset", "firmware", "bios", "management engine", "mei", "promontory"}, "Chipset / Système"},
            {{"camera", "webcam", "imaging"}, "Caméra"},
            {{"touchpad", "precision", "synaptics", "elan "}, "Souris / HID"},
            {{"sensor", "fingerprint", "biometric"}, "Capteur"},
            {{"printer", "print"}, "Imprimante"},
            {{"keyboard", "clavier"}, "Clavier"},
            {{"battery"}, "Batterie"},
        },
        QStringLiteral("Système"));
}

// --- Installation ---

QCoro::Task<DriverInstallResult> installDriverUpdate(DriverUpdateInfo row) {
    // Tested first, so such an entry is refused whatever id or URL it carries, before anything is
    // downloaded.
    if (row.installMethod == QLatin1String("manual_review")) {
        co_return refused(QStringLiteral(
            "Entrée d'audit détectée : aucune source d'installation automatique disponible pour ce pilote."));
    }
    const bool windowsUpdate = row.installMethod == QLatin1String("windows_update");
    // A windows_update row skips the downloader even with updateIdOrUrl set: that value is an
    // update id for the Windows Update script, not a place to download from.
    if (!windowsUpdate && !row.updateIdOrUrl.isEmpty()) {
        DriverPackage package;
        package.name = row.name;
        package.newVersion = row.newVersion;
        package.source = row.source;
        package.sourceLabel = row.sourceLabel;
        package.updateIdOrUrl = row.updateIdOrUrl;
        package.installMethod = row.installMethod;
        package.silentArgs = row.silentArgs;
        package.hardwareId = row.hardwareId;
        package.provider = row.provider;
        package.component = row.component;
        const std::optional<QString> file = co_await DriverScannerService::downloadDriver(package);
        // Without a file the installer is not called; the two steps run strictly one after the
        // other.
        if (!file) co_return refused(QStringLiteral("Échec du téléchargement du pilote."));
        const DriverInstallResultInfo info = co_await DriverScannerService::installDownloaded(*file, package);
        co_return fromInfo(info);
    }
    // Such an id was made up by _buildDriverRows for a package that had neither id nor URL, so
    // there is nothing to fetch.
    if (!windowsUpdate && row.id.startsWith(QLatin1String("scan:"))) {
        co_return refused(QStringLiteral("Aucune source d'installation automatique trouvée pour ce pilote."));
    }
    // Everything left is treated as an update id. A windows_update row that carries a "scan:" id
    // also gets here and is turned down by the id check, since it is no GUID.
    co_return co_await _installViaWindowsUpdate(row.id);
}

namespace {

// The update is searched among the pending drivers. When it is not there, it is looked for among the
// installed ones: only then is it "already applied"; a superseded or unknown id is not found at all.
const QString kWindowsUpdateInstallTemplate = QStringLiteral(
    "try {\n"
    "  try { $sm = New-Object -ComObject Microsoft.Update.ServiceManager; $null = "
    "$sm.AddService2('7971f918-a847-4430-9279-4a52d1efe18d', 7, '') } catch {}\n"
    "  $session = New-Object -ComObject Microsoft.Update.Session\n"
    "  $searcher = $session.CreateUpdateSearcher()\n"
    "  $pending = $searcher.Search(\"IsInstalled=0 AND Type='Driver'\")\n"
    "  $update = @($pending.Updates) | Where-Object { $_.Identity.UpdateID -eq '__TARGET_ID__'__REV_FILTER__ "
    "} | "
    "Select-Object -First 1\n"
    "  if (-not $update) {\n"
    "    $installed = $searcher.Search(\"IsInstalled=1 AND Type='Driver'\")\n"
    "    $known = @($installed.Updates) | Where-Object { $_.Identity.UpdateID -eq '__TARGET_ID__' } | "
    "Select-Object -First 1\n"
    "    if ($known) { 'ALREADY_INSTALLED' } else { 'NOTFOUND' }\n"
    "    return\n"
    "  }\n"
    "  if (-not $update.EulaAccepted) { try { $update.AcceptEula() } catch {} }\n"
    "  $coll = New-Object -ComObject Microsoft.Update.UpdateColl\n"
    "  $null = $coll.Add($update)\n"
    "  $downloader = $session.CreateUpdateDownloader()\n"
    "  $downloader.Updates = $coll\n"
    "  $download = $downloader.Download()\n"
    "  $downloadCode = [int]$download.ResultCode\n"
    "  $downloadHr = [int]$download.HResult\n"
    "  \"DOWNLOAD:$($downloadCode):$($downloadHr)\"\n"
    "  if ($downloadCode -ne 2 -and $downloadCode -ne 3) {\n"
    "    \"DOWNLOAD_FAILED:$($downloadCode):$($downloadHr)\"\n"
    "    return\n"
    "  }\n"
    "  $installer = $session.CreateUpdateInstaller()\n"
    "  $installer.Updates = $coll\n"
    "  $installResult = $installer.Install()\n"
    "  $installCode = [int]$installResult.ResultCode\n"
    "  $installHr = [int]$installResult.HResult\n"
    "  \"INSTALL:$($installCode):$($installResult.RebootRequired):$($installHr)\"\n"
    "} catch {\n"
    "  \"ERROR:$($_.Exception.Message)\"\n"
    "}");

// The whole trimmed line must equal the marker, with the same letter case; a longer line that
// contains it does not count.
bool hasLine(const QString& output, QLatin1String text) {
    for (const QStringView line : scriptrecords::lines(output)) {
        if (line.trimmed() == text) return true;
    }
    return false;
}

}  // namespace

// Accepts "<GUID>" or "<GUID>#<revision>" and returns nullopt for anything else. split() gives at
// least one part even for an empty id, so front() has something to refer to.
std::optional<QString> _windowsUpdateInstallScript(const QString& id) {
    const QStringList parts = id.split(QLatin1Char('#'));
    const QString& updateId = parts.front();
    // The id is checked before it reaches the script at all: a GUID, and a whole revision number.
    if (parts.size() > 2 || !_isPowerSchemeId(updateId)) return std::nullopt;
    QString revisionFilter;
    if (parts.size() == 2) {
        // Nine digits at most keep the number below the int limit of 2147483647, so toInt() cannot
        // overflow. Its result is printed anew: "007" reaches the script as 7.
        static const QRegularExpression kRevision(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}")));
        if (!kRevision.match(parts[1]).hasMatch()) return std::nullopt;
        revisionFilter =
            QStringLiteral(" -and $_.Identity.RevisionNumber -eq ") % QString::number(parts[1].toInt());
    }
    QString script = kWindowsUpdateInstallTemplate;
    // Replaces the id in both searches. The revision filter below stands in the pending search
    // only, so any installed revision of the update counts as already applied.
    script.replace(QStringLiteral("__TARGET_ID__"), _escapePsSingleQuoted(updateId));
    script.replace(QStringLiteral("__REV_FILTER__"), revisionFilter);
    return script;
}

// Reads the script's markers from the most specific outcome to the least. A normal run prints
// "DOWNLOAD:2:0" and then "INSTALL:2:True:0": the first fits no pattern here, the second gives ok,
// code 2 and a required reboot.
DriverInstallResult _parseWindowsUpdateInstall(const QString& rawOutput) {
    // Each marker is a line of its own, as the script writes it: one quoted inside an error text (a
    // COM message, a file name) is not the script's verdict.
    static const QRegularExpression kDownloadFailed(
        QStringLiteral("^[ \\t]*DOWNLOAD_FAILED:([0-9]+)(?::(-?[0-9]+))?[ \\t\\r]*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // The final class allows a carriage return, because multiline $ matches just before the line
    // feed and Windows output may end its lines with both.
    static const QRegularExpression kInstall(
        QStringLiteral("^[ \\t]*INSTALL:([0-9]+):(True|False)(?::(-?[0-9]+))?[ \\t\\r]*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    static const QRegularExpression kError(QStringLiteral("^[ \\t]*ERROR:"),
                                           QRegularExpression::MultilineOption);
    const QString output = rawOutput.trimmed();
    DriverInstallResult result;
    result.rawOutput = output;

    if (hasLine(output, QLatin1String("ALREADY_INSTALLED"))) {
        result.ok = true;
        result.message = QStringLiteral("Mise à jour déjà appliquée (introuvable dans la file en attente).");
        return result;
    }
    if (hasLine(output, QLatin1String("NOTFOUND"))) {
        result.message = QStringLiteral(
            "Mise à jour introuvable : Windows Update ne la propose plus (remplacée ou retirée). Relancez "
            "l'analyse.");
        return result;
    }
    if (const QRegularExpressionMatch m = kDownloadFailed.match(output); m.hasMatch()) {
        // The pattern admits any number of digits, so the conversion can still overflow. The code
        // then stays unset and the message says "n/a"; the hresult is optional and may be blank.
        bool ok = false;
        const int code = m.captured(1).toInt(&ok);
        if (ok) result.downloadResultCode = code;
        result.message = QStringLiteral("Échec téléchargement pilote (code=") %
                         (ok ? QString::number(code) : QStringLiteral("n/a")) % QStringLiteral(", hresult=") %
                         m.captured(2) % QStringLiteral(").");
        return result;
    }
    if (const QRegularExpressionMatch m = kInstall.match(output); m.hasMatch()) {
        bool readable = false;
        int code = m.captured(1).toInt(&readable);
        // A code too large for an int becomes -1, which is neither accepted value, so the install
        // is reported as failed.
        if (!readable) code = -1;
        // The same two codes the script accepts for the download before it goes on to install.
        result.ok = code == 2 || code == 3;
        result.needsReboot = m.captured(2).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        result.installResultCode = code;
        if (result.ok) {
            result.message = result.needsReboot
                                 ? QStringLiteral("Pilote installé avec succès. Redémarrage requis.")
                                 : QStringLiteral("Pilote installé avec succès.");
        } else {
            result.message = QStringLiteral("Échec installation pilote (code=") % QString::number(code) %
                             QStringLiteral(", hresult=") % m.captured(3) % QStringLiteral(").");
        }
        return result;
    }
    qsizetype errorEnd = -1;
    // Keeps the end of the last ERROR: marker; everything after it is the message. "ERROR:Access
    // denied" followed by a line "0x5" is shown as "Access denied 0x5".
    for (QRegularExpressionMatchIterator it = kError.globalMatch(output); it.hasNext();)
        errorEnd = it.next().capturedEnd();
    if (errorEnd >= 0) {
        // One line for the snack: an exception's message may run over several.
        result.message =
            QStringLiteral("Erreur PowerShell installation pilote : ") % output.mid(errorEnd).simplified();
        return result;
    }
    result.message = QStringLiteral("Résultat d'installation inconnu.");
    return result;
}

QCoro::Task<DriverInstallResult> _installViaWindowsUpdate(QString id) {
    // The id is checked before PowerShell is started with elevated options, so a malformed one
    // costs the user no prompt.
    const std::optional<QString> script = _windowsUpdateInstallScript(id);
    if (!script) {
        co_return refused(QStringLiteral("Identifiant de mise à jour invalide : installation annulée."));
    }
    const PsResult run = co_await runPowerShell(*script, _elevatedOptions());
    // Only a PowerShell that did not start raises. Any other failed run becomes a result that is
    // not ok, with the run's error as its message, so callers must handle both.
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    if (!run.ok()) {
        DriverInstallResult failed =
            refused(QStringLiteral("Erreur PowerShell installation pilote : ") + run.error);
        co_return failed;
    }
    co_return _parseWindowsUpdateInstall(run.output);
}

}  // namespace vantrel::BoostService
