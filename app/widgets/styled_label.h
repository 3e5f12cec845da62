#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace vantrel {

// A label that carries its look in a style sheet of its own (theme::labelStyle), so that a style sheet
// of the window behind it, which cascades into it, cannot repaint it. Weight as in CSS (400, 700).
QLabel* makeStyledLabel(const QString& text, int pixelSize, const QColor& color, int weight = 400,
                        QWidget* parent = nullptr);
void styleLabel(QLabel* label, int pixelSize, const QColor& color, int weight = 400);

}  // namespace vantrel
