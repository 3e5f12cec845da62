#pragma once

#include "app/widgets/palette.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

// The application's Qt palette and the style sheets of its shared parts. Screens take their colours
// and style sheets from here, never from strings of their own, so one change restyles every screen.
namespace vantrel::theme {

// Colours come from the one palette (app/widgets/palette.h); this file turns them into Qt palettes and
// style sheets.
inline constexpr int kThemeAnimationMs = 200;

QPalette palette(const QColor& accent);
// Rules for the root view and everything inside it (dialogs parented to it included).
QString styleSheet(const QColor& accent);

// --- Colours ---

// The accent lightened enough to read as text on a dark card.
QColor readableAccent(const QColor& accent);
// Style sheets cut the palette's inheritance, so the accent is set on each widget that draws with it.
void applyAccent(QWidget* widget, const QColor& accent);

// --- Style sheets of the shared parts ---

// A label that keeps its look whatever a style sheet of the window behind it says.
QString labelStyle(double pixelSize, const QColor& color, int weight = 400);
// A full screen's own background, with the dark tool-tips shown over it.
QString screenStyle(const QString& objectName, const QColor& background);
// A plain widget's background, by object name.
QString backgroundStyle(const QString& objectName, const QColor& background);
// A flat rounded panel (a card without a header), by object name.
QString panelStyle(const QString& objectName, const QColor& background, int radius,
                   const QColor& border = Qt::transparent);
// A hairline between two groups.
QString dividerStyle(const QColor& color);
// A round patch behind an icon.
QString roundPatchStyle(const QColor& background, int radius);

// A solid rounded button; `leftAligned` for the home screen's side-bar entries.
QString filledButtonStyle(const QColor& background, const QColor& text = Qt::white, bool leftAligned = true);
// A button that is only its text.
QString textButtonStyle(const QColor& text);
// A quiet button (back, cancel).
QString quietButtonStyle(const QColor& background, const QColor& text);
// A square tool button with a raised surface.
QString raisedToolButtonStyle(int radius);
// A tool button in the accent colour.
QString accentToolButtonStyle(const QColor& accent, int radius);
// A tool button with no surface until hovered (a dialog's close button).
QString bareToolButtonStyle(int radius);
// A checkable chip; checked it takes the accent.
QString chipStyle(const QColor& accent);
// A pill that counts something, in the accent.
QString badgeStyle(const QColor& accent);
// The text field (one line or several) of a dark card.
QString fieldStyle(const QColor& accent);
// A tinted message box by object name (error or success colour).
QString bannerStyle(const QString& objectName, const QColor& color);
// A busy bar without text in the accent.
QString progressBarStyle(const QColor& accent);
// A horizontal slider: a thin track filled with `fill` up to a round white knob.
QString sliderStyle(const QColor& fill);
// A dialog's plain background.
QString dialogStyle(const QColor& background);

// A transparent scroll area whose page stays transparent too (the parent paints the surface).
QString transparentScrollAreaStyle();
// The same with a thin vertical scroll bar; `margin` is the style-sheet margin of the bar.
QString thinScrollAreaStyle(int width, const QColor& handle, int handleRadius, const QString& margin = {});

}  // namespace vantrel::theme
