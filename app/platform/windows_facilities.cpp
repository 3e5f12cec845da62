/*
 * Answers whether Windows features may be used, with a process-wide override first, and decodes
 * console bytes through the Windows API.
 */
#include "app/platform/windows_facilities.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel::platform {

namespace {
std::optional<bool> gOverride;
}

bool windowsFacilitiesAvailable() {
    if (gOverride) return *gOverride;
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

void overrideWindowsFacilitiesForTests(std::optional<bool> available) {
    gOverride = available;
}

std::optional<QString> decodeOemCodePage(QByteArrayView bytes) {
#ifdef _WIN32
    // MultiByteToWideChar fails on a zero length, so empty input would otherwise look like invalid
    // bytes.
    if (bytes.isEmpty()) return QString();
    const int size = int(bytes.size());
    // With no buffer this call just measures; invalid bytes give 0.
    const int units = MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (units <= 0) return std::nullopt;
    QString text(units, Qt::Uninitialized);
    MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, bytes.data(), size,
                        reinterpret_cast<wchar_t*>(text.data()), units);
    return text;
#else
    (void)bytes;
    return std::nullopt;
#endif
}

}  // namespace vantrel::platform
