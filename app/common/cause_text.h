#pragma once

#include <QString>

namespace vantrel {

// A cause put after a sentence of ours: " (why)", without the cause's own closing full stop, and nothing
// without a cause. A cause that holds brackets of its own ("PowerShell n'a pas pu être lancé (le
// programme est introuvable)") follows a dash instead, so brackets never nest.
inline QString causeAfter(QString why) {
    why = why.trimmed();
    while (why.endsWith(QLatin1Char('.'))) why.chop(1);
    if (why.isEmpty()) return QString();
    if (why.contains(QLatin1Char('('))) return QStringLiteral(" — ") + why;
    return QStringLiteral(" (") + why + QLatin1Char(')');
}

}  // namespace vantrel
