/*
 * Captures up to 64 return addresses and writes each as module path plus offset, or as a bare
 * address when the module or its path cannot be had.
 */
#include "app/platform/stack_trace.h"

#include <QStringList>

#include <windows.h>

namespace vantrel {

QString currentStackTrace() {
    void* frames[64];
    // Skip this function's own frame.
    const USHORT count = ::RtlCaptureStackBackTrace(1, 64, frames, nullptr);
    QStringList lines;
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        wchar_t name[MAX_PATH] = {};
        QString where;
        // The lookup takes no reference on the module, so there is none to release.
        if (::GetModuleHandleExW(
                GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                static_cast<LPCWSTR>(frames[i]), &module) &&
            ::GetModuleFileNameW(module, name, MAX_PATH) > 0) {
            // A module handle is its load address, so the offset stays the same wherever the
            // module loads: frame 0x11a20 in a module at 0x10000 gives +0x1a20.
            const auto offset = reinterpret_cast<quintptr>(frames[i]) - reinterpret_cast<quintptr>(module);
            where = QStringLiteral("%1+0x%2").arg(QString::fromWCharArray(name)).arg(offset, 0, 16);
        } else {
            where = QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(frames[i]), 0, 16);
        }
        lines << QStringLiteral("#%1 %2").arg(i).arg(where);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace vantrel
