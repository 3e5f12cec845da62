/*
 * Both directions call the API twice: first to measure, then to fill a string of that size.
 */
#pragma once

// UTF-8 <-> UTF-16 for the Win32 layer (Windows builds only).

#include <windows.h>

#include <string>
#include <string_view>

namespace vantrel::watchdog {

inline std::wstring widen(std::string_view text) {
    // The API treats a zero length as an error, so empty text returns early.
    if (text.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A failed measurement gives 0 and thus an empty result, indistinguishable from empty input.
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

inline std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    // Passing the length keeps a terminator out of the count: the single unit U+00E9 gives size 2.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                              nullptr, nullptr);
    }
    return out;
}

}  // namespace vantrel::watchdog
