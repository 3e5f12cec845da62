/*
 * Turns the file behind a library entry into a PNG in the icon cache. extractIconToCache checks
 * the input, creates the cache folder, picks an unused name and takes one of two routes: a
 * generated PowerShell script run through BoostService where Windows facilities are available,
 * else platform::writeFileIconPng. The script follows shortcuts and Steam links to a better icon
 * source, falls back to the entry itself and saves the image at the path chosen here. The class
 * has no fields: what lasts between calls is the folder and its files.
 */
#include "app/services/icon_service.h"

#include "app/platform/file_icons.h"
#include "app/platform/process_launcher.h"
#include "app/platform/user_folders.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/runner.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace vantrel {

namespace {

// Every step that can fail is guarded: a failed step leaves the candidate as it was, and only the final
// save decides the exit code.
const char* const kScriptBody = R"PS(
$candidate = $entryPath

function Resolve-ExistingPath([string]$text) {
    try {
        if ([string]::IsNullOrWhiteSpace($text)) { return $null }
        $clean = [Environment]::ExpandEnvironmentVariables($text.Trim().Trim('"'))
        if ($clean -and (Test-Path -LiteralPath $clean)) { return $clean }
    } catch {}
    return $null
}

function Resolve-AgainstBases([string]$text, [string[]]$bases) {
    try {
        if ([string]::IsNullOrWhiteSpace($text)) { return $null }
        $clean = [Environment]::ExpandEnvironmentVariables($text.Trim().Trim('"'))
        if (-not $clean) { return $null }
        if (Test-Path -LiteralPath $clean) { return [IO.Path]::GetFullPath($clean) }
        foreach ($base in $bases) {
            if ([string]::IsNullOrWhiteSpace($base)) { continue }
            try {
                $joined = Join-Path -Path $base -ChildPath $clean
                if (Test-Path -LiteralPath $joined) { return [IO.Path]::GetFullPath($joined) }
            } catch {}
        }
    } catch {}
    return $null
}

function Get-SteamAppId([string]$text) {
    if ([string]::IsNullOrWhiteSpace($text)) { return $null }
    $m = [regex]::Match($text, '(?:-applaunch\s+|steam://rungameid/)(\d{2,})', [Text.RegularExpressions.RegexOptions]::IgnoreCase)
    if ($m.Success) { return $m.Groups[1].Value }
    return $null
}

function Resolve-SteamIcon([string]$appId, [string]$steamDir) {
    $roots = @()
    if (-not [string]::IsNullOrWhiteSpace($steamDir)) { $roots += $steamDir }
    $pf86 = [Environment]::GetEnvironmentVariable('ProgramFiles(x86)')
    if (-not [string]::IsNullOrWhiteSpace($pf86)) { $roots += (Join-Path -Path $pf86 -ChildPath 'Steam') }
    $pf = [Environment]::GetEnvironmentVariable('ProgramFiles')
    if (-not [string]::IsNullOrWhiteSpace($pf)) { $roots += (Join-Path -Path $pf -ChildPath 'Steam') }
    foreach ($root in $roots) {
        foreach ($relative in @("steam\games\$appId.ico", "appcache\librarycache\$($appId)_icon.jpg", "appcache\librarycache\$($appId)_library_600x900.jpg")) {
            try {
                $p = Join-Path -Path $root -ChildPath $relative
                if (Test-Path -LiteralPath $p) { return [IO.Path]::GetFullPath($p) }
            } catch {}
        }
    }
    return $null
}

$extension = ''
try { $extension = [IO.Path]::GetExtension($entryPath).ToLowerInvariant() } catch {}
$entryFolder = $null
try { $entryFolder = Split-Path -Parent $entryPath } catch {}

if ($extension -eq '.lnk') {
    $iconLocation = ''
    $targetPath = ''
    $arguments = ''
    try {
        $shortcut = (New-Object -ComObject WScript.Shell).CreateShortcut($entryPath)
        $iconLocation = [string]$shortcut.IconLocation
        $targetPath = [string]$shortcut.TargetPath
        $arguments = [string]$shortcut.Arguments
    } catch {}

    $target = Resolve-ExistingPath $targetPath
    $targetFolder = $null
    if ($target) {
        $candidate = $target
        try { $targetFolder = Split-Path -Parent $target } catch {}
    }

    if (-not [string]::IsNullOrWhiteSpace($iconLocation)) {
        try {
            $iconFile = $iconLocation.Trim() -replace ',\s*-?\d+\s*$', ''
            $resolved = Resolve-AgainstBases $iconFile @($entryFolder, $targetFolder)
            if ($resolved -and [IO.Path]::GetExtension($resolved).ToLowerInvariant() -ne '.lnk') { $candidate = $resolved }
        } catch {}
    }

    try {
        $appId = Get-SteamAppId ($iconLocation + ' ' + $arguments)
        if ($appId) {
            $steamIcon = Resolve-SteamIcon $appId $targetFolder
            if ($steamIcon) { $candidate = $steamIcon }
        }
    } catch {}

    if ($candidate.ToLowerInvariant().EndsWith('.lnk')) {
        try {
            $shellFolder = (New-Object -ComObject Shell.Application).Namespace((Split-Path -Parent $candidate))
            $item = $shellFolder.ParseName((Split-Path -Leaf $candidate))
            $linked = Resolve-ExistingPath ([string]$item.GetLink.Path)
            if ($linked) { $candidate = $linked }
        } catch {}
    }
}
elseif ($extension -eq '.url') {
    $lines = @()
    try { $lines = @(Get-Content -LiteralPath $entryPath) } catch {}
    $iconLine = $lines | Where-Object { $_.StartsWith('IconFile=', [StringComparison]::OrdinalIgnoreCase) } | Select-Object -First 1
    if ($iconLine) {
        $resolved = Resolve-AgainstBases $iconLine.Substring(9) @($entryFolder)
        if ($resolved) { $candidate = $resolved }
    }
    $urlLine = $lines | Where-Object { $_.StartsWith('URL=', [StringComparison]::OrdinalIgnoreCase) } | Select-Object -First 1
    if ($urlLine) {
        try {
            $appId = Get-SteamAppId $urlLine.Substring(4)
            if ($appId) {
                $steamIcon = Resolve-SteamIcon $appId $null
                if ($steamIcon) { $candidate = $steamIcon }
            }
        } catch {}
    }
}

if (-not (Test-Path -LiteralPath $candidate)) { $candidate = $entryPath }

$candidateExtension = [IO.Path]::GetExtension($candidate).ToLowerInvariant()
if (@('.png', '.jpg', '.jpeg', '.bmp') -contains $candidateExtension) {
    $image = [System.Drawing.Image]::FromFile($candidate)
    try {
        $bitmap = New-Object System.Drawing.Bitmap($image)
        try { $bitmap.Save($outputPath, [System.Drawing.Imaging.ImageFormat]::Png) } finally { $bitmap.Dispose() }
    } finally { $image.Dispose() }
}
else {
    $icon = [System.Drawing.Icon]::ExtractAssociatedIcon($candidate)
    if ($icon) {
        $bitmap = $null
        try {
            $large = New-Object System.Drawing.Icon($icon, 256, 256)
            $bitmap = $large.ToBitmap()
        } catch {
            $bitmap = $icon.ToBitmap()
        }
        try { $bitmap.Save($outputPath, [System.Drawing.Imaging.ImageFormat]::Png) } finally { $bitmap.Dispose() }
    }
}
)PS";

}  // namespace

// Only builds the path. Creating the folder is left to extractIconToCache, which must do so before
// anything is written there.
QString IconService::_iconCacheFolder() {
    const QString support = UserFolders::appSupport();
    // An empty support path has to stay empty: QDir treats an empty string as the current
    // directory, so the cache would otherwise land wherever the process was started.
    return support.isEmpty() ? QString() : QDir(support).filePath(QStringLiteral("icons_cache"));
}

// The clock value comes in as an argument, so the result depends only on the arguments and on the
// files already in the folder. Nothing is created here.
QString IconService::_newIconPath(const QString& cacheFolder, const QString& entryPath, qint64 nowMs) {
    // completeBaseName drops only the last suffix: "My.Game.lnk" at 1000 ms becomes
    // "My.Game_1000.png".
    const QString base = QFileInfo(entryPath).completeBaseName();
    const QDir cache(cacheFolder);
    // Two entries with the same file name extracted within one millisecond must not share a PNG.
    for (qint64 ms = nowMs;; ++ms) {
        QString candidate =
            cache.filePath(base + QLatin1Char('_') + QString::number(ms) + QStringLiteral(".png"));
        // With "Game_1000.png" and "Game_1001.png" present, a call for 1000 returns
        // "Game_1002.png". The loop has no other end than a free name.
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

// Puts a short prologue before kScriptBody, which expects $entryPath and $outputPath to be set and
// System.Drawing to be loaded. For a .lnk the later finds win: the target, then the icon location,
// then a Steam picture. Picture files are saved again as PNG; for other files the associated icon
// is extracted, with a 256-pixel version tried first.
QString IconService::_iconExtractionScript(const QString& entryPath, const QString& outputPath) {
    using BoostService::_escapePsSingleQuoted;
    // 'Stop' turns cmdlet errors into ones the body's try blocks can catch, and lets a failed save
    // end the script with an error. PowerShell expands neither $ nor backticks inside single
    // quotes, so a folder named "$x" stays as written. The body's raw string starts with a line
    // break, which separates the $outputPath assignment from the first body statement.
    return QStringLiteral(
               "$ErrorActionPreference = 'Stop'\n"
               "Add-Type -AssemblyName System.Drawing\n"
               "$entryPath = '") +
           _escapePsSingleQuoted(entryPath) + QStringLiteral("'\n$outputPath = '") +
           _escapePsSingleQuoted(outputPath) + QStringLiteral("'") + QString::fromUtf8(kScriptBody);
}

// Both paths are taken by value because the coroutine outlives the call expression: outputPath is
// read again after the wait, when a caller's temporary could be gone.
QCoro::Task<bool> IconService::_extractWithPowerShell(QString entryPath, QString outputPath) {
    const BoostService::PsResult run = co_await BoostService::runPowerShell(
        _iconExtractionScript(QDir::toNativeSeparators(entryPath), QDir::toNativeSeparators(outputPath)));
    // The exit code alone is not enough: when ExtractAssociatedIcon yields nothing, the script
    // skips the save and still ends without an error, leaving no PNG.
    co_return run.ok() && QFileInfo(outputPath).isFile();
}

// Holds the order of the steps: check the entry, make the folder, choose the name, extract. The
// path is a by-value copy, so it stays valid across the wait.
QCoro::Task<std::optional<QString>> IconService::extractIconToCache(QString path) {
    // An exception from the awaited task is rethrown at co_await, so this block covers the
    // PowerShell run as well as the direct calls.
    try {
        // Tested before the folder is made, so a bad path leaves nothing on disk. isFile also
        // turns directories away.
        if (path.isEmpty() || !QFileInfo(path).isFile()) co_return std::nullopt;
        const QString cache = _iconCacheFolder();
        // mkpath succeeds when the folder already exists, so later extractions pass here too.
        if (cache.isEmpty() || !QDir().mkpath(cache)) co_return std::nullopt;
        const QString output = _newIconPath(cache, path, QDateTime::currentMSecsSinceEpoch());

        bool written = false;
        if (platform::windowsFacilitiesAvailable()) {
            written = co_await _extractWithPowerShell(path, output);
        } else {
            // This route runs to its end without suspending, unlike the PowerShell one.
            written = platform::writeFileIconPng(path, output);
        }
        // The path is handed out only after the chosen route reported success, so a caller does
        // not get the name of a file that was merely planned.
        if (written) co_return output;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[IconService] extraction failed:" << e.what();
    } catch (...) {
    }
    // Reached by a route that returned false and by both catch blocks; the caller sees the same
    // empty result for each.
    co_return std::nullopt;
}

}  // namespace vantrel
