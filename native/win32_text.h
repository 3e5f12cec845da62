#pragma once

// Text at the Win32 boundary (Windows builds only): UTF-8 <-> UTF-16 and the system's message for an
// error code.

#ifdef _WIN32

#include <string>
#include <string_view>

namespace vantrel::native {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for a Win32 error code (GetLastError()), in UTF-8 without the trailing line
// break; "error <code>" when the system has none.
std::string win32ErrorText(unsigned long code);
// The same for GetLastError() as it is now.
std::string lastWin32ErrorText();

}  // namespace vantrel::native

#endif
