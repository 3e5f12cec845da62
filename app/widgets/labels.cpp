#include "app/widgets/labels.h"

#include "app/widgets/theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace vantrel {

QFont uiFont(double pixelSize, int weight) {
    QFont font = QApplication::font();
    // Designed sizes are logical pixels; points at 96 dpi keep fractional sizes.
    font.setPointSizeF(pixelSize * 0.75);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel* makeLabel(const QString& text, double pixelSize, const QColor& color, int weight, QWidget* parent) {
    return makeLabel(LabelLook::Palette, text, pixelSize, color, weight, parent);
}

QLabel* makeLabel(LabelLook look, const QString& text, double pixelSize, const QColor& color, int weight,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    if (look == LabelLook::OwnSheet) {
        styleLabel(label, pixelSize, color, weight);
        return label;
    }
    label->setFont(uiFont(pixelSize, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void styleLabel(QLabel* label, double pixelSize, const QColor& color, int weight) {
    label->setStyleSheet(theme::labelStyle(pixelSize, color, weight));
}

void keepCapitalAccentsInside(QLabel* label) {
    // A label is as tall as the font's ascent and descent: it grows at its top by what the accents
    // overshoot, plus a pixel for the antialiased edge, so they are drawn inside it.
    const QFontMetrics metrics(label->font());
    const int accentTop = -metrics.tightBoundingRect(QStringLiteral("ÉÊÈÀÔ")).top();
    const int overshoot = std::max(0, accentTop - metrics.ascent()) + 1;
    const QMargins margins = label->contentsMargins();
    label->setContentsMargins(margins.left(), overshoot, margins.right(), margins.bottom());
}

}  // namespace vantrel
