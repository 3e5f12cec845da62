#pragma once

#include <QColor>
#include <QString>

// The application's one palette: every colour a screen paints with that is not the user's accent, named
// after its role. The home side and the boost side keep tones of their own (their pages, panels and
// message colours differ on purpose), so each keeps its roles here rather than sharing a near match.
namespace vantrel::palette {

// The accent until the user picks one.
inline constexpr QColor kDefaultAccent{0x6B, 0x4F, 0xBB};

// --- The home side: the home screen, settings, account and the dialogs over them ---
inline constexpr QColor kPage{0x12, 0x12, 0x12};
inline constexpr QColor kSurface{0x1E, 0x1E, 0x1E};
inline constexpr QColor kSnackBar{0x2A, 0x2A, 0x2A};
inline constexpr QColor kLink{0x4A, 0x90, 0xE2};
inline constexpr QColor kHomePanel{0x1A, 0x1B, 0x1F};
inline constexpr QColor kLibraryPanel{0x17, 0x18, 0x1C};
inline constexpr QColor kRaised{0x1E, 0x1F, 0x24};
inline constexpr QColor kRaisedHover{0x2A, 0x2B, 0x31};
inline constexpr QColor kQuietButton{0x2A, 0x2B, 0x30};
// Input fields and information cards on a dark card.
inline constexpr QColor kField{0x26, 0x26, 0x26};
inline constexpr QColor kFieldFocused{0x2A, 0x2A, 0x2A};
// The cover shown while an interrupted driver installation resumes.
inline constexpr QColor kCover{0x0F, 0x0F, 0x10};
// Messages and actions.
inline constexpr QColor kError{0xEF, 0x53, 0x50};
inline constexpr QColor kErrorText{0xFF, 0x8A, 0x80};
inline constexpr QColor kErrorSnack{0xD3, 0x2F, 0x2F};
inline constexpr QColor kSuccess{0x4C, 0xAF, 0x50};
inline constexpr QColor kSuccessText{0xA5, 0xD6, 0xA7};
inline constexpr QColor kWarning{0xFB, 0xBF, 0x24};
inline constexpr QColor kDanger{0xFF, 0x52, 0x52};
inline constexpr QColor kDangerFill{0xE5, 0x39, 0x35};
// The side bar's entry into the boost screen.
inline constexpr QColor kBoostButton{0xE8, 0x45, 0x45};
inline constexpr QColor kDiscord{0x58, 0x65, 0xF2};

// --- The boost side: the boost screen and its tabs ---
inline constexpr QColor kBoostPage{0x0E, 0x10, 0x16};
inline constexpr QColor kBoostPanel{0x16, 0x19, 0x21};
inline constexpr QColor kCard{0x1B, 0x1E, 0x27};
inline constexpr QColor kText{0xFF, 0xFF, 0xFF};
inline constexpr QColor kDimText{0xFF, 0xFF, 0xFF, 0x8C};
inline constexpr QColor kHairline{0xFF, 0xFF, 0xFF, 0x12};
// Tones that carry a meaning whatever the accent: danger, caution, information, success.
inline constexpr QColor kToneDanger{0xEF, 0x53, 0x50};
inline constexpr QColor kToneCaution{0xFF, 0xB3, 0x00};
inline constexpr QColor kToneInfo{0x42, 0xA5, 0xF5};
inline constexpr QColor kToneSuccess{0x66, 0xBB, 0x6A};

// White at the given opacity (0 to 1): the dark theme's text and hairline shades.
QColor white(qreal opacity);

}  // namespace vantrel::palette

namespace vantrel {

// The colour with its alpha set to `alpha` (0 to 1), whatever its own alpha was.
QColor withAlphaSet(QColor color, qreal alpha);
// The colour with its own alpha multiplied by `factor` (0 to 1): a translucent colour stays fainter.
QColor withAlphaScaled(QColor color, qreal factor);
// The one way a colour enters a style sheet: #RRGGBB when opaque, else #AARRGGBB.
QString cssColor(const QColor& color);

}  // namespace vantrel
