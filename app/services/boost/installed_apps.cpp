#include "app/services/boost/installed_apps.h"

#include "app/common/async_mutex.h"
#include "app/common/file_presence.h"
#include "app/common/json.h"
#include "app/platform/private_folder.h"
#include "app/platform/process_launcher.h"
#include "app/platform/user_folders.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/elevated_script.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace vantrel::BoostService {

namespace {

const char* const kInstalledAppsTag = "[InstalledApps]";

// Which entries count as programs: what Windows' own list of programs hides (system components,
// children of another product, updates) stays out. Every entry keeps the eleven keys of the record.
const char* const kInventoryScript = R"PS($patterns = @(
  'HKLM:\Software\Microsoft\Windows\CurrentVersion\Uninstall\*',
  'HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\*',
  'HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\*'
)
$unread = @()
# A listing that is not there holds nothing; one Windows would not give makes the whole list a partial
# one, which is no list.
function Get-Listed([string]$Path) {
  try { return @(Get-ChildItem -LiteralPath $Path -ErrorAction Stop) }
  catch {
    if ([string]$_.CategoryInfo.Category -ne 'ObjectNotFound') { $script:unread += ($Path + ' : ' + [string]$_.Exception.Message) }
    return @()
  }
}
$usersDrive = $true
if (-not (Test-Path -LiteralPath 'HKU:\')) {
  try { $null = New-PSDrive -Name HKU -PSProvider Registry -Root HKEY_USERS -ErrorAction Stop }
  catch { $unread += ('HKEY_USERS : ' + [string]$_.Exception.Message); $usersDrive = $false }
}
if ($usersDrive) {
  foreach ($hive in (Get-Listed 'HKU:\')) {
    if ($hive.PSChildName -match '^\S+-\d+$' -and $hive.PSChildName -notmatch '_Classes$') {
      $patterns += ('HKU:\' + $hive.PSChildName + '\Software\Microsoft\Windows\CurrentVersion\Uninstall\*')
    }
  }
}
foreach ($game in (Get-Listed 'HKLM:\SOFTWARE\GOG.com\Games')) { $patterns += ($game.PSPath + '\*') }
$registryApps = foreach ($pattern in $patterns) {
  try {
  Get-ItemProperty -Path $pattern -ErrorAction Stop | ForEach-Object {
    $name = [string]$_.DisplayName
    if ([string]::IsNullOrWhiteSpace($name)) { return }
    if ($null -ne $_.SystemComponent -and $_.SystemComponent -eq 1) { return }
    if (-not [string]::IsNullOrWhiteSpace([string]$_.ParentKeyName)) { return }
    if (@('Hotfix', 'Security Update', 'Update Rollup') -contains [string]$_.ReleaseType) { return }
    $uninstall = [string]$_.QuietUninstallString
    if ([string]::IsNullOrWhiteSpace($uninstall)) { $uninstall = [string]$_.UninstallString }
    $date = $null
    $rawDate = [string]$_.InstallDate
    if ($rawDate -match '^\d{8}$') {
      try { $date = [DateTime]::ParseExact($rawDate, 'yyyyMMdd', [Globalization.CultureInfo]::InvariantCulture).ToString('o') } catch { $date = $null }
    }
    $size = [int64]0
    if ($null -ne $_.EstimatedSize) {
      try { $size = ([int64]$_.EstimatedSize) * 1024 } catch { $size = [int64]0 }
    }
    $location = ([string]$_.InstallLocation).Trim()
    if ($location.Length -ge 2 -and $location.StartsWith('"') -and $location.EndsWith('"')) { $location = $location.Substring(1, $location.Length - 2) }
    $icon = [string]$_.DisplayIcon
    $drive = ''
    if ($location -match '^[A-Za-z]:') { $drive = $location.Substring(0, 2).ToUpper() }
    elseif ($icon -match '^[A-Za-z]:') { $drive = $icon.Substring(0, 2).ToUpper() }
    [pscustomobject][ordered]@{
      id = ([string]$_.PSChildName + '|' + [string]$_.PSPath)
      name = $name.Trim()
      version = [string]$_.DisplayVersion
      publisher = [string]$_.Publisher
      installDate = $date
      installLocation = $location
      uninstallCommand = ([string]$uninstall).Trim()
      estimatedSizeBytes = $size
      drive = $drive
      registryPath = [string]$_.PSPath
      displayIcon = $icon
    }
  }
  } catch {
    # A key that is not there holds no program; any other error is a key Windows would not let us read.
    if ([string]$_.CategoryInfo.Category -ne 'ObjectNotFound') { $unread += ($pattern + ' : ' + [string]$_.Exception.Message) }
  }
}
$packages = @()
try { $packages = @(Get-AppxPackage -AllUsers -ErrorAction Stop) } catch {
  # Every user's packages need an administrator: the user's own are what this user may read.
  try { $packages = @(Get-AppxPackage -ErrorAction Stop) } catch { $unread += [string]$_.Exception.Message }
}
$storeApps = @()
try {
  $storeApps = $packages | Where-Object {
    -not $_.IsFramework -and -not $_.IsResourcePackage -and [string]$_.SignatureKind -eq 'Store' -and -not [string]::IsNullOrWhiteSpace([string]$_.PackageFamilyName) -and [string]$_.Name -notmatch '^Microsoft\.(NET|VCLibs|UI\.Xaml|WindowsCalculator|Windows\.(Photos|Maps|Alarms)|DesktopAppInstaller)'
  } | ForEach-Object {
    $display = $null
    try {
      [xml]$manifest = Get-Content -LiteralPath (Join-Path $_.InstallLocation 'AppxManifest.xml') -Raw -ErrorAction Stop
      $display = [string]$manifest.Package.Properties.DisplayName
    } catch { $display = $null }
    if ([string]::IsNullOrWhiteSpace($display) -or $display.StartsWith('ms-resource:')) { $display = [string]$_.Name }
    if ([string]::IsNullOrWhiteSpace($display)) { return }
    $location = ([string]$_.InstallLocation).Trim()
    $drive = ''
    if ($location -match '^[A-Za-z]:') { $drive = $location.Substring(0, 2).ToUpper() }
    [pscustomobject][ordered]@{
      id = ('appx|' + [string]$_.PackageFullName)
      name = $display.Trim()
      version = [string]$_.Version
      publisher = [string]$_.Publisher
      installDate = $null
      installLocation = $location
      uninstallCommand = ('appx:' + [string]$_.PackageFullName)
      estimatedSizeBytes = [int64]0
      drive = $drive
      registryPath = ''
      displayIcon = ''
    }
  }
} catch { $unread += [string]$_.Exception.Message }
if ($unread.Count -gt 0) { throw ('Windows a refusé une partie de la lecture : ' + ($unread -join ' ; ')) }
$all = @(@(@($registryApps) + @($storeApps)) | Where-Object { $null -ne $_ } | Sort-Object -Property @{ Expression = { ([string]$_.name).ToLower() } }, version, publisher -Unique)
ConvertTo-Json -InputObject $all -Depth 3 -Compress
)PS";

// The auxiliary type takes one large icon and hands back a managed copy, so the handle never outlives
// the call.
const char* const kIconHelperType =
    "Add-Type -ErrorAction Stop -ReferencedAssemblies System.Drawing -TypeDefinition 'using System; using "
    "System.Drawing; "
    "using System.Runtime.InteropServices; public static class VantrelIconExtractor { "
    "[DllImport(\"shell32.dll\", CharSet = CharSet.Unicode)] static extern uint ExtractIconEx(string file, "
    "int index, IntPtr[] large, IntPtr[] small, uint count); [DllImport(\"user32.dll\")] static extern bool "
    "DestroyIcon(IntPtr handle); public static Icon Get(string file, int index) { IntPtr[] large = new "
    "IntPtr[1]; uint got = ExtractIconEx(file, index, large, null, 1); if (got == 0 || large[0] == "
    "IntPtr.Zero) { return null; } try { return (Icon)Icon.FromHandle(large[0]).Clone(); } finally { "
    "DestroyIcon(large[0]); } } }'";

const char* const kIconLoop =
    R"PS($entries = Get-Content -LiteralPath $inPath -Raw -Encoding UTF8 | ConvertFrom-Json
if (-not (Test-Path -LiteralPath $iconDir)) { New-Item -ItemType Directory -Path $iconDir -Force | Out-Null }
$md5 = [System.Security.Cryptography.MD5]::Create()
$result = @{}
foreach ($entry in @($entries)) {
  try {
    $id = [string]$entry.id
    $hash = -join ($md5.ComputeHash([System.Text.Encoding]::UTF8.GetBytes($id)) | ForEach-Object { $_.ToString('X2') })
    $png = Join-Path $iconDir ($hash + '.png')
    if (Test-Path -LiteralPath $png) { $result[$id] = $png; continue }
    $path = [Environment]::ExpandEnvironmentVariables([string]$entry.path)
    if ([string]::IsNullOrWhiteSpace($path) -or -not (Test-Path -LiteralPath $path -PathType Leaf)) { continue }
    $ext = [System.IO.Path]::GetExtension($path).ToLowerInvariant()
    $bitmap = $null
    if ($ext -eq '.ico') {
      $icon = New-Object System.Drawing.Icon($path)
      $bitmap = $icon.ToBitmap()
      $icon.Dispose()
    } elseif (@('.png', '.jpg', '.jpeg', '.bmp', '.gif') -contains $ext) {
      $image = [System.Drawing.Image]::FromFile($path)
      $bitmap = New-Object System.Drawing.Bitmap($image)
      $image.Dispose()
    } else {
      $icon = [VantrelIconExtractor]::Get($path, [int]$entry.iconIndex)
      if ($icon) {
        $bitmap = $icon.ToBitmap()
        $icon.Dispose()
      }
    }
    if ($bitmap) {
      $bitmap.Save($png, [System.Drawing.Imaging.ImageFormat]::Png)
      $bitmap.Dispose()
      $result[$id] = $png
    }
  } catch { }
}
Set-Content -LiteralPath $outPath -Value ($result | ConvertTo-Json -Compress) -Encoding UTF8)PS";

// One run at a time for the whole process: two runs would write the same PNGs at once, and the
// uninstall tab and the picker may ask together. It holds nothing between runs.
AsyncMutex& iconRunLock() {
    static AsyncMutex lock;
    return lock;
}

// The per-run folder: made fresh in the temporary folder with the rights of an elevated file (the
// application may hold administrator rights, and the PowerShell child inherits them), removed with
// everything in it when the run ends.
class IconRunFolder {
public:
    IconRunFolder() {
        const QString temp = UserFolders::temp();
        if (temp.isEmpty() || !QFileInfo(temp).isDir()) throw std::runtime_error("no temporary folder");
        std::string why;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QString path =
                QDir(temp).filePath(QStringLiteral("vantrel_icons_") +
                                    QString::number(QRandomGenerator::system()->generate64(), 36));
            // UTF-8 on both sides (Qt's file names on Unix; the Win32 layer widens from UTF-8).
            if (platform::createElevatedPrivateFolder(path.toUtf8().toStdString(), &why)) {
                _path = path;
                return;
            }
        }
        throw std::runtime_error("cannot make the icon run folder: " + why);
    }
    IconRunFolder(const IconRunFolder&) = delete;
    IconRunFolder& operator=(const IconRunFolder&) = delete;
    ~IconRunFolder() { QDir(_path).removeRecursively(); }

    QString filePath(const QString& name) const {
        return QDir::toNativeSeparators(QDir(_path).filePath(name));
    }
    QString path() const { return QDir::toNativeSeparators(_path); }

private:
    QString _path;
};

// The cache folder, made when missing; empty when what is there is not a real folder.
QString usableIconCache() {
    const QString path = QDir(UserFolders::temp()).filePath(kIconCacheFolderName);
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) QDir().mkdir(path);
    info.refresh();
    if (!info.isDir() || isFileSystemLink(info)) return {};
    return QDir::toNativeSeparators(path);
}

// The real folder a path names now, links resolved; empty when there is none.
QString resolvedFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// Copies one PNG the extraction made in its run folder into the cache, under `fileName`. The cache
// lies in the user's temporary folder, which every program of the user can change: it must still be a
// real folder (no link put in its place), the file is created only where none is (a link left at that
// name is not written through), and a file that landed anywhere but in the cache is taken back. The
// cached PNG's path, or empty when it was not copied.
QString copyIntoCache(const QString& png, const QString& cache, const QString& cacheResolved,
                      const QString& fileName) {
    const QFileInfo sourceInfo(png);
    if (!sourceInfo.isFile() || isFileSystemLink(sourceInfo)) return {};
    QFile source(png);
    if (!source.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = source.readAll();
    const QFileInfo cacheInfo(cache);
    if (!cacheInfo.isDir() || isFileSystemLink(cacheInfo) || resolvedFolder(cache) != cacheResolved)
        return {};
    QString target = QDir::toNativeSeparators(QDir(cache).filePath(fileName));
    const QFileInfo targetInfo(target);
    if (isFileSystemLink(targetInfo)) return {};
    if (targetInfo.isFile()) return target;  // made meanwhile by another run
    QFile out(target);
    if (!out.open(QIODevice::NewOnly)) return {};
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        out.remove();
        return {};
    }
    out.close();
    const QFileInfo written(target);
    if (written.canonicalPath() != cacheResolved || isFileSystemLink(written)) {
        // The cache was swapped for a link while the file was made: the file is not left where it went.
        QFile::remove(written.canonicalFilePath());
        return {};
    }
    return target;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
    }
}

QCoro::Task<QHash<QString, QString>> extractIconsNow(QList<InstalledAppInfo> apps) {
    const QString cache = usableIconCache();
    const QString cacheResolved = cache.isEmpty() ? QString() : resolvedFolder(cache);
    if (cache.isEmpty() || cacheResolved.isEmpty()) {
        qDebug().noquote() << kInstalledAppsTag << "icon cache is not a plain folder; no icons";
        co_return {};
    }

    // Programs seen before are answered from the cache here already: when every one of them is, no
    // PowerShell starts at all.
    QHash<QString, QString> cached;
    Json input = Json::array();
    for (const InstalledAppInfo& app : std::as_const(apps)) {
        const QString png = QDir::toNativeSeparators(QDir(cache).filePath(_iconFileName(app.id)));
        const QFileInfo pngInfo(png);
        if (pngInfo.isFile() && !isFileSystemLink(pngInfo)) {
            cached.insert(app.id, png);
            continue;
        }
        const IconSource source = _iconSourceOf(app.displayIcon);
        Json entry = Json::object();
        entry["id"] = toStd(app.id);
        entry["path"] = toStd(source.path);
        entry["iconIndex"] = source.iconIndex;
        input.push_back(std::move(entry));
    }
    if (input.empty()) co_return cached;

    // The PowerShell child has the application's rights, administrator ones included: it writes only
    // into the run folder, which no program of the user may change, and never into the cache.
    const IconRunFolder folder;
    const QString inPath = folder.filePath(kIconInputName);
    const QString outPath = folder.filePath(kIconOutputName);
    writeFile(inPath, dumpJson(input));
    const PsResult run = co_await runPowerShell(_iconExtractionScript(inPath, folder.path(), outPath));
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);

    QHash<QString, QString> made;
    QFile out(outPath);
    if (out.exists() && out.open(QIODevice::ReadOnly)) made = _parseIconOutput(out.readAll());
    QHash<QString, QString> icons = cached;
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        // Only the PNG the script was to make for that program, in the run folder, is taken.
        const QString fileName = _iconFileName(it.key());
        if (QDir::toNativeSeparators(it.value()) != folder.filePath(fileName)) continue;
        const QString copied = copyIntoCache(it.value(), cache, cacheResolved, fileName);
        if (!copied.isEmpty()) icons.insert(it.key(), copied);
    }
    co_return icons;
}

}  // namespace

const QString kInstalledAppsScript = QString::fromUtf8(kInventoryScript);

QCoro::Task<QList<InstalledAppInfo>> getInstalledApps() {
    if (!platform::windowsFacilitiesAvailable()) throw ReadingUnavailable(_windowsOnlyFailure());
    const QString output = co_await _readPs(kInstalledAppsScript);
    co_return _readInstalledApps(output);
}

QList<InstalledAppInfo> _readInstalledApps(const QString& output) {
    // The script always prints a JSON array, if an empty one: anything else is no reading.
    const std::optional<Json> decoded = parseJson(output.trimmed());
    if (!decoded || !(decoded->is_array() || decoded->is_object())) {
        qDebug().noquote() << kInstalledAppsTag << "unreadable inventory:" << output.left(200);
        throw ReadingUnavailable(QStringLiteral("la réponse de Windows est illisible"));
    }
    return _parseInstalledApps(output);
}

QList<InstalledAppInfo> _parseInstalledApps(const QString& output) {
    const QString text = output.trimmed();
    if (text.isEmpty() || text == QLatin1String("null")) return {};
    const std::optional<Json> decoded = parseJson(text);
    if (!decoded) return {};
    QList<InstalledAppInfo> apps;
    const auto take = [&apps](const Json& object) {
        InstalledAppInfo app = InstalledAppInfo::fromJson(object);
        if (!app.name.trimmed().isEmpty()) apps.append(std::move(app));
    };
    if (decoded->is_object()) {
        take(*decoded);
    } else if (decoded->is_array()) {
        for (const Json& item : *decoded) {
            if (item.is_object()) take(item);
        }
    }
    return apps;
}

QCoro::Task<QHash<QString, QString>> extractInstalledAppIcons(QList<InstalledAppInfo> apps) {
    if (!platform::windowsFacilitiesAvailable()) co_return {};
    QList<InstalledAppInfo> withIcon;
    for (const InstalledAppInfo& app : std::as_const(apps)) {
        if (!app.displayIcon.trimmed().isEmpty()) withIcon.append(app);
    }
    if (withIcon.isEmpty()) co_return {};
    std::function<QCoro::Task<QHash<QString, QString>>()> run = [withIcon]() {
        return extractIconsNow(withIcon);
    };
    co_return co_await iconRunLock().run(std::move(run));
}

IconSource _iconSourceOf(const QString& displayIcon) {
    static const QRegularExpression kIndex(QStringLiteral(",\\s*(-?\\d+)$"));
    static const QRegularExpression kIndexSuffix(QStringLiteral(",\\s*-?\\d+$"));
    static const QRegularExpression kLeadingAt(QStringLiteral("^\\s*@"));
    IconSource source;
    QString path = QString(displayIcon).remove(QLatin1Char('"')).trimmed();
    const QRegularExpressionMatch match = kIndex.match(path);
    if (match.hasMatch()) {
        bool ok = false;
        const int index = match.captured(1).toInt(&ok);
        source.iconIndex = ok && index > 0 ? index : 0;
    }
    path.remove(kIndexSuffix);
    path.remove(kLeadingAt);
    // "file.dll ,3" leaves a blank before the comma, which no file name on Windows ends with.
    source.path = path.trimmed();
    return source;
}

QString _iconExtractionScript(const QString& inputPath, const QString& pngFolder, const QString& outputPath) {
    const QStringList lines{
        // Without the picture types no icon can be made: the run ends there, and no program gets one.
        QStringLiteral("Add-Type -AssemblyName System.Drawing -ErrorAction Stop"),
        QStringLiteral("$ErrorActionPreference = 'SilentlyContinue'"),
        QStringLiteral("$ProgressPreference = 'SilentlyContinue'"),
        QString::fromUtf8(kIconHelperType),
        QStringLiteral("$inPath = ") + _psQuoted(inputPath),
        QStringLiteral("$iconDir = ") + _psQuoted(pngFolder),
        QStringLiteral("$outPath = ") + _psQuoted(outputPath),
        QString::fromUtf8(kIconLoop),
    };
    return lines.join(QLatin1Char('\n'));
}

QHash<QString, QString> _parseIconOutput(const QByteArray& bytes) {
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    const QString text = QString::fromUtf8(body).trimmed();
    if (text.isEmpty() || text == QLatin1String("null")) return {};
    const std::optional<Json> decoded = parseJson(text);
    if (!decoded || !decoded->is_object()) return {};
    QHash<QString, QString> icons;
    for (auto it = decoded->begin(); it != decoded->end(); ++it) {
        if (!it.value().is_string()) return {};
        icons.insert(toQ(it.key()), toQ(it.value().get<std::string>()));
    }
    return icons;
}

QString _iconFileName(const QString& id) {
    return QString::fromLatin1(
               QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Md5).toHex().toUpper()) +
           QStringLiteral(".png");
}

}  // namespace vantrel::BoostService
