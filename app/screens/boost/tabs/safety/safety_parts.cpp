/*
 * Makes the tinted pieces of a card, from tiles and headings to list lines and buttons, as free
 * functions that keep no state. Each one builds its widget under the parent it is given and
 * returns it for the caller to place. Texts come from makeLabel and icons from the named icon
 * helpers, while the button functions all end in _hoverBtn and differ in tints, label and tooltip.
 */
#include "app/screens/boost/tabs/safety/safety_parts.h"

#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace vantrel::boosttabs::safetyparts {

using namespace boostview;

QLabel* iconTile(const QString& icon, const QColor& color, int size, QWidget* parent) {
    auto* tile = new QLabel(parent);
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                            .arg(cssColor(withAlphaScaled(color, 0.14)))
                            .arg(size / 4));
    // Whole-number arithmetic: a 40 px tile gets a 22 px glyph (40 * 11 / 20) and, above, a 10 px
    // corner. The multiplication has to come first, as 11 / 20 alone is 0.
    const int glyph = size * 11 / 20;
    tile->setPixmap(namedIconPixmap(icon, color, glyph, tile->devicePixelRatioF()));
    return tile;
}

QWidget* cardHeading(const QString& icon, const QColor& color, const QString& title, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* glyph = new QLabel(row);
    glyph->setFixedSize(18, 18);
    glyph->setPixmap(namedIconPixmap(icon, color, 18, row->devicePixelRatioF()));
    layout->addWidget(glyph);
    auto* label = makeLabel(title, 14, palette::kText, QFont::Bold, row);
    label->setObjectName(QStringLiteral("cardTitle"));
    label->setWordWrap(true);
    // The stretch gives the title all the width the 18 px icon leaves, and a longer title wraps
    // within it.
    layout->addWidget(label, 1);
    return row;
}

QLabel* bodyText(const QString& text, QWidget* parent, double pixelSize) {
    auto* label = makeLabel(text, pixelSize, withAlphaScaled(palette::kText, 0.72), QFont::Normal, parent);
    label->setWordWrap(true);
    return label;
}

QWidget* _bulletLine(const QString& icon, const QColor& color, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("bulletLine"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* glyph = new QLabel(row);
    glyph->setFixedSize(15, 15);
    glyph->setPixmap(namedIconPixmap(icon, color, 15, row->devicePixelRatioF()));
    // The icon sits on the first line of a wrapped text.
    layout->addWidget(glyph, 0, Qt::AlignTop);
    auto* label = bodyText(text, row, 12);
    label->setObjectName(QStringLiteral("bulletText"));
    layout->addWidget(label, 1);
    return row;
}

QWidget* toneButton(const QString& icon, const QString& label, const QColor& color,
                    std::function<void()> onTap, const QString& tooltip, QWidget* parent) {
    // Read before onTap is moved into the button below: a moved-from function no longer tells
    // whether there was an action.
    const bool enabled = bool(onTap);
    const QColor fg = enabled ? color : withAlphaScaled(color, 0.5);
    // Without an action the hover fill equals the resting one (0.08 for both), so the pointer
    // changes nothing; with one it goes from 0.16 to 0.28.
    return _hoverBtn({.bg = withAlphaScaled(color, enabled ? 0.16 : 0.08),
                      .fg = fg,
                      .hoverBg = withAlphaScaled(color, enabled ? 0.28 : 0.08),
                      .icon = namedIcon(icon, fg),
                      .label = label,
                      .onTap = std::move(onTap),
                      .tooltip = tooltip},
                     parent);
}

QWidget* wideButton(const QString& icon, const QString& label, const QColor& color,
                    std::function<void()> onTap, const QString& tooltip, QWidget* parent) {
    QWidget* button = toneButton(icon, label, color, std::move(onTap), tooltip, parent);
    // Centring needs a horizontal layout in the hover button; with another kind, or none, the cast
    // gives null and the button stays as toneButton made it.
    if (auto* row = qobject_cast<QHBoxLayout*>(button->layout())) {
        row->setContentsMargins(14, 10, 14, 10);
        // Equal stretches before and after the content share the spare width, which centres it.
        row->insertStretch(0, 1);
        row->addStretch(1);
    }
    return button;
}

QWidget* iconButton(const QString& icon, const QColor& color, std::function<void()> onTap,
                    const QString& tooltip, QWidget* parent) {
    // The label is empty, so the tooltip is the only text that says what the button does.
    return _hoverBtn({.bg = withAlphaScaled(color, 0.10),
                      .fg = color,
                      .hoverBg = withAlphaScaled(color, 0.24),
                      .icon = namedIcon(icon, color),
                      .label = QString(),
                      .onTap = std::move(onTap),
                      .tooltip = tooltip},
                     parent);
}

QWidget* textButton(const QString& icon, const QString& label, const QColor& color,
                    std::function<void()> onTap, QWidget* parent) {
    return _hoverBtn({.bg = withAlphaScaled(color, 0.0),
                      .fg = color,
                      .hoverBg = withAlphaScaled(color, 0.12),
                      .icon = namedIcon(icon, color),
                      .label = label,
                      .onTap = std::move(onTap),
                      .tooltip = QString()},
                     parent);
}

}  // namespace vantrel::boosttabs::safetyparts
