#pragma once

#include "app/widgets/icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QString>

#include <array>
#include <functional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

// The parts the settings page is built from: its titled cards, the account card, the accent swatches
// and the icon-scale chips.
namespace vantrel::settings {

// The preset accent colours, in the order shown; the first is the application's default accent.
inline constexpr std::array<QRgb, 8> kPresetAccents{0xFF6B4FBB, 0xFF4A90E2, 0xFFE53935, 0xFF43A047,
                                                    0xFFFB8C00, 0xFFD81B60, 0xFF00897B, 0xFF607D8B};
// The icon scales offered, largest first.
inline constexpr std::array<double, 6> kIconScales{1.5, 1.25, 1.0, 0.75, 0.5, 0.25};

// "150%", …, with the scale of a fresh start (kDefaultIconScale) marked "75% (défaut)".
QString iconScaleLabel(double scale);

// A titled card: an icon in the accent colour, a title, a hairline, then its content.
class Section : public QFrame {
    Q_OBJECT
public:
    Section(const QString& objectName, Glyph glyph, const QString& title, const QColor& accent,
            QWidget* parent = nullptr);
    QVBoxLayout* content() const { return _content; }
    void setAccent(const QColor& accent);

private:
    Glyph _glyph;
    QLabel* _icon;
    QVBoxLayout* _content;
};

// The full-width account card: the avatar square in an accent gradient (a person when signed in, a
// badge otherwise), the title and a chevron. Object names: accountCard, accountCardTitle.
class AccountCard : public QPushButton {
    Q_OBJECT
public:
    explicit AccountCard(QWidget* parent = nullptr);
    void refresh(bool signedIn, const QString& title, const QColor& accent);
    QString title() const;

private:
    QLabel* _avatar;
    QLabel* _title;
};

// One round accent swatch; the marked one wears a white ring, a glow in its colour and a check mark.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatch(const QColor& color, bool marked, QWidget* parent = nullptr);
    QColor color() const { return _color; }
    bool isMarked() const { return _marked; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
    bool _marked;
};

// The accent swatches: one per preset, one more for a current accent that is none of them, then the
// custom-colour button. Object names: accentSwatch<index>, accentSwatchCurrent, customAccentButton.
class ColorSelector : public QWidget {
    Q_OBJECT
public:
    ColorSelector(std::function<void(QColor)> onPick, std::function<void()> onCustom,
                  QWidget* parent = nullptr);
    void refresh(QRgb current);
    QList<ColorSwatch*> swatches() const;

private:
    std::function<void(QColor)> _onPick;
    std::function<void()> _onCustom;
    QHBoxLayout* _row;
    QList<ColorSwatch*> _items;  // in the row's order, before the custom-colour button
};

// One chip per icon scale, the current one checked in the accent. Object names: iconScaleChip<index>.
class IconScaleSelector : public QWidget {
    Q_OBJECT
public:
    IconScaleSelector(std::function<void(double)> onPick, QWidget* parent = nullptr);
    void refresh(double current, const QColor& accent);
    QList<QPushButton*> chips() const { return _chips; }

private:
    QList<QPushButton*> _chips;
};

}  // namespace vantrel::settings
