/*
 * Classifies text against a keyword table: both lookups lower the text once, then stop at the
 * first matching key.
 */
#include "app/common/keyword_table.h"

#include <QLatin1String>

namespace vantrel {

QString firstContained(const QString& text, std::initializer_list<KeywordRow> table, const QString& none) {
    const QString lower = text.toLower();
    for (const KeywordRow& row : table) {
        for (const char* key : row.keys) {
            // An empty key is contained in every text, so its row would end the search.
            if (lower.contains(QLatin1String(key))) return QString::fromUtf8(row.label);
        }
    }
    return none;
}

QString firstExact(const QString& text, std::initializer_list<KeywordRow> table, const QString& none) {
    // Only the text is lowered: a key with a capital never matches.
    const QString lower = text.toLower();
    for (const KeywordRow& row : table) {
        for (const char* key : row.keys) {
            if (lower == QLatin1String(key)) return QString::fromUtf8(row.label);
        }
    }
    return none;
}

}  // namespace vantrel
