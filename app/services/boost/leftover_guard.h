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
    QString publicProfile;  // shared by every user: its Desktop and Documents are nobody's own
    QString windowsFolder;
    // Folders of Windows and of Microsoft's own components in the places programs share (WindowsApps,
    // Windows Defender, ProgramData\Microsoft, AppData\…\Microsoft…): nothing in them is a program's.
    QStringList systemFolders;

    // From the environment as Windows sets it (ProgramFiles, LOCALAPPDATA, TEMP, SystemRoot…) and the
    // user folders; a variable that is not set adds nothing.
    static SharedFolders fromEnvironment();
};

// The other listed programs, against which a folder or key must not be shared.
struct OtherPrograms {
    QStringList installLocations;
    QStringList registryPaths;
};

// Whether a folder may be deleted whole as one program's own. Only a drive path (or, on POSIX, a path
// from '/') written plainly is judged: a share or device form (\\server, \\?\, \\.\), a name that
// Windows would read as another one (a trailing dot or space, a stream after ':', a device name such as
// NUL) and a short name ("PROGRA~1") that does not lead to an existing folder are refused as written.
// An existing folder is also judged by its final path as the file system resolves it (links,
// junctions and short names followed; platform/final_path.h), and one whose final path cannot be told
// is refused. Never taken: a drive root, a shared folder or a folder above one (the Users folder is
// above the profile), any folder directly in the Users folder (another user's profile, Default), the
// user's or the public profile or a folder directly in one, the Windows folder or Windows' own folders
// (systemFolders) or anything inside them, nor a folder that is, or holds, another program's install
// location. Names compare without regard to case.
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
