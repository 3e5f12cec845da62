#pragma once

// Qt-free on purpose: the Windows side is plain Win32 so the cross build can compile and test it.
#include <string>

namespace vantrel::platform {

// Makes a folder that only the current user can write into: on POSIX mode 0700 on a directory we own;
// on Windows a protected ACL (no inherited entries) granting full control to the current user, plus the
// local administrators and SYSTEM, so that an elevation that runs under another administrator account
// can still read the script and write its results. Gives false and a reason when it could not.
// It keeps other users out, not the user's own programs: those can still write it, which is why an
// elevated script is checked by its digest before it runs (app/services/boost/elevated_script.h).
bool restrictFolderToCurrentUser(const std::string& utf8Path, std::string* error = nullptr);

// Creates a new folder (it must not exist yet) for files that an elevated process will run. In an
// elevated process on Windows only the local administrators and SYSTEM may write into it: the current
// user's own account is left out, because every non-elevated process of that user holds it, and the
// owner's implicit right to rewrite the ACL is withdrawn. The rights are part of the creation, so there
// is no moment at which the folder is open to others. A process that is not elevated could not use such
// a folder at all and gets the rights of restrictFolderToCurrentUser instead. POSIX: mode 0700.
// Gives false and a reason when it could not (an existing path included).
bool createElevatedPrivateFolder(const std::string& utf8Path, std::string* error = nullptr);

}  // namespace vantrel::platform
