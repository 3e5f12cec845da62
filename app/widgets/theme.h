#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

// The application's one palette and the style sheets of its shared parts. Screens take their colours
// and style sheets from here, never from strings of their own, so one change restyles every screen.
namespace vantrel::theme {

// The application's fixed dark surfaces; the primary colour follows the user's accent.
inline constexpr QRgb kDefaultAccent = 0xFF6B4FBB;
inline constexpr QRgb kPageBackground = 0xFF121212;
inline constexpr QRgb kSurface = 0xFF1E1E1E;
inline constexpr QRgb kSnackBar = 0xFF2A2A2A;
inline constexpr QRgb kSecondary = 0xFF4A90E2;
inline constexpr int kThemeAnimationMs = 200;

// Panels and raised parts of the home screen and its dialogs.
inline constexpr QRgb kPanel = 0xFF1A1B1F;
inline constexpr QRgb kLibraryPanel = 0xFF17181C;
inline constexpr QRgb kRaised = 0xFF1E1F24;
inline constexpr QRgb kRaisedHover = 0xFF2A2B31;
inline constexpr QRgb kQuietButton = 0xFF2A2B30;
// Input fields and information cards on a dark card.
inline constexpr QRgb kField = 0xFF262626;
inline constexpr QRgb kFieldFocused = 0xFF2A2A2A;
// The cover shown while an interrupted driver installation resumes.
inline constexpr QRgb kCover = 0xFF0F0F10;
// Messages and actions.
inline constexpr QRgb kError = 0xFFEF5350;
inline constexpr QRgb kErrorText = 0xFFFF8A80;
inline constexpr QRgb kErrorSnack = 0xFFD32F2F;
inline constexpr QRgb kSuccess = 0xFF4CAF50;
inline constexpr QRgb kSuccessText = 0xFFA5D6A7;
inline constexpr QRgb kWarning = 0xFFFBBF24;
inline constexpr QRgb kDanger = 0xFFFF5252;
inline constexpr QRgb kDangerFill = 0xFFE53935;
inline constexpr QRgb kBoost = 0xFFE84545;
inline constexpr QRgb kDiscord = 0xFF5865F2;

QPalette palette(const QColor& accent);
// Rules for the root view and everything inside it (dialogs parented to it included).
QString styleSheet(const QColor& accent);

// --- Colours ---

// The colour with the given opacity (0 to 1), whatever its own.
QColor withAlpha(QColor color, qreal alpha);
// White at the given opacity: the dark theme's text and hairline shades.
QColor white(qreal alpha);
// The accent lightened enough to read as text on a dark card.
QColor readableAccent(const QColor& accent);
// A style-sheet colour: #RRGGBB when opaque, else #AARRGGBB.
QString css(const QColor& color);
// Style sheets cut the palette's inheritance, so the accent is set on each widget that draws with it.
void applyAccent(QWidget* widget, const QColor& accent);

// --- Style sheets of the shared parts ---

// A label that keeps its look whatever a style sheet of the window behind it says.
QString labelStyle(int pixelSize, const QColor& color, int weight = 400);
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
