#include "app/widgets/labels.h"

#include "app/widgets/theme.h"

#include <QApplication>
#include <QLabel>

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

}  // namespace vantrel
