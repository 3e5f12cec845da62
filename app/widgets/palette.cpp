/*
 * Sets or scales a colour's alpha and writes colours as style sheet text.
 */
#include "app/widgets/palette.h"

#include <algorithm>

namespace vantrel {

QColor palette::white(qreal opacity) {
    return withAlphaSet(QColor(Qt::white), opacity);
}

QColor withAlphaSet(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor withAlphaScaled(QColor color, qreal factor) {
    // Alpha 0.5 scaled by 0.5 gives 0.25; the clamp keeps larger factors within range.
    color.setAlphaF(std::clamp(color.alphaF() * factor, 0.0, 1.0));
    return color;
}

QString cssColor(const QColor& color) {
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

}  // namespace vantrel
