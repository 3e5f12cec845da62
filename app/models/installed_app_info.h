#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vantrel {

// How far the search for a program's executable may walk its install folder: folders deeper than
// `maxDepth` below it are not entered, and more than `maxEntries` entries interrupt the search.
struct ExecutableSearchLimits {
    int maxDepth = 8;
    int maxEntries = 20000;
};

// What the search for a program's executable found: the path, or none; `interrupted` when the search
// stopped before it could say (the folder was too large to walk), rather than found nothing.
struct ExecutableSearch {
    std::optional<QString> path;
    bool interrupted = false;
};

// One program installed on the PC, as the inventory lists it: an uninstall entry of the registry (the
// machine's, the current user's, another loaded user's, or a GOG game) or a Store package. The one
// description of an installed program for the uninstall tab, the updates tab and the launcher's picker.
// The fields carry the names of the keys the inventory script writes, in the same order.
struct InstalledAppInfo {
    // Registry: key name + "|" + provider-qualified key path. Store: "appx|" + package full name. The
    // key of selections, of the icon map and (through its MD5) of the icon file.
    QString id;
    QString name;  // trimmed, never blank
    QString version;
    QString publisher;
    std::optional<QDateTime> installDate;  // local midnight of the day; none for Store packages
    QString installLocation;               // trimmed, enclosing double quotes removed
    // QuietUninstallString when set, else UninstallString; "appx:" + full name for Store packages.
    QString uninstallCommand;
    qint64 estimatedSizeBytes = 0;  // 0 when unknown
    QString drive;                  // "C:" or ""
    QString registryPath;           // "" for Store packages
    // As stored: a path, optionally followed by "," and an icon index, possibly quoted, possibly with
    // environment variables. "" for Store packages.
    QString displayIcon;

    // "Inconnue" below one byte, else the shared byte-size text.
    QString sizeFormatted() const;
    bool hasUninstaller() const;

    // The program's main executable: an existing ".exe" named by displayIcon (not an icon holder of
    // Windows Installer, under the Windows folder's Installer), else the one executable below
    // installLocation that best matches the name (installers, updaters, crash reporters and
    // redistributables left out). Reads the file system on the calling thread and may list a large
    // folder: keep it off the UI thread. Links are never followed. The Windows folder and anything in
    // it, a shared folder (a drive root, Program Files and its Common Files and WindowsApps, ProgramData,
    // Users, a user profile and its AppData folders, the temporary folder) or a folder above one of them,
    // and a relative path are never listed: the result would be any program at all. The walk stops at
    // `limits`. Never fails: none when nothing fits or the folder cannot be read.
    ExecutableSearch resolveExecutable(ExecutableSearchLimits limits = {}) const;
    std::optional<QString> resolveExecutablePath() const;

    // Builds a record from one decoded object of the inventory. A missing key or a null gives "" (0 for
    // the size, none for the date); a value of another type is read from its text form.
    static InstalledAppInfo fromJson(const nlohmann::ordered_json& object);

    bool operator==(const InstalledAppInfo&) const = default;
};

// Trims; when what is left is at least two characters long and starts and ends with a double quote,
// gives the inside, trimmed again.
QString _stripSurroundingQuotes(const QString& text);

// Whether a folder may be listed in search of a program's executable: absolute, not the Windows folder
// nor inside it, and neither one of the shared folders named above nor a folder that holds one of them.
bool _isSearchableInstallFolder(const QString& folder);

}  // namespace vantrel
