#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace vantrel {

// Font sizes are given in logical pixels, as designed; weights as in CSS (400, 600, 700 = QFont's).
QFont uiFont(double pixelSize, int weight = QFont::Normal);

// How a label holds its look.
enum class LabelLook {
    // Its font and palette: the light default, for views whose ancestors set no label rules.
    Palette,
    // A style sheet of its own (theme::labelStyle), so that a style sheet of a window behind it, which
    // cascades into it, cannot repaint it.
    OwnSheet,
};

// The one label maker: plain text in the size, colour and weight.
QLabel* makeLabel(const QString& text, double pixelSize, const QColor& color, int weight = QFont::Normal,
                  QWidget* parent = nullptr);
QLabel* makeLabel(LabelLook look, const QString& text, double pixelSize, const QColor& color,
                  int weight = QFont::Normal, QWidget* parent = nullptr);
// Gives a label made with LabelLook::OwnSheet a new look.
void styleLabel(QLabel* label, double pixelSize, const QColor& color, int weight = QFont::Normal);
// Makes room above a label's line for the accents of capitals ("APRÈS", "ACTIVÉ"): in some fonts
// (DejaVu at 100 dpi) they rise above the font's ascent, the label's top, and are cut there. Call it
// once the label's font is final.
void keepCapitalAccentsInside(QLabel* label);

}  // namespace vantrel
