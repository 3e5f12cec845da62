#pragma once

#include <QString>

namespace vantrel::testing {

// True when nobody but the current user may read or write the file: no group or other permission bits
// on POSIX; on Windows a protected access list (nothing inherited) whose entries all grant the current
// user only (under Wine, which shows Unix permission bits as an access list, SYSTEM and an unprotected
// list as well). `why` says what was found otherwise.
bool onlyOwnerCanAccess(const QString& path, QString* why = nullptr);

}  // namespace vantrel::testing
