/*
 * Makes and restyles labels: both paths end in styleLabel, which replaces the label's whole style
 * sheet, so one set on it before is lost.
 */
#include "app/widgets/styled_label.h"

#include "app/widgets/theme.h"

#include <QLabel>

namespace vantrel {

QLabel* makeStyledLabel(const QString& text, int pixelSize, const QColor& color, int weight,
                        QWidget* parent) {
    auto* label = new QLabel(text, parent);
    styleLabel(label, pixelSize, color, weight);
    return label;
}

void styleLabel(QLabel* label, int pixelSize, const QColor& color, int weight) {
    label->setStyleSheet(theme::labelStyle(pixelSize, color, weight));
}

}  // namespace vantrel
