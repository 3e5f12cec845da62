#pragma once

#include <QString>

namespace vantrel::testing {

// True when nobody but the current user may read or write the file: no group or other permission bits
// on POSIX; on Windows a protected access list (nothing inherited) whose entries all grant the current
// user only (under Wine, which shows Unix permission bits as an access list, SYSTEM and an unprotected
// list as well). `why` says what was found otherwise.
bool onlyOwnerCanAccess(const QString& path, QString* why = nullptr);

// False under Wine, which keeps no access list for a file here: it drops the one a program sets and
// shows one made from the Unix permission bits, so whom a file admits cannot be checked there.
bool accessListsAreKept();

}  // namespace vantrel::testing
