#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace vantrel {

// The application's line icons, drawn with QPainter on a 24 x 24 grid, so no screen needs an icon font
// or image files. The boost screen's tabs name theirs instead (app/widgets/boost_icons.h).
enum class Glyph {
    Rocket,
    Search,
    Close,
    ArrowRight,
    Edit,
    Delete,
    MoreVert,
    DragIndicator,
    Add,
    Folder,
    Image,
    Keyboard,
    Error,
    List,
    Label,
    Help,
    Settings,
    Upload,
    WavingHand,
    CheckCircle,
    Dashboard,
    Apps,
    // Account
    Person,
    PersonAdd,
    Lock,
    Eye,
    EyeOff,
    SignIn,
    SignOut,
    Discord,
    Account,
    Bolt,
    // Importing
    File,
    Files,
    Checklist,
    Computer,
    Refresh,
    // Help and feedback
    Book,
    Feedback,
    // Settings
    ArrowBack,
    ChevronRight,
    Badge,
    Palette,
    Desktop,
    Review,
    Bell,
    Update,
    Brush,
    Check,
    DoneAll,
};

// Draws the glyph inside `box` (designed on a 24 × 24 grid) in `color`.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);
QPixmap glyphPixmap(Glyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon glyphIcon(Glyph glyph, const QColor& color, int size = 24);

}  // namespace vantrel
