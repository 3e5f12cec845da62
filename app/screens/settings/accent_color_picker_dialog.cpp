/*
 * Edits one colour through three sliders and a hex field that stay in step. `_hsv` is the shared
 * state: a slider goes through `_updateHsv`, which also rewrites the code, and typed text goes
 * through `_applyHex`, which leaves the text alone. Both end in `_syncView`, which redraws the
 * preview, sliders and button from `_hsv`. `pickAccentColor` opens the dialog, waits for its
 * result and asks `chosenColor` only after an accepted end.
 */
#include "app/screens/settings/accent_color_picker_dialog.h"

#include "app/widgets/dialog_result.h"
#include "app/widgets/labels.h"
#include "app/widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr int kPickerWidth = 320;
constexpr int kPreviewHeight = 52;
// The 0..1 components move in thousandths: fine enough that a slider never skips a byte value.
constexpr int kUnitSteps = 1000;

int toSteps(double unit) {
    return int(std::lround(std::clamp(unit, 0.0, 1.0) * kUnitSteps));
}

}  // namespace

// Qt gives the hue as a fraction of a turn, stored here in degrees: pure green, at one third,
// becomes 120.
HsvColor HsvColor::fromColor(const QColor& color) {
    const QColor hsv = color.toHsv();
    HsvColor out;
    // Greys have no hue (-1); the slider then rests at red.
    out.hue = hsv.hsvHueF() < 0 ? 0.0 : double(hsv.hsvHueF()) * 360.0;
    out.saturation = hsv.hsvSaturationF();
    out.value = hsv.valueF();
    out.alpha = hsv.alphaF();
    return out;
}

QColor HsvColor::toColor() const {
    // The fields are public and may hold anything, while `fromHsvF` gives an invalid colour for
    // parts out of range, so each one is clamped first. A hue of 360 becomes 1.0, the same red as
    // 0.
    const double h = std::clamp(hue, 0.0, 360.0) / 360.0;
    return QColor::fromHsvF(float(std::min(h, 1.0)), float(std::clamp(saturation, 0.0, 1.0)),
                            float(std::clamp(value, 0.0, 1.0)), float(std::clamp(alpha, 0.0, 1.0)))
        .toRgb();
}

AccentColorPickerDialog::AccentColorPickerDialog(QWidget* context, const QColor& initial)
    : SheetDialog(context, /*dismissible=*/true, kPickerWidth), _hsv(HsvColor::fromColor(initial)) {
    setObjectName(QStringLiteral("accentPickerDialog"));
    setWindowTitle(QStringLiteral("Couleur personnalisée"));
    QFrame* card = this->card();

    auto* title =
        makeLabel(LabelLook::OwnSheet, QStringLiteral("Couleur personnalisée"), 18, Qt::white, 700, card);
    title->setObjectName(QStringLiteral("accentPickerTitle"));
    body()->addWidget(title);

    _preview = new QLabel(card);
    _preview->setObjectName(QStringLiteral("accentPreview"));
    _preview->setFixedHeight(kPreviewHeight);
    body()->addWidget(_preview);

    // The sliders are made before the connections below, which need the pointers that
    // `_buildSlider` fills in.
    body()->addWidget(_buildSlider(QStringLiteral("Teinte"), QStringLiteral("hueSlider"), 360, &_hueSlider));
    body()->addWidget(_buildSlider(QStringLiteral("Saturation"), QStringLiteral("saturationSlider"),
                                   kUnitSteps, &_saturationSlider));
    body()->addWidget(
        _buildSlider(QStringLiteral("Luminosité"), QStringLiteral("valueSlider"), kUnitSteps, &_valueSlider));
    // Hue steps are whole degrees and go through as they are. The other two are divided back into
    // 0 to 1, so step 750 arrives as 0.75.
    connect(_hueSlider, &QSlider::valueChanged, this, [this](int v) { _updateHsv(Component::Hue, v); });
    connect(_saturationSlider, &QSlider::valueChanged, this,
            [this](int v) { _updateHsv(Component::Saturation, double(v) / kUnitSteps); });
    connect(_valueSlider, &QSlider::valueChanged, this,
            [this](int v) { _updateHsv(Component::Value, double(v) / kUnitSteps); });

    auto* hexColumn = new QVBoxLayout;
    hexColumn->setSpacing(6);
    hexColumn->addWidget(makeLabel(LabelLook::OwnSheet, QStringLiteral("Code hexadécimal"), 12,
                                   palette::white(0.6), 400, card));
    // The code carries its own "#": a second one in front of the field read "# #D81B60".
    auto* hexRow = new QHBoxLayout;
    hexRow->setSpacing(8);
    _hexController = new QLineEdit(_colorToHex(initial), card);
    _hexController->setObjectName(QStringLiteral("hexField"));
    _hexController->setFixedHeight(38);
    _hexController->setStyleSheet(theme::fieldStyle(QColor(palette::kDefaultAccent)));
    connect(_hexController, &QLineEdit::returnPressed, this, [this] { _applyHex(_hexController->text()); });
    // The preview follows each whole code as it is typed; a code half typed changes nothing yet.
    connect(_hexController, &QLineEdit::textEdited, this, [this](const QString& text) { _applyHex(text); });
    hexRow->addWidget(_hexController, 1);
    hexColumn->addLayout(hexRow);
    body()->addLayout(hexColumn);

    addAction(QStringLiteral("Annuler"), QDialog::Rejected, false, palette::white(0.7))
        ->setObjectName(QStringLiteral("accentPickerCancel"));
    _choose = addAction(QStringLiteral("Choisir"), QDialog::Accepted, true, _hsv.toColor());
    _choose->setObjectName(QStringLiteral("accentPickerChoose"));
    // Enter belongs to the hex field: it applies the code and keeps the dialog open.
    _choose->setDefault(false);

    // Must come last: it writes to the preview, all three sliders and `_choose`, which are null
    // until they are made above.
    _syncView();
}

// Each byte is padded to two digits, so red 0, green 128, blue 255 gives "#0080FF"; without the
// zeros the code would be too short for `_parseHex`.
QString AccentColorPickerDialog::_colorToHex(const QColor& color) {
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Returns the labelled box for the layout and hands the slider itself back through `slider`. The
// range starts at 0 for each slider; `maximum` sets the unit, 360 for degrees or `kUnitSteps` for
// a fraction.
QWidget* AccentColorPickerDialog::_buildSlider(const QString& label, const QString& objectName, int maximum,
                                               QSlider** slider) {
    auto* box = new QWidget(card());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(makeLabel(LabelLook::OwnSheet, label, 12, palette::white(0.6), 400, box));
    *slider = new QSlider(Qt::Horizontal, box);
    (*slider)->setObjectName(objectName);
    (*slider)->setRange(0, maximum);
    (*slider)->setCursor(Qt::PointingHandCursor);
    column->addWidget(*slider);
    return box;
}

// Changes only the named component, so a hue survives while saturation is dragged to 0 and back,
// although the grey in between has none.
void AccentColorPickerDialog::_updateHsv(Component component, double value) {
    switch (component) {
        case Component::Hue:
            _hsv.hue = std::clamp(value, 0.0, 360.0);
            break;
        case Component::Saturation:
            _hsv.saturation = std::clamp(value, 0.0, 1.0);
            break;
        case Component::Value:
            _hsv.value = std::clamp(value, 0.0, 1.0);
            break;
    }
    // `setText` does not emit `textEdited`, so this code is not parsed back into `_hsv`. If it
    // were, rounding to bytes would shift the other sliders and a grey would reset the hue to 0.
    _hexController->setText(_colorToHex(_hsv.toColor()));
    _syncView();
}

std::optional<QColor> AccentColorPickerDialog::_parseHex(const QString& text) {
    // Trims the ends only; a space in the middle stays and counts, so "D8 1B60" has seven
    // characters and is refused below.
    QString digits = text.trimmed().remove(QLatin1Char('#'));
    // Six digits mean an opaque colour: "D81B60" becomes "FFD81B60".
    if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
    if (digits.size() != 8) return std::nullopt;
    // Digits only: toUInt alone would also take a sign or a "0x" in front.
    const bool allHex = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
    });
    if (!allHex) return std::nullopt;
    // Eight hex digits just fill 32 bits, with alpha in the top byte: "80FF0000" is red at alpha
    // 128.
    return QColor::fromRgba(digits.toUInt(nullptr, 16));
}

bool AccentColorPickerDialog::_applyHex(const QString& text) {
    const std::optional<QColor> color = _parseHex(text);
    if (!color) return false;
    // All four components are replaced, so a typed grey also sends the hue slider to 0. The field
    // is not rewritten, which would move the cursor while the user types.
    _hsv = HsvColor::fromColor(*color);
    _syncView();
    return true;
}

QString AccentColorPickerDialog::hexText() const {
    return _hexController->text();
}

QColor AccentColorPickerDialog::chosenColor() {
    // The code's own bytes, not their trip through hue and saturation.
    if (const std::optional<QColor> typed = _parseHex(_hexController->text())) {
        // Brings `_hsv` and the view in line with the colour returned, which is why this method is
        // not const.
        _applyHex(_hexController->text());
        return *typed;
    }
    // Reached when the field holds no whole code, such as "#D81B": the last colour the sliders or
    // a complete code gave is used.
    return _hsv.toColor();
}

void AccentColorPickerDialog::_syncView() {
    const QColor color = _hsv.toColor();
    _preview->setStyleSheet(
        QStringLiteral("QLabel#accentPreview { background: %1; border-radius: 12px; border: 1px solid %2; }")
            .arg(cssColor(color), cssColor(palette::white(0.08))));
    {
        // Without the blockers, each `setValue` would call `_updateHsv`, which would round `_hsv`
        // to a slider step, overwrite the code being typed and come back here. A hue of 339.7 is
        // shown at 340 but stays 339.7 in `_hsv`. Signals resume at the end of this block.
        const QSignalBlocker hue(_hueSlider), saturation(_saturationSlider), value(_valueSlider);
        _hueSlider->setValue(int(std::lround(_hsv.hue)));
        _saturationSlider->setValue(toSteps(_hsv.saturation));
        _valueSlider->setValue(toSteps(_hsv.value));
    }
    // Full saturation and value keep this slider's colour telling the hue even when the edited
    // colour is grey or black.
    const QColor pureHue = QColor::fromHsvF(float(std::clamp(_hsv.hue, 0.0, 360.0) / 360.0), 1.0f, 1.0f);
    _hueSlider->setStyleSheet(theme::sliderStyle(pureHue));
    _saturationSlider->setStyleSheet(theme::sliderStyle(color));
    _valueSlider->setStyleSheet(theme::sliderStyle(color));
    SheetDialog::setActionColor(_choose, color);
}

QCoro::Task<std::optional<QColor>> pickAccentColor(QWidget* context, QColor initial) {
    QPointer<AccentColorPickerDialog> dialog = new AccentColorPickerDialog(context, initial);
    dialog->open();
    const int result = co_await dialogResult(dialog);
    std::optional<QColor> chosen;
    // The pointer is null if the dialog was destroyed during the wait; `chosen` then stays empty,
    // as after a cancel.
    if (dialog) {
        if (result == QDialog::Accepted) chosen = dialog->chosenColor();
        // Deletion waits for the event loop, so a signal handler of the dialog that is still
        // running can finish first.
        dialog->deleteLater();
    }
    co_return chosen;
}

}  // namespace vantrel

// Generated meta-object code in this object file, not in the shared one.
#include "moc_accent_color_picker_dialog.cpp"
