/*
 * Turns up to 64 addresses from backtrace into numbered text lines, or an empty string when either
 * library call yields nothing.
 */
#include "app/platform/stack_trace.h"

#include <QStringList>

#include <execinfo.h>
#include <cstdlib>

namespace vantrel {

QString currentStackTrace() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    if (count <= 0) return {};
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols) return {};
    QStringList lines;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i)
        lines << QStringLiteral("#%1 %2").arg(i - 1).arg(QString::fromLocal8Bit(symbols[i]));
    // backtrace_symbols returns one block that holds the strings too, so this single free releases
    // them all.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace vantrel
