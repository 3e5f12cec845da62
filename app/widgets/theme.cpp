/*
 * Builds the dark look as data: one QPalette and a set of style sheet strings, computed anew on
 * each call with no state kept. A typical builder turns its colours into text with cssColor and
 * fills the numbered places of a template through QString::arg. Each arg call takes the lowest
 * numbers still open, so where calls are chained their order must follow the numbers. A selector
 * with an object name matches only a widget whose objectName is the same text, while a selector by
 * type also reaches matching children. Only applyAccent touches a widget; the other results take
 * effect when a caller sets them.
 */
#include "app/widgets/theme.h"

#include <QWidget>

#include <algorithm>

namespace vantrel::theme {

QPalette palette(const QColor& accent) {
    // Before :: the compiler looks up only namespaces, types and templates, so palette::kPage
    // reaches the colours of palette.h and not this function of the same name.
    const QColor page(palette::kPage), surface(palette::kSurface), white(Qt::white);
    const QColor secondaryText(255, 255, 255, 179);
    QPalette p;
    // Active and Inactive get the same colours, so nothing changes shade when the window loses
    // focus. Disabled is filled separately below; the roles not set there keep what a
    // default-constructed QPalette holds.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, page);
        p.setColor(group, QPalette::WindowText, white);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, QColor(0xFF262626));
        p.setColor(group, QPalette::Text, white);
        // Translucent colours are given as four components because QColor ignores the alpha byte
        // of a single 0xAARRGGBB number. Alpha 97 of 255 is about 0.38, the strength styleSheet()
        // gives the text of disabled buttons.
        p.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 97));
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, white);
        p.setColor(group, QPalette::BrightText, white);
        p.setColor(group, QPalette::Highlight, accent);
        p.setColor(group, QPalette::HighlightedText, white);
        p.setColor(group, QPalette::ToolTipBase, QColor(palette::kSnackBar));
        p.setColor(group, QPalette::ToolTipText, white);
        p.setColor(group, QPalette::Link, QColor(palette::kLink));
        p.setColor(group, QPalette::LinkVisited, QColor(palette::kLink).darker(120));
        p.setColor(group, QPalette::Light, QColor(0xFF3A3A3A));
        p.setColor(group, QPalette::Midlight, QColor(0xFF2E2E2E));
        p.setColor(group, QPalette::Mid, QColor(0xFF242424));
        p.setColor(group, QPalette::Dark, QColor(0xFF0C0C0C));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    p.setColor(QPalette::Disabled, QPalette::Window, page);
    p.setColor(QPalette::Disabled, QPalette::Base, surface);
    p.setColor(QPalette::Disabled, QPalette::Button, surface);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(255, 255, 255, 97));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 97));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 97));
    // darker(150) divides the brightness by 1.5, so a disabled selection keeps the accent's hue at
    // two thirds of its brightness.
    p.setColor(QPalette::Disabled, QPalette::Highlight, accent.darker(150));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, secondaryText);
    return p;
}

// The hover and pressed shades are derived from the accent: lighter(115) multiplies its brightness
// by 1.15 and darker(115) divides it by 1.15.
QString styleSheet(const QColor& accent) {
    const QString a = cssColor(accent);
    const QString aHover = cssColor(accent.lighter(115));
    const QString aPressed = cssColor(accent.darker(115));
    // Rule order matters here. The flat button rule weighs the same as the plain hover and pressed
    // rules, so it wins by coming later, and a flat button does not fill with the accent when
    // pressed. The pressed rule likewise follows the hover rule, since a pressed button is usually
    // hovered too.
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

// --- Colours ---

QColor readableAccent(const QColor& accent) {
    // Works in HSL so that only the lightness rises and the hue stays. Pure blue has lightness
    // 0.5; raised to 0.72 it becomes about rgb(112, 112, 255).
    QColor c = accent.toHsl();
    // An accent already at 0.72 or above keeps its lightness. The min guards against a saturation
    // rounded just above 1, which setHslF rejects as out of range. With no alpha passed, a
    // lightened colour comes out opaque.
    if (c.lightnessF() < 0.72f) c.setHslF(c.hslHueF(), std::min(1.0f, c.hslSaturationF()), 0.72f);
    return c.toRgb();
}

// Starts from the widget's current palette so the other roles survive. Without a group argument,
// setColor writes Active, Inactive and Disabled alike, so the darker disabled highlight from
// palette() is replaced as well.
void applyAccent(QWidget* widget, const QColor& accent) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Highlight, accent);
    widget->setPalette(p);
}

// --- Style sheets ---

QString labelStyle(double pixelSize, const QColor& color, int weight) {
    QString sheet =
        QStringLiteral("QLabel { color: %1; background: transparent; border: none; font-weight: %2;")
            .arg(cssColor(color))
            .arg(weight);
    // A size of 0 or less leaves font-size out, and the label keeps the size it would otherwise
    // have. The rule is closed only afterwards, so the optional part lands inside the braces.
    if (pixelSize > 0) sheet += QStringLiteral(" font-size: %1px;").arg(pixelSize);
    return sheet + QStringLiteral(" }");
}

// The background is tied to the object name and stays on the screen itself, while the tool-tip
// rule has no name and covers the tool-tips of the widgets inside.
QString screenStyle(const QString& objectName, const QColor& background) {
    return backgroundStyle(objectName, background) +
           QStringLiteral(" QToolTip { color: white; background: %1; border: none; padding: 6px; }")
               .arg(cssColor(QColor(palette::kSnackBar)));
}

// The name keeps the background from cascading into child widgets. A custom QWidget subclass shows
// it only with Qt::WA_StyledBackground set or a paintEvent that draws the styled background.
QString backgroundStyle(const QString& objectName, const QColor& background) {
    return QStringLiteral("QWidget#%1 { background: %2; }").arg(objectName, cssColor(background));
}

QString panelStyle(const QString& objectName, const QColor& background, int radius, const QColor& border) {
    QString sheet = QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px;")
                        .arg(objectName, cssColor(background))
                        .arg(radius);
    // A fully transparent border is left out, not drawn unseen, because even an invisible 1px
    // border would take a pixel from the content on each side.
    if (border.alpha() > 0) sheet += QStringLiteral(" border: 1px solid %1;").arg(cssColor(border));
    return sheet + QStringLiteral(" }");
}

// Bare declarations without a selector apply to the widget they are set on and to its children, so
// this suits a childless line widget.
QString dividerStyle(const QColor& color) {
    return QStringLiteral("background: %1; border: none;").arg(cssColor(color));
}

// The patch is a full circle only when radius is half the label's side, such as 20 for a 40 by 40
// label; the size is not set here.
QString roundPatchStyle(const QColor& background, int radius) {
    return QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
        .arg(cssColor(background))
        .arg(radius);
}

// All seven texts go in through one arg call, so their numbers need not follow their order in the
// template. The disabled rule stands after the hover rule because both weigh the same: a disabled
// button under the pointer must not light up. Centred buttons get 4px at the sides instead of
// 10px, which leaves more room for the text.
QString filledButtonStyle(const QColor& background, const QColor& text, bool leftAligned) {
    return QStringLiteral(
               "QPushButton { color: %2; background: %1; border: none; border-radius: 10px;"
               " padding: %4; font-size: 13px; font-weight: 700; text-align: %5; }"
               " QPushButton:hover { background: %3; }"
               " QPushButton:disabled { color: %6; background: %7; }")
        .arg(cssColor(background), cssColor(text), cssColor(background.lighter(118)),
             leftAligned ? QStringLiteral("10px 10px") : QStringLiteral("10px 4px"),
             leftAligned ? QStringLiteral("left") : QStringLiteral("center"),
             cssColor(palette::white(90 / 255.0)), cssColor(palette::white(18 / 255.0)));
}

// The divisor must stay 255.0: in whole numbers 70 / 255 is 0, while 70 / 255.0 is about 0.27.
QString textButtonStyle(const QColor& text) {
    return QStringLiteral(
               "QPushButton { color: %1; background: transparent; border: none; padding: 6px 12px;"
               " font-weight: 700; } QPushButton:disabled { color: %2; }")
        .arg(cssColor(text), cssColor(palette::white(70 / 255.0)));
}

QString quietButtonStyle(const QColor& background, const QColor& text) {
    return QStringLiteral(
               "QPushButton { color: %2; background: %1; border: none; border-radius: 8px;"
               " padding: 8px 16px; font-weight: %3; }")
        .arg(cssColor(background), cssColor(text))
        .arg(background.alpha() == 0 ? 600 : 700);
}

// The chain fills %1 and %2 with the two colours, then %3 with the radius, then %4 with the hover
// colour; swapping calls would put a colour where the radius belongs.
QString raisedToolButtonStyle(int radius) {
    return QStringLiteral(
               "QToolButton { background: %1; border: 1px solid %2; border-radius: %3px; }"
               " QToolButton:hover { background: %4; }")
        .arg(cssColor(QColor(palette::kRaised)), cssColor(palette::white(25 / 255.0)))
        .arg(radius)
        .arg(cssColor(QColor(palette::kRaisedHover)));
}

QString accentToolButtonStyle(const QColor& accent, int radius) {
    return QStringLiteral(
               "QToolButton { background: %1; border: none; border-radius: %3px; }"
               " QToolButton:hover { background: %2; }")
        .arg(cssColor(accent), cssColor(accent.lighter(118)))
        .arg(radius);
}

// Here the radius is %1 and so goes first. The pressed rule comes last to win over hover, which
// holds at the same time.
QString bareToolButtonStyle(int radius) {
    return QStringLiteral(
               "QToolButton { background: transparent; border: none; border-radius: %1px; }"
               " QToolButton:hover { background: %2; } QToolButton:pressed { background: %3; }")
        .arg(radius)
        .arg(cssColor(palette::white(0.08)), cssColor(palette::white(0.14)));
}

// Checking recolours the border and keeps its 1px width, so the chip does not change size and its
// neighbours do not move.
QString chipStyle(const QColor& accent) {
    return QStringLiteral(
               "QPushButton { color: white; background: %2; border: 1px solid %3; border-radius: 11px;"
               " padding: 4px 12px; font-size: 12px; }"
               " QPushButton:checked { background: %1; border-color: %1; }")
        .arg(cssColor(accent), cssColor(palette::white(14 / 255.0)), cssColor(palette::white(30 / 255.0)));
}

QString badgeStyle(const QColor& accent) {
    return QStringLiteral(
               "QLabel { color: white; background: %1; border-radius: 10px; padding: 3px 10px;"
               " font-weight: 700; font-size: 12px; }")
        .arg(cssColor(accent));
}

// Every state has a 1px border, so the text does not shift. The focus rule follows the hover rule
// so that a focused field keeps its accent border under the pointer. That border uses
// readableAccent, since a dark accent would hardly show on the dark field.
QString fieldStyle(const QColor& accent) {
    return QStringLiteral(
               "QLineEdit, QPlainTextEdit { background: %1; color: #FFFFFF; border: 1px solid %4;"
               " border-radius: 12px; padding: 0 6px; selection-background-color: %2;"
               " lineedit-password-character: 8226; }"
               " QLineEdit:hover, QPlainTextEdit:hover { border: 1px solid %5; }"
               " QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid %3; background: %6; }")
        .arg(cssColor(QColor(palette::kField)), cssColor(withAlphaSet(accent, 0.6)),
             cssColor(readableAccent(accent)), cssColor(palette::white(0.08)), cssColor(palette::white(0.16)),
             cssColor(QColor(palette::kFieldFocused)));
}

// Fill and border share one colour at strengths 0.12 and 0.4, so a single argument tints the whole
// banner.
QString bannerStyle(const QString& objectName, const QColor& color) {
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
        .arg(objectName, cssColor(withAlphaSet(color, 0.12)), cssColor(withAlphaSet(color, 0.4)));
}

QString progressBarStyle(const QColor& accent) {
    return QStringLiteral(
               "QProgressBar { background: %2; border: none; } QProgressBar::chunk { background: %1; }")
        .arg(cssColor(accent), cssColor(palette::white(15 / 255.0)));
}

// The knob's numbers depend on each other. The -5px margins stretch it beyond the 6px groove to
// 16px high, and 12px plus two 2px borders make it 16px wide, so radius 8px gives a circle. The
// minimum height of 22px leaves room for it. The sub-page is the part before the knob, which shows
// the value.
QString sliderStyle(const QColor& fill) {
    return QStringLiteral(
               "QSlider { background: transparent; min-height: 22px; }"
               " QSlider::groove:horizontal { height: 6px; border-radius: 3px; background: %2; }"
               " QSlider::sub-page:horizontal { height: 6px; border-radius: 3px; background: %1; }"
               " QSlider::handle:horizontal { width: 12px; margin: -5px 0; border-radius: 8px;"
               " background: white; border: 2px solid %3; }")
        .arg(cssColor(fill), cssColor(palette::white(0.12)), cssColor(withAlphaSet(QColor(Qt::black), 0.35)));
}

QString dialogStyle(const QColor& background) {
    return QStringLiteral("QDialog { background: %1; }").arg(cssColor(background));
}

// The two child steps lead from the scroll area through its viewport to the page. Widgets deeper
// in the page are not matched and keep their own backgrounds.
QString transparentScrollAreaStyle() {
    return QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; "
        "}");
}

// Zero-height line buttons remove the arrows, and the 30px minimum keeps the handle easy to grab
// on a long page. An empty margin becomes 0, because a margin declaration without a value would
// not parse.
QString thinScrollAreaStyle(int width, const QColor& handle, int handleRadius, const QString& margin) {
    return transparentScrollAreaStyle() +
           QStringLiteral(
               " QScrollBar:vertical { background: transparent; width: %1px; margin: %2; }"
               " QScrollBar::handle:vertical { background: %3; border-radius: %4px; min-height: 30px; }"
               " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
               .arg(width)
               .arg(margin.isEmpty() ? QStringLiteral("0") : margin, cssColor(handle))
               .arg(handleRadius);
}

}  // namespace vantrel::theme
