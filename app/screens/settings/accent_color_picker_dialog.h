#pragma once

#include "app/widgets/sheet_dialog.h"

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace vantrel {

// A colour being edited: hue in degrees (0 to 360), saturation, value and alpha (0 to 1). Kept apart
// from QColor so that a grey keeps the hue its slider shows.
struct HsvColor {
    double hue = 0;
    double saturation = 0;
    double value = 0;
    double alpha = 1;

    static HsvColor fromColor(const QColor& color);
    QColor toColor() const;
};

// The custom accent colour: a preview, hue/saturation/brightness sliders and a hexadecimal code.
// "Choisir" ends the dialog accepted with `chosenColor()`; "Annuler", a click beside the card or Escape
// end it rejected. Object names: accentPickerDialog, accentPreview, hueSlider, saturationSlider,
// valueSlider, hexField, accentPickerCancel, accentPickerChoose.
class AccentColorPickerDialog : public SheetDialog {
    Q_OBJECT
public:
    enum class Component { Hue, Saturation, Value };

    AccentColorPickerDialog(QWidget* context, const QColor& initial);

    // "#" and the six upper-case hexadecimal digits of the red, green and blue bytes; alpha is left out.
    static QString _colorToHex(const QColor& color);

    // Replaces one component and writes the new colour's code into the hex field.
    void _updateHsv(Component component, double value);
    // Reads "RRGGBB" or "AARRGGBB" (spaces around and any "#" ignored) into the colour, alpha included,
    // and leaves the field as typed. Anything else changes nothing; false then.
    bool _applyHex(const QString& text);

    HsvColor hsv() const { return _hsv; }
    QString hexText() const;
    // What "Choisir" returns: the hex field wins when it reads, else the sliders' colour.
    QColor chosenColor();

private:
    static std::optional<QColor> _parseHex(const QString& text);
    QWidget* _buildSlider(const QString& label, const QString& objectName, int maximum, QSlider** slider);
    void _syncView();

    HsvColor _hsv;
    QLabel* _preview = nullptr;
    QSlider* _hueSlider = nullptr;
    QSlider* _saturationSlider = nullptr;
    QSlider* _valueSlider = nullptr;
    QLineEdit* _hexController = nullptr;
    QPushButton* _choose = nullptr;
};

// Opens the dialog over the window of `context` with `initial`; the chosen colour, or none when the
// user cancelled or the screen went away.
QCoro::Task<std::optional<QColor>> pickAccentColor(QWidget* context, QColor initial);

}  // namespace vantrel
