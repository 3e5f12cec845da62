/*
 * Converts text between UTF-8 and UTF-16 and turns error codes into readable messages. Both
 * conversions call the system twice, first for the length and then for the text; system messages
 * pass through narrow() on their way out.
 */
#include "native/win32_text.h"

#include <windows.h>

namespace vantrel::native {

std::wstring widen(std::string_view utf8) {
    // The system call treats a zero length as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    // The length is passed explicitly, so no terminator is needed or counted: the two UTF-8 bytes
    // of é give size 1.
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr,
                                           0, nullptr, nullptr);
    // A failed size query gives 0 and so an empty string.
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), size,
                              nullptr, nullptr);
    }
    return out;
}

std::string win32ErrorText(unsigned long code) {
    // The system allocates the message and stores its address here, which is why the call gets a
    // pointer to this pointer and LocalFree releases it.
    wchar_t* buffer = nullptr;
    // The wide form: the message comes in the user's language, whatever the ANSI code page.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? narrow(std::wstring_view(buffer, length)) : "error " + std::to_string(code);
    if (buffer) ::LocalFree(buffer);
    // System messages end in a line break, which would split a log line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Call it right after the failure, as later system calls may replace the stored code.
std::string lastWin32ErrorText() {
    return win32ErrorText(::GetLastError());
}

}  // namespace vantrel::native
