#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QRect>

namespace vantrel::testing {

// Where a one-line QLabel draws its text's ink, in the label's coordinates: the line is centred
// vertically in the contents. A label clips what it paints, so ink outside its rectangle is cut.
inline QRect labelInk(const QLabel& label) {
    const QFontMetrics metrics(label.font());
    const QRect contents = label.contentsRect();
    const int baseline = contents.top() + (contents.height() - metrics.height()) / 2 + metrics.ascent();
    return metrics.tightBoundingRect(label.text()).translated(contents.left(), baseline);
}

}  // namespace vantrel::testing
