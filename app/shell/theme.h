#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace vantrel::theme {

// The application's fixed dark surfaces; the primary colour follows the user's accent.
inline constexpr QRgb kDefaultAccent = 0xFF6B4FBB;
inline constexpr QRgb kPageBackground = 0xFF121212;
inline constexpr QRgb kSurface = 0xFF1E1E1E;
inline constexpr QRgb kSnackBar = 0xFF2A2A2A;
inline constexpr QRgb kSecondary = 0xFF4A90E2;
inline constexpr int kThemeAnimationMs = 200;

QPalette palette(const QColor& accent);
// Rules for the root view and everything inside it (dialogs parented to it included).
QString styleSheet(const QColor& accent);

}  // namespace vantrel::theme
