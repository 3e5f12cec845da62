#pragma once

#include "app/models/residual_scan_result.h"

#include <QString>
#include <QStringList>

// What the leftover removal may take as one program's own. A scan finds folders and keys by name and
// takes the install folder as the uninstall entry gives it; neither says whether the folder or key is
// shared. These checks run on the real file system before anything is listed for removal.
namespace vantrel::BoostService {

// Folders no program owns: the scan's base folders, the temporary folders, the Program Files and
// common-files folders, the user profile, the public profile and the Windows folder.
struct SharedFolders {
    QStringList folders;
    QString userProfile;
    QString windowsFolder;

    // From the environment as Windows sets it (ProgramFiles, LOCALAPPDATA, TEMP, SystemRoot…) and the
    // user folders; a variable that is not set adds nothing.
    static SharedFolders fromEnvironment();
};

// The other listed programs, against which a folder or key must not be shared.
struct OtherPrograms {
    QStringList installLocations;
    QStringList registryPaths;
};

// Whether a folder may be deleted whole as one program's own. Never: a relative path, a drive or
// share root, a shared folder or a folder above one (the Users folder is above the profile), a folder
// directly in the user profile, the Windows folder or anything inside it, nor a folder that is, or
// holds, another program's install location. Links are judged by where they lead as well as by their
// own path, and names compare without regard to case.
bool _isOwnFolder(const QString& folder, const SharedFolders& shared, const OtherPrograms& others);

// Whether a registry key may be deleted as one program's own: a key below a hive's Software key that
// is none of Windows' shared keys there (Microsoft, Classes, Policies, WOW6432Node…), and neither is
// nor holds another program's uninstall key.
bool _isOwnRegistryKey(const QString& key, const OtherPrograms& others);

// The scan without what is not the program's own: folders and keys that fail the checks above and
// services whose names are not service names.
ResidualScanResult _keepOwnLeftovers(const ResidualScanResult& scan, const SharedFolders& shared,
                                     const OtherPrograms& others);

// The part of a scan that is surely the program's: its install folder and its own uninstall key. The
// rest was found by name and may belong to another program.
ResidualScanResult _surelyOwnLeftovers(const ResidualScanResult& scan, const QString& installLocation,
                                       const QString& registryPath);

// Comparison forms, exposed for their tests: '/' as separator, no trailing separator, lower case,
// "." and ".." resolved; registry keys with the hive's short name ("hklm\software\x").
QString _comparableFolder(const QString& path);
QString _comparableRegistryKey(const QString& key);

}  // namespace vantrel::BoostService
