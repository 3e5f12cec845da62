/*
 * Builds the two halves of the dark look from one accent colour: a palette for what widgets paint
 * from colour roles, and a style sheet for what is written as selectors. The surfaces are fixed;
 * the accent reaches the highlight roles of the palette and, in three shades, the buttons, focus
 * borders and selections of the sheet. Both functions depend on their argument alone, so they can
 * be called again for each step of a fading accent.
 */
#include "app/shell/theme.h"

namespace vantrel::theme {

namespace {
// Opaque colours become #rrggbb. Others need the eight-digit form, which Qt reads with the alpha
// first, as in #80ffffff for half-transparent white.
QString css(const QColor& c) {
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}
}  // namespace

QPalette palette(const QColor& accent) {
    const QColor page(kPageBackground), surface(kSurface), white(Qt::white);
    // 179 of 255 is about 70 % white.
    const QColor secondaryText(255, 255, 255, 179);
    QPalette p;
    // Both groups get the same colours, so the window does not change its look when it loses the
    // focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, page);
        p.setColor(group, QPalette::WindowText, white);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, QColor(0xFF262626));
        p.setColor(group, QPalette::Text, white);
        // 97 of 255 is about 38 %, the opacity the style sheet also gives to the text of disabled
        // buttons.
        p.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 97));
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, white);
        p.setColor(group, QPalette::BrightText, white);
        p.setColor(group, QPalette::Highlight, accent);
        p.setColor(group, QPalette::HighlightedText, white);
        p.setColor(group, QPalette::ToolTipBase, QColor(kSnackBar));
        p.setColor(group, QPalette::ToolTipText, white);
        p.setColor(group, QPalette::Link, QColor(kSecondary));
        p.setColor(group, QPalette::LinkVisited, QColor(kSecondary).darker(120));
        p.setColor(group, QPalette::Light, QColor(0xFF3A3A3A));
        p.setColor(group, QPalette::Midlight, QColor(0xFF2E2E2E));
        p.setColor(group, QPalette::Mid, QColor(0xFF242424));
        p.setColor(group, QPalette::Dark, QColor(0xFF0C0C0C));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    // Disabled roles that are not listed here keep what a default-constructed palette holds.
    p.setColor(QPalette::Disabled, QPalette::Window, page);
    p.setColor(QPalette::Disabled, QPalette::Base, surface);
    p.setColor(QPalette::Disabled, QPalette::Button, surface);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(255, 255, 255, 97));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 97));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 97));
    // darker(150) divides the brightness by 1.5, so a value of 187 drops to about 125.
    p.setColor(QPalette::Disabled, QPalette::Highlight, accent.darker(150));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, secondaryText);
    return p;
}

QString styleSheet(const QColor& accent) {
    const QString a = css(accent);
    // 115 stands for a factor of 1.15 on the HSV value: hovering multiplies by it, pressing
    // divides. For #6B4FBB, whose value is 187, that gives about 215 and 163.
    const QString aHover = css(accent.lighter(115));
    const QString aPressed = css(accent.darker(115));
    // One arg call fills the sheet: %1 is the plain accent and is replaced wherever it occurs, %2
    // the hover shade, %3 the pressed one. The first rule matches an object name, so a root view
    // with another name would lose its background.
    return QStringLiteral(
               "#vantrelApp { background-color: #121212; color: #FFFFFF; }\n"
               "QDialog { background-color: #1E1E1E; color: #FFFFFF; }\n"
               "QToolTip { background-color: #2A2A2A; color: #FFFFFF; border: 1px solid #3A3A3A;"
               " padding: 4px 8px; border-radius: 6px; }\n"
               "QPushButton { background-color: %1; color: #FFFFFF; border: none; border-radius: 8px;"
               " padding: 8px 16px; font-weight: 600; }\n"
               "QPushButton:hover { background-color: %2; }\n"
               "QPushButton:pressed { background-color: %3; }\n"
               "QPushButton:disabled { background-color: #2A2A2A; color: rgba(255,255,255,0.38); }\n"
               "QPushButton[flat=\"true\"] { background-color: transparent; color: %1; }\n"
               "QPushButton[flat=\"true\"]:hover { background-color: rgba(255,255,255,0.06); }\n"
               "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox { background-color: #1E1E1E;"
               " color: #FFFFFF; border: 1px solid #333333; border-radius: 8px; padding: 6px 8px;"
               " selection-background-color: %1; }\n"
               "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus {"
               " border: 1px solid %1; }\n"
               "QMenu { background-color: #1E1E1E; color: #FFFFFF; border: 1px solid #333333; padding: 4px; "
               "}\n"
               "QMenu::item { padding: 6px 18px; border-radius: 4px; }\n"
               "QMenu::item:selected { background-color: %1; }\n"
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
               "QScrollBar::handle:vertical { background: #3A3A3A; border-radius: 5px; min-height: 32px; }\n"
               "QScrollBar::handle:vertical:hover { background: #4A4A4A; }\n"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }\n"
               "QScrollBar::handle:horizontal { background: #3A3A3A; border-radius: 5px; min-width: 32px; }\n"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
        .arg(a, aHover, aPressed);
}

}  // namespace vantrel::theme
