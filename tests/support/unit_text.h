#pragma once

#include "app/common/number_text.h"

#include <QString>

namespace vantrel::testing {

// An expected user text with every '_' read as the no-break space that joins a figure to its unit
// (kUnitSpace): nb("Mémoire libérée : 12,3_Mo") is "Mémoire libérée : 12,3", U+00A0, "Mo". The screens
// keep number and unit on one line; the expectations show where that space stands instead of hiding an
// invisible character in the literal.
inline QString nb(const char* text) {
    return QString::fromUtf8(text).replace(QLatin1Char('_'), kUnitSpace);
}

}  // namespace vantrel::testing
