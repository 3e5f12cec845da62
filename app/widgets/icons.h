#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QLabel;
class QPainter;
class QWidget;

// Every icon of the application, from one header. Three sources, each for what it does best:
// - named line icons, drawn from small vector outlines and picked by name (the one way to get an icon by
//   name; unknown names give a small dot);
// - painted glyphs, a fixed set drawn with QPainter code on a 24 x 24 grid and picked by enum;
// - the application's own window and tray icons, rendered from the vector files built into the library.
// All of them stay sharp at any scale and need no icon font, image file or image plug-in.
namespace vantrel {

// --- Named line icons ---
QIcon namedIcon(const QString& name, const QColor& color);
QPixmap namedIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// The named icon in the colour, as a fixed square label of `size` pixels.
QLabel* namedIconLabel(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);

// --- Painted glyphs ---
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
    // Calibration
    Play,
    Timer,
};

// Draws the glyph inside `box` (designed on a 24 × 24 grid) in `color`.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);
QPixmap glyphPixmap(Glyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon glyphIcon(Glyph glyph, const QColor& color, int size = 24);

// --- The application's own icons ---
QIcon vantrelWindowIcon();
QIcon vantrelTrayIcon();

}  // namespace vantrel
