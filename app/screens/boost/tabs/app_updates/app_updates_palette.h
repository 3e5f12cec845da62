#pragma once

#include <QColor>

namespace vantrel::boosttabs {

// The updates tab's colours: its own sky blue for the header, and the blue of a selection, a current
// update and an offered version.
inline const QColor kUpdatesSky{0x38, 0xBD, 0xF8};
inline const QColor kUpdatesBlue{0x42, 0xA5, 0xF5};

}  // namespace vantrel::boosttabs
