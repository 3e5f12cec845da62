#include "app/services/boost/app_updates.h"

#include "app/common/async.h"
#include "app/common/json.h"
#include "app/platform/user_folders.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/installed_apps.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace vantrel::BoostService {

namespace {

constexpr const char* kTag = "[BoostUpdates]";
const QString kMissingMarker = QStringLiteral("__WINGET_MISSING__");

// What a console shows of one raw line: winget redraws its spinner and progress bar in place with
// carriage returns and backspaces, which stay inside the line PowerShell hands over.
QString shownText(QStringView raw) {
    QString shown;
    shown.reserve(raw.size());
    qsizetype cursor = 0;
    for (const QChar c : raw) {
        if (c == QLatin1Char('\r')) {
            cursor = 0;
        } else if (c == QLatin1Char('\b')) {
            if (cursor > 0) --cursor;
        } else {
            if (cursor < shown.size()) {
                shown[cursor] = c;
            } else {
                shown.append(c);
            }
            ++cursor;
        }
    }
    return shown;
}

bool isTableHeader(const QString& line) {
    static const QRegularExpression kId(
        QStringLiteral("\\bId\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression kVersion(
        QStringLiteral("\\bVersion\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression kAvailable(
        QStringLiteral("\\bAvailable\\b|Disponible"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return kId.match(line).hasMatch() && kVersion.match(line).hasMatch() && kAvailable.match(line).hasMatch();
}

// Lines of winget's listing that are not packages: the summary, the "nothing found" texts and the note
// on packages whose version is unknown, in English and French.
bool isFooter(const QString& line) {
    static const QRegularExpression kSummary(
        QStringLiteral("upgrades? available|mises.*jour|Aucun|No installed package"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression kUnknownNote(
        QStringLiteral(
            "--include-unknown|package\\(s\\)|cannot be determined|peuvent pas.*(d.terminer|termin.s)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return kSummary.match(line).hasMatch() || kUnknownNote.match(line).hasMatch();
}

// winget's own texts for a listing with nothing in it, in English and French.
bool offersNothing(const QString& line) {
    static const QRegularExpression kNothing(
        QStringLiteral("No installed package found|No (available|applicable) upgrade|No newer package|"
                       "Aucun package install|Aucune mise (à|a) (niveau|jour) disponible|"
                       "Aucune version plus r.cente|Aucun package ne correspond"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return kNothing.match(line).hasMatch();
}

// winget's exit codes that say there is nothing to list (APPINSTALLER_CLI_ERROR_NO_APPLICATIONS_FOUND,
// APPINSTALLER_CLI_ERROR_UPDATE_NOT_APPLICABLE), as PowerShell reads them: signed 32-bit.
constexpr qint64 kWingetNoPackagesFound = -1978335212;
constexpr qint64 kWingetUpdateNotApplicable = -1978335189;

qsizetype columnStart(const QString& header, std::initializer_list<QLatin1String> names) {
    for (const QLatin1String name : names) {
        const qsizetype at = header.indexOf(name, 0, Qt::CaseInsensitive);
        if (at >= 0) return at;
    }
    return -1;
}

// Where each column of one table starts, in UTF-16 code units as PowerShell's string indices count.
struct Columns {
    qsizetype id = -1;
    qsizetype version = -1;
    qsizetype available = -1;
    qsizetype source = -1;

    bool usable() const { return id >= 1 && version >= 0 && available >= 0; }
};

Columns columnsOf(const QString& header) {
    Columns c;
    c.id = columnStart(header, {QLatin1String("Id"), QLatin1String("ID")});
    c.version = columnStart(header, {QLatin1String("Version")});
    c.available = columnStart(header, {QLatin1String("Available"), QLatin1String("Disponible")});
    c.source = columnStart(header, {QLatin1String("Source")});
    return c;
}

// The trimmed cell from `from` up to `to` (or the end of the line when `to` is none); empty when the
// line ends before the cell, or when a layout has its columns out of order.
QString cell(const QString& line, qsizetype from, std::optional<qsizetype> to) {
    if (line.size() <= from) return {};
    const qsizetype end = to ? std::min(*to, line.size()) : line.size();
    if (end <= from) return {};
    return QStringView(line).mid(from, end - from).trimmed().toString();
}

QString jsonText(const Json& value) {
    if (value.is_string()) return toQ(value.get<std::string>());
    if (value.is_null()) return {};
    return toQ(value.dump());
}

}  // namespace

// Only the lines leave PowerShell: the table is cut apart by _parseWingetUpgradeTable. The last line
// is winget's exit code, so a listing that failed is never read as an empty one; what winget writes to
// its error stream stays out of the table (the run's error action drops it) and its exit code decides.
const QString kWingetListScript = QStringLiteral(
    "$winget = Get-Command winget.exe -ErrorAction SilentlyContinue\n"
    "if (-not $winget) { '__WINGET_MISSING__'; return }\n"
    "$exe = $winget.Source\n"
    "& $exe upgrade --accept-source-agreements --disable-interactivity | ForEach-Object { [string]$_ } "
    "| Where-Object { -not [string]::IsNullOrWhiteSpace($_) }\n"
    "'__WINGET_EXIT__:' + $LASTEXITCODE\n");

QList<AppUpdateInfo> _readWingetListing(const QString& output) {
    static const QString kExitMarker = QStringLiteral("__WINGET_EXIT__:");
    QStringList body;
    std::optional<qint64> exitCode;
    for (const QStringView raw : QStringView(output).split(QLatin1Char('\n'))) {
        const QStringView line = raw.trimmed();
        if (line == kMissingMarker) throw WingetListingError("winget n'est pas installé");
        if (line.startsWith(kExitMarker)) {
            bool ok = false;
            const qint64 code = line.mid(kExitMarker.size()).toLongLong(&ok);
            if (ok) exitCode = code;
            continue;
        }
        body << raw.toString();
    }
    if (!exitCode) throw WingetListingError("la liste de winget s'est arrêtée avant sa fin");
    const QString text = body.join(QLatin1Char('\n'));
    bool table = false;
    bool saysNothing = false;
    for (const QString& line : std::as_const(body)) {
        const QString shown = shownText(line);
        table = table || isTableHeader(shown);
        saysNothing = saysNothing || offersNothing(shown);
    }
    const bool nothingCode = *exitCode == kWingetNoPackagesFound || *exitCode == kWingetUpdateNotApplicable;
    if (*exitCode != 0 && !(nothingCode && !table)) {
        throw WingetListingError("winget s'est terminé avec le code " + std::to_string(*exitCode));
    }
    if (table) return _parseWingetUpgradeTable(text);
    if (nothingCode || saysNothing) return {};
    throw WingetListingError("la réponse de winget n'a pas pu être lue");
}

QList<AppUpdateInfo> _parseWingetUpgradeTable(const QString& output) {
    QList<AppUpdateInfo> updates;
    const QString text = output.trimmed();
    if (text.isEmpty() || text == kMissingMarker) return updates;

    std::optional<Columns> columns;
    for (const QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        const QString line = shownText(raw);
        if (line.trimmed().isEmpty()) continue;
        // winget prints a second table, with its own widths, for packages that need explicit targeting:
        // each header sets the columns of the lines below it and is never a package itself.
        if (isTableHeader(line)) {
            const Columns found = columnsOf(line);
            if (!found.usable()) break;
            columns = found;
            continue;
        }
        if (!columns) continue;
        const Columns& c = *columns;
        if (line.trimmed().startsWith(QLatin1Char('-'))) continue;
        if (isFooter(line)) continue;
        if (line.size() < c.available) continue;

        AppUpdateInfo update;
        update.name = cell(line, 0, c.id);
        update.id = cell(line, c.id, c.version);
        update.currentVersion = cell(line, c.version, c.available);
        update.availableVersion =
            cell(line, c.available, c.source > c.available ? std::optional(c.source) : std::nullopt);
        if (update.name.isEmpty() || update.id.isEmpty() || update.availableVersion.isEmpty()) continue;
        updates.append(std::move(update));
    }
    return updates;
}

bool _isWingetPackageId(const QString& id) {
    // anchoredPattern: a plain ^…$ would also accept the id followed by one line feed. winget's own
    // manifests cap an identifier at 128 characters.
    static const QRegularExpression kPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._+\\-]{1,128}")));
    return kPattern.match(id).hasMatch();
}

QString _wingetUpgradeArguments(const QString& packageId) {
    // Windows' command-line rules: backslashes are literal unless a double quote follows them, so those
    // (and the ones before the closing quote) are doubled, and each inner quote gets one more.
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : packageId) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        } else {
            quoted += QString(backslashes, QLatin1Char('\\'));
        }
        quoted += c;
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return QStringLiteral("upgrade --id ") + quoted +
           QStringLiteral(
               " --exact --accept-package-agreements --accept-source-agreements --disable-interactivity "
               "--silent");
}

QString _wingetInstallScript(const QString& argumentLine) {
    // winget starts as a process of its own rather than through the call operator: installer windows
    // stay apart from this console. Its own output still reaches ours, so the verdict is the last line.
    return QStringLiteral(
               "$ErrorActionPreference = 'Continue'\n"
               "$cmd = Get-Command winget.exe -ErrorAction SilentlyContinue\n"
               "if ($cmd) { $exe = $cmd.Source } else { $exe = "
               "\"$env:LOCALAPPDATA\\Microsoft\\WindowsApps\\winget.exe\" }\n"
               "if (-not (Test-Path -LiteralPath $exe)) { 'MISSING'; return }\n"
               "try {\n"
               "  $psi = New-Object System.Diagnostics.ProcessStartInfo\n"
               "  $psi.FileName = $exe\n"
               "  $psi.Arguments = ") +
           _psQuoted(argumentLine) +
           QStringLiteral(
               "\n"
               "  $psi.WindowStyle = [System.Diagnostics.ProcessWindowStyle]::Hidden\n"
               "  $psi.CreateNoWindow = $true\n"
               "  $psi.UseShellExecute = $false\n"
               "  $proc = [System.Diagnostics.Process]::Start($psi)\n"
               "  if (-not $proc.WaitForExit(600000)) { 'FAIL:timeout'; return }\n"
               "  $code = $proc.ExitCode\n"
               "  if ($code -eq 0 -or $code -eq -1978335189) { 'OK' } else { 'FAIL:' + $code }\n"
               "} catch {\n"
               "  'FAIL:' + $_.Exception.Message\n"
               "}\n");
}

QByteArray _updateIconInput(const QList<AppUpdateInfo>& updates) {
    Json items = Json::array();
    for (const AppUpdateInfo& update : updates) {
        Json item = Json::object();
        item["id"] = toStd(update.id);
        item["name"] = toStd(update.name);
        items.push_back(std::move(item));
    }
    return dumpJson(items);
}

QString _updateIconLookupScript(const QString& inputPath) {
    // foreach over the decoded array: Windows PowerShell hands a whole JSON array down a pipeline as
    // one item. Hashtables compare keys without case, as -contains compares the names.
    return QStringLiteral("$items = Get-Content -LiteralPath ") + _psQuoted(inputPath) +
           QStringLiteral(
               " -Raw -Encoding UTF8 | ConvertFrom-Json\n"
               "$names = @(foreach ($item in $items) { [string]$item.name })\n"
               "$icons = @{}\n"
               "$keys = @('HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*', "
               "'HKLM:\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*', "
               "'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*')\n"
               "foreach ($key in $keys) {\n"
               "  foreach ($entry in @(Get-ItemProperty -Path $key -ErrorAction SilentlyContinue)) {\n"
               "    $displayName = [string]$entry.DisplayName\n"
               "    $displayIcon = [string]$entry.DisplayIcon\n"
               "    if (-not $displayName -or [string]::IsNullOrWhiteSpace($displayIcon)) { continue }\n"
               "    if (($names -contains $displayName) -and -not $icons.ContainsKey($displayName)) {\n"
               "      $icons[$displayName] = $displayIcon\n"
               "    }\n"
               "  }\n"
               "}\n"
               "$result = [ordered]@{}\n"
               "foreach ($item in $items) {\n"
               "  $name = [string]$item.name\n"
               "  if ($name -and $icons.ContainsKey($name)) { $result[[string]$item.id] = $icons[$name] }\n"
               "}\n"
               "$result | ConvertTo-Json -Compress\n");
}

QHash<QString, QString> _parseUpdateIconMap(const QString& output) {
    QHash<QString, QString> icons;
    const QString text = output.trimmed();
    if (text.isEmpty() || text == QLatin1String("null")) return icons;
    const std::optional<Json> decoded = parseJson(text);
    if (!decoded || !decoded->is_object()) return icons;
    for (auto it = decoded->begin(); it != decoded->end(); ++it)
        icons.insert(toQ(it.key()), jsonText(it.value()));
    return icons;
}

QList<InstalledAppInfo> _updateIconRecords(const QList<AppUpdateInfo>& updates,
                                           const QHash<QString, QString>& displayIcons) {
    QList<InstalledAppInfo> records;
    for (const AppUpdateInfo& update : updates) {
        const auto found = displayIcons.constFind(update.id);
        if (found == displayIcons.constEnd()) continue;
        InstalledAppInfo record;
        record.id = update.id;
        record.name = update.name;
        record.displayIcon = *found;
        records.append(std::move(record));
    }
    return records;
}

QCoro::Task<QHash<QString, QString>> getUpdateIcons(QList<AppUpdateInfo> updates) {
    if (updates.isEmpty() || !platform::windowsFacilitiesAvailable()) co_return QHash<QString, QString>();

    const QString inputPath =
        QDir::toNativeSeparators(QDir(UserFolders::temp()).filePath(kUpdateIconInputName));
    QFile input(inputPath);
    if (!input.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        input.write(_updateIconInput(updates)) < 0 || !input.flush()) {
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(inputPath, input.errorString()).toStdString());
    }
    input.close();

    const QString script = _updateIconLookupScript(inputPath);
    // A lookup that failed finds no icon: the list then shows its placeholders.
    const std::optional<QString> output = co_await _runPsReading(script);
    if (!output) co_return QHash<QString, QString>();
    const QHash<QString, QString> displayIcons = _parseUpdateIconMap(*output);
    if (displayIcons.isEmpty()) co_return QHash<QString, QString>();
    co_return co_await extractInstalledAppIcons(_updateIconRecords(updates, displayIcons));
}

QCoro::Task<bool> isWingetAvailable() {
    // Elsewhere there is no winget to look for, and no PowerShell to ask.
    if (!platform::windowsFacilitiesAvailable()) co_return false;
    // A run that failed says nothing about winget: it raises, and is never "not installed".
    const QString out = co_await _runPsChecked(QStringLiteral(
        "$cmd = Get-Command winget.exe -ErrorAction SilentlyContinue; if ($cmd) { 'YES' } else { 'NO' }"));
    const QString answer = out.trimmed();
    if (answer == QLatin1String("YES")) co_return true;
    if (answer == QLatin1String("NO")) co_return false;
    throw WingetListingError("la recherche de winget n'a rien répondu");
}

QCoro::Task<QList<AppUpdateInfo>> getWingetUpdates() {
    co_return co_await getWingetUpdates(kWingetListLimit);
}

QCoro::Task<QList<AppUpdateInfo>> getWingetUpdates(std::chrono::milliseconds limit) {
    if (!platform::windowsFacilitiesAvailable()) co_return QList<AppUpdateInfo>();
    auto listing = _runPsChecked(kWingetListScript);
    const std::optional<QString> out = co_await waitAtMost(std::move(listing), limit, kTag);
    if (!out) throw WingetTimeoutError("winget n'a pas répondu à temps");
    co_return _readWingetListing(*out);
}

QCoro::Task<bool> installWingetUpdate(QString packageId) {
    co_return co_await installWingetUpdate(std::move(packageId), kWingetInstallLimit);
}

QCoro::Task<bool> installWingetUpdate(QString packageId, std::chrono::milliseconds limit) {
    // The id comes from winget's listing, which is outside text: anything but a plain id stops here.
    if (!_isWingetPackageId(packageId)) {
        qDebug().noquote() << kTag << "not a winget package id, not installed:" << packageId;
        co_return false;
    }
    if (!platform::windowsFacilitiesAvailable()) co_return false;
    // A run that ended in an error installed nothing it can vouch for, whatever it printed first.
    auto installing = _runPsReading(_wingetInstallScript(_wingetUpgradeArguments(packageId)));
    const std::optional<std::optional<QString>> out = co_await waitAtMost(std::move(installing), limit, kTag);
    if (!out) throw WingetTimeoutError("la mise à jour de winget ne s'est pas terminée à temps");
    co_return *out&& _lastLineIsOk(**out);
}

}  // namespace vantrel::BoostService
