#include "app/common/tool_not_found.h"

#include <QStringList>

namespace vantrel {

namespace {

// Apostrophes vary between Windows versions (' or ’) and a console's code page may garble an accent
// (reg and schtasks write in the console's OEM code page): each phrase is a part of the sentence
// without either.
bool saysAny(const QString& text, const QStringList& phrases) {
    const QString simple = text.simplified();
    for (const QString& phrase : phrases)
        if (simple.contains(phrase, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

bool regSaysNotFound(const QString& text) {
    static const QStringList kPhrases{QStringLiteral("unable to find the specified registry key or value"),
                                      QStringLiteral("ou la valeur de registre")};
    return saysAny(text, kPhrases);
}

bool schtasksSaysNotFound(const QString& text) {
    static const QStringList kPhrases{QStringLiteral("cannot find the file specified"),
                                      QStringLiteral("cannot find the path specified"),
                                      QStringLiteral("est introuvable")};
    return saysAny(text, kPhrases);
}

}  // namespace vantrel
