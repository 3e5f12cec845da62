#pragma once

#include <QString>

#include <initializer_list>

namespace vantrel {

// A row of a classification table: the label a text earns when it holds one of the keys.
struct KeywordRow {
    std::initializer_list<const char*> keys;  // ASCII, lower case
    const char* label;                        // UTF-8
};

// The label of the first row with a key contained in the text (compared in lower case); rows and
// keys are tried in their order, so a more specific key goes first. `none` when no key matches.
QString firstContained(const QString& text, std::initializer_list<KeywordRow> table, const QString& none);

// The same with whole-text matches only.
QString firstExact(const QString& text, std::initializer_list<KeywordRow> table, const QString& none);

}  // namespace vantrel
