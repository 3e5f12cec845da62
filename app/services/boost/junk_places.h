#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QProcessEnvironment;

// Where the junk cleaners and their size probes work: every folder and file, built in one place from
// the environment and the Windows root. On Windows the root is "C:\". Elsewhere there is no Windows to
// clean: the root is a folder a developer or a test points VANTREL_WINDOWS_ROOT at (a generated tree),
// and a place outside it (TEMP, LOCALAPPDATA or APPDATA set elsewhere) is skipped, as are the system's
// temporary folder and the home folder. Without a root there, no place is resolved: the folder cleaners
// and probes fail and touch nothing.
namespace vantrel::BoostService {

inline constexpr char kWindowsRootVariable[] = "VANTREL_WINDOWS_ROOT";

// Every place, with Windows' separators on Windows. An empty text, alone or in a list, is a place that
// could not be resolved (a blank variable, no root, a place outside the root): unknown, never clean. The
// environment is read anew by each operation.
struct JunkPlaces {
    QString userTemp;           // TEMP, else <root>\Windows\Temp
    QString windowsTemp;        // <root>\Windows\Temp
    QString prefetch;           // <root>\Windows\Prefetch
    QString updateDownload;     // <root>\Windows\SoftwareDistribution\Download
    QString windowsOld;         // <root>\Windows.old
    QString memoryDump;         // <root>\Windows\MEMORY.DMP
    QStringList browserCaches;  // Chrome and Edge: Cache and Code Cache of the Default profile
    QString firefoxProfiles;    // APPDATA\Mozilla\Firefox\Profiles
    QString explorerCache;      // LOCALAPPDATA\Microsoft\Windows\Explorer (thumbnail cache files)
    QStringList errorReports;
    QStringList deliveryOptimization;
    QStringList appCaches;  // Discord, Spotify, Steam, Teams
    QStringList officeCaches;
    QStringList storeCaches;
    QStringList crashDumpFolders;

    bool operator==(const JunkPlaces&) const = default;
};

// The places for this environment and root. `confined` keeps every place strictly inside the root and
// away from `protectedFolders` (neither one of them nor a folder holding one); with no root, then,
// nothing is left. Unconfined (Windows) the places are taken as they come.
JunkPlaces _junkPlaces(const QProcessEnvironment& environment, const std::optional<QString>& windowsRoot,
                       bool confined, const QStringList& protectedFolders = {});

// The root in use: "C:\" on Windows; elsewhere the folder VANTREL_WINDOWS_ROOT names when it is an
// absolute path to an existing folder, else none.
std::optional<QString> _windowsRoot();

// The places of this process now.
JunkPlaces junkPlaces();

}  // namespace vantrel::BoostService
