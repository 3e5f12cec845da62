#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QWidget;

// Small pieces the two safety tabs build their cards from, on top of the boost screen's view parts.
namespace vantrel::boosttabs::safetyparts {

// An icon tinted in the card's colour before a bold title, opening a card.
QWidget* cardHeading(const QString& icon, const QColor& color, const QString& title, QWidget* parent);
// A rounded tile tinted in the colour with the icon in its middle.
QLabel* iconTile(const QString& icon, const QColor& color, int size, QWidget* parent);
// Running text of a card: wraps, dimmed.
QLabel* bodyText(const QString& text, QWidget* parent, double pixelSize = 12.5);
// A line of a list: a small icon in the colour, then the text.
QWidget* _bulletLine(const QString& icon, const QColor& color, const QString& text, QWidget* parent);

// Buttons, all from the shared hover button. A button without an action is shown dimmed and does
// nothing (its operation is running).
QWidget* toneButton(const QString& icon, const QString& label, const QColor& color,
                    std::function<void()> onTap, const QString& tooltip, QWidget* parent);
// The same, its icon and label centred across the whole width it is given.
QWidget* wideButton(const QString& icon, const QString& label, const QColor& color,
                    std::function<void()> onTap, const QString& tooltip, QWidget* parent);
QWidget* iconButton(const QString& icon, const QColor& color, std::function<void()> onTap,
                    const QString& tooltip, QWidget* parent);
// A button without a fill: only its text and icon in the colour until the pointer is over it.
QWidget* textButton(const QString& icon, const QString& label, const QColor& color,
                    std::function<void()> onTap, QWidget* parent);

}  // namespace vantrel::boosttabs::safetyparts
