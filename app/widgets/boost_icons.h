#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace vantrel::boostview {

// Line icons of the boost screen, drawn from small vector outlines so they stay sharp at any scale
// and take any colour. Unknown names give a small dot.
QIcon boostIcon(const QString& name, const QColor& color);
QPixmap boostIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);

}  // namespace vantrel::boostview
