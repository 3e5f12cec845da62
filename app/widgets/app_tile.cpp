/*
 * Shows one launcher entry as a card with its icon and name, and turns mouse input into calls on
 * the owner's callbacks. Hover drives both the growth animation and the overlay children (menu
 * button, grip), which _syncOverlays creates when first wanted and then places and shows. Painting
 * goes through _nameLayout and several caches, so a tile at rest mostly copies ready pixmaps. A
 * grid may hand a tile to another entry with reuse, but only while isIdle holds; the flags and the
 * callback counter exist for that. Long operations and drags can outlive the tile, so they hold it
 * through QPointer.
 */
#include "app/widgets/app_tile.h"

#include "app/common/async.h"
#include "app/common/display_path.h"
#include "app/widgets/icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vantrel {

namespace {

// One source shared by all tiles. While it is empty, appTilePointerPos falls back to the real
// cursor.
std::function<QPoint()>& appTilePointerSource() {
    static std::function<QPoint()> source;
    return source;
}

QPoint appTilePointerPos() {
    const auto& source = appTilePointerSource();
    return source ? source() : QCursor::pos();
}

QColor alpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}

// Marks a tile as busy while one of its callbacks runs: the owner may rebuild its grid from inside the
// callback, and must not hand the tile (and the callback being run) to another entry then.
struct InCallback {
    // A counter rather than a flag, so that nested callbacks keep the tile busy until the
    // outermost one has returned.
    explicit InCallback(int& depth) : _depth(depth) { ++_depth; }
    ~InCallback() { --_depth; }
    int& _depth;
};

// Room kept around the card so that hover growth and the shadow stay inside the widget.
constexpr int kOuter = AppTile::kCardMargin;
constexpr int kMenuButtonSize = 24;
constexpr int kCornerGap = 6;

// The selection box, drawn here: a styled indicator would show its checked colour without a tick.
class TileCheckBox : public QCheckBox {
public:
    explicit TileCheckBox(QWidget* parent) : QCheckBox(parent) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by one pixel because the 2 px pen is centred on the outline: in the 18 px widget
        // the box runs from 1 to 17 and its stroke from 0 to 18, so nothing is cut off.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor accent = palette().color(QPalette::Highlight);
        if (isChecked()) {
            p.setPen(QPen(accent, 2));
            p.setBrush(accent);
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 150), 2));
            p.setBrush(QColor(0, 0, 0, 90));
        }
        p.drawRoundedRect(box, 4, 4);
        if (!isChecked()) return;
        QPainterPath tick;
        // The tick's points are fractions of the box: with a 16 px box at (1, 1) it starts at
        // about (4.8, 9.3).
        tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.71);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.32);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    // The whole box answers, not only a style's indicator rectangle.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace

// The grip in the tile's top-right corner; dragging it carries the entry's id.
class AppTileGrip : public QWidget {
public:
    explicit AppTileGrip(AppTile* tile) : QWidget(tile), _tile(tile) {
        setObjectName(QStringLiteral("tileDragGrip"));
        setFixedSize(24, 24);
        setCursor(Qt::OpenHandCursor);
        setToolTip(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_tile->_dragging) p.setOpacity(0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(255 * 0.35)));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        paintGlyph(p, Glyph::DragIndicator, QRectF(4, 4, 16, 16), Qt::white);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            _pressPos = e->position().toPoint();
            setCursor(Qt::ClosedHandCursor);
        }
        // Accepted whatever the button, so the press does not travel on to the tile, where it
        // would start a tap or a long press.
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        setCursor(Qt::OpenHandCursor);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        if ((e->position().toPoint() - _pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        // drag->exec runs its own event loop, in which the grid can delete the tile. The grip is
        // the tile's child and goes with it, so after exec nothing of this object may be touched
        // before the pointer has been checked.
        QPointer<AppTile> tile(_tile);
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kAppIdMimeType), tile->app().id.toUtf8());
        mime->setText(tile->app().id);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const QPixmap card = tile->_buildDragFeedback();
        drag->setPixmap(card);
        // The hot spot is the place where the grip was pressed, so the small card hangs from the
        // pointer at that same offset.
        drag->setHotSpot(
            QPoint(std::min(_pressPos.x(), card.width() - 1), std::min(_pressPos.y(), card.height() - 1)));
        // Set before exec: it keeps isIdle false, so the tile is not reused in mid-drag, and keeps
        // the grip visible and faded.
        tile->_dragging = true;
        update();
        drag->exec(Qt::MoveAction);
        // The grid may have been rebuilt under the drag (the move notifies): the tile can be gone.
        if (!tile) return;
        tile->_dragging = false;
        // No leave event reaches a tile during a drag: the pointer is over the drop place now, and the
        // moved tile must not keep its hover look (and grip) there.
        tile->_setHovered(tile->rect().contains(tile->mapFromGlobal(appTilePointerPos())));
        // Needed even after _setHovered, which returns early when the hover state has not changed.
        // If moveEvent already ended the hover during the drag, only this call hides the grip
        // again.
        tile->_syncOverlays();
        setCursor(Qt::OpenHandCursor);
        update();
    }

private:
    AppTile* _tile;
    QPoint _pressPos;
};

AppTile::AppTile(AppItem app, Callbacks callbacks, bool selectionMode, bool isSelected, double scale,
                 QWidget* parent)
    : QWidget(parent),
      _app(std::move(app)),
      _callbacks(std::move(callbacks)),
      _selectionMode(selectionMode),
      _isSelected(isSelected),
      _scale(scale) {
    setObjectName(QStringLiteral("appTile"));
    setProperty("appId", _app.id);
    setAttribute(Qt::WA_Hover, false);
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(_app.name + QLatin1Char('\n') + displayPath(_app.executablePath));
    // Hover moves restart the tool-tip's rest time.
    setMouseTracking(true);
    // Checked at each build of the tile, so an icon deleted since the last look falls back at once.
    _iconFileExists = _app.iconPath && !_app.iconPath->isEmpty() && QFileInfo(*_app.iconPath).isFile();
    setFixedHeight(heightFor(_scale));
    _syncOverlays();
}

// Any state tied to the current entry or to the pointer makes the tile busy: a running callback,
// hover, a press, a drag, a launch, a menu that is open or whose chosen action is still queued.
// The owner has to ask this before reuse, where the check is an assertion and so is absent from
// release builds.
bool AppTile::isIdle() const {
    return _inCallback == 0 && !_isHovered && !_pressed && !_dragging && !_isLaunching && !_dropHover &&
           !_menuActionPending && !(_menu && _menu->isVisible());
}

// Gives the widget to another entry without building a new one. Everything derived from the old
// entry must be reset here, so a new cache or per-entry flag needs a line in this method too. The
// drop target is cleared as well, and the tile refuses drags until setDropTarget is called again.
void AppTile::reuse(AppItem app, Callbacks callbacks, bool selectionMode, bool isSelected, double scale) {
    Q_ASSERT(isIdle());
    _app = std::move(app);
    _callbacks = std::move(callbacks);
    _dropTarget = {};
    _selectionMode = selectionMode;
    _isSelected = isSelected;
    _scale = scale;
    if (_controller) _controller->stop();
    // The animation may have been stopped halfway, which would leave the card drawn at a size
    // between rest and hover.
    _growth = 1.0;
    _longPressFired = false;
    if (_longPressTimer) _longPressTimer->stop();
    if (_menu) _menu->deleteLater();
    setProperty("appId", _app.id);
    setToolTip(_app.name + QLatin1Char('\n') + displayPath(_app.executablePath));
    _iconFileExists = _app.iconPath && !_app.iconPath->isEmpty() && QFileInfo(*_app.iconPath).isFile();
    _iconLoaded = false;
    _icon = QPixmap();
    // No real width is -1, so the next _nameLines call lays the text out again. Its cache is
    // compared by width and font only and would otherwise return the old entry's name.
    _nameLinesWidth = -1;
    _nameLinesFont.clear();
    setFixedHeight(heightFor(_scale));
    _syncOverlays();
    update();
}

AppTile::~AppTile() {
    if (_menu) _menu->deleteLater();
}

// The scale is held to 0.25 to 1.5, and the last two values have limits of their own so they stay
// usable on small tiles. At scale 0.5 they would be 7 and 5 but are raised to 8 and 6, while the
// three before them shrink freely to 24, 3 and 7. Above scale 1 the last two stay at 14 and 10.
AppTile::Metrics AppTile::metricsFor(double scale) {
    const qreal s = std::clamp(scale, 0.25, 1.5);
    return Metrics{s, 48 * s, 6 * s, 14 * s, std::clamp(14 * s, 8.0, 14.0), std::clamp(10 * s, 6.0, 10.0)};
}

int AppTile::heightFor(double scale) {
    return 2 * kOuter + cardHeightFor(scale);
}

int AppTile::cardHeightFor(double scale) {
    const Metrics m = metricsFor(scale);
    // Two lines of the name at about 1.3 line height, whatever the name is, so rows stay aligned.
    return int(std::ceil(2 * m.inset + m.iconSize + m.gap + 2 * 1.3 * m.nameFontSize + 8 * m.s));
}

// The width given is the card's. The margin for shadow and growth is added on both sides, as
// heightFor does for the height.
void AppTile::setTileWidth(int width) {
    setFixedWidth(width + 2 * kOuter);
}

// In widget coordinates, measured from the bottom-right corner: the button's far edges lie 6 px
// inside the card. It depends on the current size, which is why resizeEvent places the overlays
// again.
QRect AppTile::_menuButtonRect() const {
    return QRect(width() - kOuter - kCornerGap - kMenuButtonSize,
                 height() - kOuter - kCornerGap - kMenuButtonSize, kMenuButtonSize, kMenuButtonSize);
}

void AppTile::setDropTarget(DropTarget target) {
    _dropTarget = std::move(target);
}

QColor AppTile::_accent() const {
    return palette().color(QPalette::Highlight);
}

// True for a missing file and also for one that cannot be decoded, since both leave the pixmap
// null. Asking may load the icon.
bool AppTile::showsDefaultIcon() const {
    return _iconPixmap().isNull();
}

const QPixmap& AppTile::_iconPixmap() const {
    if (_iconLoaded) return _icon;
    // Marked before the attempt, so a file that fails to decode is not read again at every paint.
    // Only reuse clears the mark.
    _iconLoaded = true;
    if (!_iconFileExists) return _icon;
    // Decoded at twice the shown width, not at the file's full size.
    const int decodeWidth = int(2 * metrics().iconSize);
    const QString key = QStringLiteral("vtile:%1:%2").arg(*_app.iconPath).arg(decodeWidth);
    if (QPixmapCache::find(key, &_icon)) return _icon;
    QImageReader reader(*_app.iconPath);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Larger pictures are shrunk while they are decoded, smaller ones are kept as they are. With a
    // decode width of 96, a 1024x512 picture is read as 96x48. When the format does not report its
    // size beforehand, the picture is read in full.
    if (full.isValid() && full.width() > decodeWidth) {
        reader.setScaledSize(full.scaled(decodeWidth, decodeWidth, Qt::KeepAspectRatio));
    }
    const QImage img = reader.read();
    if (img.isNull()) return _icon;
    _icon = QPixmap::fromImage(img);
    QPixmapCache::insert(key, _icon);
    return _icon;
}

void AppTile::_paintDefaultIcon(QPainter& p, const QRectF& box) const {
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    // Accent shadow under the square.
    p.save();
    p.setPen(Qt::NoPen);
    // Three stacked layers, the widest and faintest first: opacities of about 0.05, 0.08 and 0.16.
    // They overlap, so the glow grows stronger towards the square.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(alpha(_accent(), 0.4 / (i * 2.5)));
        p.drawRoundedRect(box.translated(0, 2).adjusted(-i, -i + 1, i, i), 10 + i, 10 + i);
    }
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, _accent());
    g.setColorAt(1, QColor(0xFF2196F3));
    p.fillPath(path, g);
    const QRectF rocket(box.center().x() - 13, box.center().y() - 13, 26, 26);
    paintGlyph(p, Glyph::Rocket, rocket, Qt::white);
    p.restore();
}

// Fits the picture into the box with its proportions kept, and centres it. A 96x48 picture in a 48
// px box becomes 48x24, placed 12 px below the box's top. The cached and the directly painted icon
// both use this, so the icon does not shift when the hover starts.
QRectF AppTile::_iconTarget(const QPixmap& pm, const QRectF& box) {
    const QSizeF fit = QSizeF(pm.size()).scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(fit.width() / 2, fit.height() / 2), fit);
}

void AppTile::_paintAppIcon(QPainter& p, const QRectF& box) const {
    const QPixmap& pm = _iconPixmap();
    if (pm.isNull()) {
        _paintDefaultIcon(p, box);
        return;
    }
    const QRectF target = _iconTarget(pm, box);
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(target, 10, 10);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, pm, QRectF(pm.rect()));
    p.restore();
}

QPixmap AppTile::_roundedIcon(const QRectF& box, qreal dpr) const {
    // The icon scaled to its place with its corners cut, made once per size: a clipped, smoothly
    // scaled drawing on every paint costs more than the rest of the tile.
    const QPixmap& pm = _iconPixmap();
    // Needs a loaded icon: the path is dereferenced below and the pixmap's size sets the target.
    // paintEvent comes here only when the icon is not the default one.
    const QRectF target = _iconTarget(pm, box);
    // The source pixmap's cacheKey is part of the key, so a newly decoded picture does not get the
    // rounded copy made from an earlier one.
    const QString key = QStringLiteral("vtileicon:%1:%2:%3:%4:%5")
                            .arg(*_app.iconPath)
                            .arg(pm.cacheKey())
                            .arg(target.width())
                            .arg(target.height())
                            .arg(dpr);
    QPixmap out;
    if (QPixmapCache::find(key, &out)) return out;
    out = QPixmap((target.size() * dpr).toSize());
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The box has the picture's own proportions here, so the fit inside _paintAppIcon fills the
    // whole pixmap and leaves no empty border.
    _paintAppIcon(p, QRectF(QPointF(0, 0), target.size()));
    p.end();
    QPixmapCache::insert(key, out);
    return out;
}

void AppTile::_paintCard(QPainter& p, const QRectF& card, const Metrics& m) const {
    // Shadow: a few soft layers offset downwards.
    const qreal blur = (_isHovered ? 10 : 7) * std::clamp(m.s, 0.6, 1.0);
    const QColor shadow = _isHovered ? alpha(_accent(), 0.35) : QColor(0, 0, 0, int(255 * 0.25));
    p.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        const qreal grow = blur * i / 6.0;
        p.setBrush(alpha(shadow, shadow.alphaF() / (i + 1)));
        p.drawRoundedRect(card.translated(0, 3).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                          m.radius + grow / 2, m.radius + grow / 2);
    }

    QLinearGradient bg(card.topLeft(), card.bottomRight());
    if (_isHovered) {
        bg.setColorAt(0, alpha(_accent(), 0.30));
        bg.setColorAt(1, alpha(QColor(0xFF2196F3), 0.30));
        // The hover gradient is only 30 % opaque. Without this solid base the shadow layers
        // underneath would show through the card.
        p.setBrush(QColor(0xFF1E1F24));
        p.drawRoundedRect(card, m.radius, m.radius);
    } else {
        bg.setColorAt(0, QColor(0xFF2A2B30));
        bg.setColorAt(1, QColor(0xFF1B1C20));
    }
    p.setBrush(bg);
    p.drawRoundedRect(card, m.radius, m.radius);
}

QPixmap AppTile::_cardPixmap(const QRectF& card, const Metrics& m, const QRectF* defaultIconBox,
                             qreal dpr) const {
    // Every tile of one size and look has the same card, shadow and default icon: painted once and
    // shared, so a refilter that brings dozens of tiles into view does not rasterise them all again.
    const QString key = QStringLiteral("vtilecard:%1x%2:%3:%4:%5:%6:%7,%8")
                            .arg(width())
                            .arg(height())
                            .arg(dpr)
                            .arg(_isHovered ? 1 : 0)
                            .arg(_accent().rgba())
                            .arg(m.s)
                            .arg(defaultIconBox ? defaultIconBox->x() : -1.0)
                            .arg(defaultIconBox ? defaultIconBox->y() : -1.0);
    QPixmap out;
    if (QPixmapCache::find(key, &out)) return out;
    out = QPixmap(size() * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    _paintCard(p, card, m);
    if (defaultIconBox) _paintDefaultIcon(p, *defaultIconBox);
    p.end();
    QPixmapCache::insert(key, out);
    return out;
}

const QStringList& AppTile::_nameLines(const QFont& f, qreal width, qreal secondWidth) const {
    // Laid out once per width and font, not on every paint.
    const QString fontKey = f.key();
    // Callers get a reference to the cached list, which is valid only until a call with another
    // width or font refills it.
    if (width == _nameLinesWidth && secondWidth == _nameLinesSecondWidth && fontKey == _nameLinesFont)
        return _nameLinesCache;
    _nameLinesWidth = width;
    _nameLinesSecondWidth = secondWidth;
    _nameLinesFont = fontKey;
    _nameLinesCache.clear();
    // Two lines at most, the second cut with an ellipsis.
    const QFontMetricsF fm(f);
    const QString text = _app.name;
    QTextLayout layout(text, f);
    layout.beginLayout();
    QTextLine l1 = layout.createLine();
    // An empty name yields no line at all. The empty list is then the cached result.
    if (!l1.isValid()) {
        layout.endLayout();
        return _nameLinesCache;
    }
    l1.setLineWidth(width);
    QTextLine l2 = layout.createLine();
    if (l2.isValid()) l2.setLineWidth(secondWidth);
    layout.endLayout();
    // Trimmed because the first line's range includes the space at which the text was broken.
    _nameLinesCache << text.mid(l1.textStart(), l1.textLength()).trimmed();
    if (l2.isValid())
        _nameLinesCache << fm.elidedText(text.mid(l2.textStart()).trimmed(), Qt::ElideRight, secondWidth);
    // A single word wider than the tile offers no place to break, so it stays on one line and has
    // to be cut here.
    if (_nameLinesCache.size() == 1 && fm.horizontalAdvance(_nameLinesCache[0]) > width)
        _nameLinesCache[0] = fm.elidedText(_nameLinesCache[0], Qt::ElideRight, width);
    return _nameLinesCache;
}

// Measuring and drawing both take their font from here. A different size or weight in one of them
// would make the line breaks and cuts wrong.
QFont AppTile::_nameFont(const Metrics& m) const {
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::round(m.nameFontSize))));
    f.setWeight(QFont::DemiBold);
    return f;
}

// Centres the block of icon, gap and name lines vertically in the inner area. With 100 px of room
// and a block of 80 it starts 10 px down; a block taller than the room starts at the top instead
// of above it. paintEvent and _nameLayout must pass the same line count, or icon and name would
// drift apart.
qreal AppTile::_nameBlockTop(const Metrics& m, qsizetype lineCount) const {
    const QRectF card = QRectF(rect()).adjusted(kOuter, kOuter, -kOuter, -kOuter);
    const QRectF inner = card.adjusted(m.inset, m.inset, -m.inset, -m.inset);
    const qreal lineH = QFontMetricsF(_nameFont(m)).lineSpacing();
    return inner.top() + std::max(0.0, (inner.height() - (m.iconSize + m.gap + lineCount * lineH)) / 2);
}

QList<AppTile::NameLine> AppTile::_nameLayout() const {
    const Metrics m = metrics();
    const QRectF card = QRectF(rect()).adjusted(kOuter, kOuter, -kOuter, -kOuter);
    const QRectF inner = card.adjusted(m.inset, m.inset, -m.inset, -m.inset);
    const QFont f = _nameFont(m);
    const QFontMetricsF fm(f);
    const qreal lineH = fm.lineSpacing();
    // The name breaks where it breaks at rest: the hover never wraps it again, so the tile keeps its
    // look and its rows stay aligned.
    const QStringList& lines = _nameLines(f, inner.width(), inner.width());
    QList<NameLine> out;
    qreal top = _nameBlockTop(m, lines.size()) + m.iconSize + m.gap;
    // While the menu button shows, a line level with it ends before the button: centred when it fits,
    // else moved left, and cut only when even the room left of the button is too short (small scales,
    // where the name has no room above the button). The hovered card is drawn grown around its centre;
    // the button is not.
    const qreal grown = 1.05;
    const QRectF button = QRectF(_menuButtonRect()).adjusted(-2, -2, 2, 2);
    const QPointF centre = card.center();
    const qreal end = centre.x() + (button.left() - centre.x()) / grown;  // the button's left, unscaled
    for (const QString& line : lines) {
        NameLine shown{line, QRectF(inner.left(), top, inner.width(), lineH), Qt::AlignHCenter};
        // The line's top and bottom as they appear on the grown card, to be compared with the
        // button, which is not scaled.
        const qreal shownTop = centre.y() + grown * (top - centre.y());
        const qreal shownBottom = centre.y() + grown * (top + lineH - centre.y());
        const bool level = _isHovered && shownTop < button.bottom() && shownBottom > button.top();
        const qreal width = fm.horizontalAdvance(line);
        if (level && centre.x() + width / 2 > end) {
            const qreal room = std::max(lineH, end - inner.left());
            shown.box.setRight(inner.left() + room);
            shown.align = Qt::AlignRight;
            if (width > room) shown.text = fm.elidedText(line, Qt::ElideRight, room);
        }
        out << shown;
        top += lineH;
    }
    return out;
}

// The lines as drawn at this moment, with their ellipses, so the result can change with hover and
// size.
QStringList AppTile::shownNameLines() const {
    QStringList out;
    for (const NameLine& line : _nameLayout()) out << line.text;
    return out;
}

void AppTile::paintEvent(QPaintEvent*) {
    const Metrics m = metrics();
    const QRectF card = QRectF(rect()).adjusted(kOuter, kOuter, -kOuter, -kOuter);
    // Centre column: icon, gap, name on at most two lines.
    const QRectF inner = card.adjusted(m.inset, m.inset, -m.inset, -m.inset);
    const QFont f = _nameFont(m);
    const QList<NameLine> nameLayout = _nameLayout();
    const qreal y = _nameBlockTop(m, nameLayout.size());
    const QRectF iconBox(inner.center().x() - m.iconSize / 2, y, m.iconSize, m.iconSize);
    const bool defaultIcon = _iconPixmap().isNull();
    const qreal dpr = devicePixelRatioF();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The exact comparison is sound: the backward animation ends on its start value of 1.0, and
    // reuse sets the same. A hovered tile settles at 1.05, so it is painted directly and does not
    // use the cached card.
    const bool still = _growth == 1.0;
    if (still) {
        p.drawPixmap(QPointF(0, 0), _cardPixmap(card, m, defaultIcon ? &iconBox : nullptr, dpr));
    } else {
        // Growing or shrinking with the hover: drawn as is, scaled around the centre.
        p.translate(card.center());
        p.scale(_growth, _growth);
        p.translate(-card.center());
        _paintCard(p, card, m);
        if (defaultIcon) _paintDefaultIcon(p, iconBox);
    }
    if (_isSelected) {
        p.setPen(QPen(_accent(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(1, 1, -1, -1), m.radius, m.radius);
    }
    if (_dropHover) {
        p.setPen(QPen(_accent(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(1, 1, -1, -1), m.radius, m.radius);
    }
    if (!defaultIcon) {
        if (still)
            p.drawPixmap(_iconTarget(_iconPixmap(), iconBox).topLeft(), _roundedIcon(iconBox, dpr));
        else
            _paintAppIcon(p, iconBox);
    }

    p.setFont(f);
    p.setPen(Qt::white);
    for (const NameLine& line : nameLayout) p.drawText(line.box, line.align | Qt::AlignVCenter, line.text);

    if (_isLaunching) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(255 * 0.55)));
        p.drawRoundedRect(card, m.radius, m.radius);
        QFont lf = font();
        lf.setPixelSize(int(std::round(std::clamp(11 * m.s, 9.0, 12.0))));
        lf.setWeight(QFont::DemiBold);
        const QFontMetricsF lfm(lf);
        // Spinner of 20 px, a gap of 6 and the text's height are centred as one block.
        const qreal total = 20 + 6 + lfm.height();
        const QRectF spin(card.center().x() - 10, card.center().y() - total / 2, 20, 20);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The negated start
        // angle therefore turns the arc clockwise, and its 270 degrees leave a quarter open.
        p.drawArc(spin.adjusted(1.1, 1.1, -1.1, -1.1), -_spinnerAngle * 16, 270 * 16);
        p.setFont(lf);
        p.drawText(QRectF(card.left(), spin.bottom() + 6, card.width(), lfm.height()), Qt::AlignCenter,
                   QStringLiteral("Lancement…"));
    }
}

// Brings the child widgets in line with hover, selection mode and size. They are created only when
// first wanted, so tiles that are never touched stay light, and afterwards they are hidden, not
// deleted. Call it after any change to the state it reads.
void AppTile::_syncOverlays() {
    const bool wantCheck = _selectionMode;
    const bool wantMenu = _isHovered;
    const bool wantGrip = _isHovered && !_selectionMode;
    if (wantCheck && !_checkBox) {
        _checkBox = new TileCheckBox(this);
        _checkBox->setObjectName(QStringLiteral("tileCheckBox"));
        _checkBox->setCursor(Qt::PointingHandCursor);
        connect(_checkBox, &QCheckBox::clicked, this, [this] {
            // The owner decides; the box shows what the owner passes in at the next build.
            QSignalBlocker block(_checkBox);
            _checkBox->setChecked(_isSelected);
            const InCallback guard(_inCallback);
            if (_callbacks.onToggleSelect) _callbacks.onToggleSelect();
        });
    }
    if (_checkBox) {
        QSignalBlocker block(_checkBox);
        _checkBox->setChecked(_isSelected);
        _checkBox->move(kOuter + 8, kOuter + 8);
        _checkBox->setVisible(wantCheck);
    }
    if (wantMenu && !_menuButton) {
        _menuButton = new QToolButton(this);
        _menuButton->setObjectName(QStringLiteral("tileMenuButton"));
        _menuButton->setIcon(glyphIcon(Glyph::MoreVert, Qt::white, 18));
        _menuButton->setIconSize(QSize(18, 18));
        _menuButton->setFixedSize(kMenuButtonSize, kMenuButtonSize);
        _menuButton->setCursor(Qt::PointingHandCursor);
        _menuButton->setStyleSheet(
            QStringLiteral("QToolButton { background: rgba(0,0,0,70); border: none; border-radius: 12px; }"
                           "QToolButton:hover { background: rgba(0,0,0,130); }"));
        connect(_menuButton, &QToolButton::clicked, this,
                [this] { _openMenu(_menuButton->mapToGlobal(QPoint(0, _menuButton->height()))); });
    }
    if (_menuButton) {
        _menuButton->move(_menuButtonRect().topLeft());
        _menuButton->setVisible(wantMenu);
    }
    if (wantGrip && !_grip) _grip = new AppTileGrip(this);
    if (_grip) {
        _grip->move(width() - kOuter - kCornerGap - _grip->width(), kOuter + kCornerGap);
        // The grip stays visible for a whole drag, even if the hover ends, because the drag is
        // running inside its own mouse handler.
        _grip->setVisible(wantGrip || _dragging);
    }
}

void AppTile::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Moved by the grid (a drop, a refilter) away from the pointer: no leave event comes for that.
    if (_isHovered && !(_menu && _menu->isVisible()) && !rect().contains(mapFromGlobal(appTilePointerPos())))
        _setHovered(false);
}

void AppTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _syncOverlays();
}

// A single animation serves both directions and is created at the first hover. Calls that change
// nothing return at once, so callers need not check first.
void AppTile::_setHovered(bool hovered) {
    if (_isHovered == hovered) return;
    _isHovered = hovered;
    if (!_controller) {
        _controller = new QVariantAnimation(this);
        _controller->setDuration(150);
        _controller->setStartValue(1.0);
        _controller->setEndValue(1.05);
        _controller->setEasingCurve(QEasingCurve::OutCubic);
        connect(_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _growth = v.toReal();
            update();
        });
    }
    // Turning a running animation round continues from its present value. A pointer that leaves
    // halfway makes the card shrink from there, without a jump to full size.
    _controller->setDirection(hovered ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (_controller->state() != QAbstractAnimation::Running) _controller->start();
    _syncOverlays();
    update();
}

// Replaces the cursor position for all tiles at once. An empty function restores the real cursor.
void AppTile::setPointerSourceForTesting(std::function<QPoint()> source) {
    appTilePointerSource() = std::move(source);
}

void AppTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _setHovered(true);
    _restartToolTipRest();
}

bool AppTile::event(QEvent* event) {
    // Qt's own tool-tip wakes after its style's delay; the tile keeps its own rest time instead.
    if (event->type() == QEvent::ToolTip) return true;
    return QWidget::event(event);
}

void AppTile::_restartToolTipRest() {
    if (!_toolTipRest) {
        _toolTipRest = new QTimer(this);
        _toolTipRest->setSingleShot(true);
        _toolTipRest->setInterval(kToolTipRestMs);
        connect(_toolTipRest, &QTimer::timeout, this, [this] {
            // Checked again when the time is up, since a press, a drag or an open menu may have
            // come in the meantime.
            if (_isHovered && !_pressed && !_dragging && !(_menu && _menu->isVisible()) &&
                !toolTip().isEmpty())
                QToolTip::showText(appTilePointerPos(), toolTip(), this, rect());
        });
    }
    // Starting a running timer begins its interval anew, so the tip appears only after the pointer
    // has rested for the full time.
    _toolTipRest->start();
}

void AppTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (_toolTipRest) _toolTipRest->stop();
    // A popped-up menu takes the pointer; the tile stays hovered until the menu closes.
    if (_menu && _menu->isVisible()) return;
    _setHovered(false);
}

void AppTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    _longPressFired = false;
    if (_toolTipRest) _toolTipRest->stop();
    QToolTip::hideText();
    _pressPos = event->position().toPoint();
    if (!_longPressTimer) {
        _longPressTimer = new QTimer(this);
        _longPressTimer->setSingleShot(true);
        _longPressTimer->setInterval(500);
        connect(_longPressTimer, &QTimer::timeout, this, [this] {
            if (!_pressed) return;
            // Set before the callback and in selection mode too, so the release that follows a
            // long hold neither launches the entry nor toggles its selection.
            _longPressFired = true;
            // In selection mode a long press does nothing.
            const InCallback guard(_inCallback);
            if (!_selectionMode && _callbacks.onLongPress) _callbacks.onLongPress();
        });
    }
    _longPressTimer->start();
    event->accept();
}

void AppTile::mouseMoveEvent(QMouseEvent* event) {
    // Left alone while a tip is showing, so small movements do not make it appear again.
    if (!_pressed && event->buttons() == Qt::NoButton && !QToolTip::isVisible()) _restartToolTipRest();
    // Moving too far cancels the long press only. A release still inside the tile counts as a tap.
    if (_pressed &&
        (event->position().toPoint() - _pressPos).manhattanLength() > QApplication::startDragDistance())
        if (_longPressTimer) _longPressTimer->stop();
    QWidget::mouseMoveEvent(event);
}

void AppTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    if (_longPressTimer) _longPressTimer->stop();
    event->accept();
    // A release outside the tile cancels the tap.
    if (_longPressFired || !rect().contains(event->position().toPoint())) return;
    if (_selectionMode) {
        const InCallback guard(_inCallback);
        if (_callbacks.onToggleSelect) _callbacks.onToggleSelect();
        return;
    }
    fireAndForget(_handleTap(), "[AppTile]");
}

void AppTile::contextMenuEvent(QContextMenuEvent* event) {
    _openMenu(event->globalPos());
    event->accept();
}

// Runs the owner's launch with the spinner turning. _isLaunching makes the tile busy for the whole
// wait, so reuse cannot replace the callbacks while one is suspended.
QCoro::Task<> AppTile::_handleTap() {
    if (_isLaunching) co_return;  // a second tap during a launch is ignored
    // The tile may be destroyed during the wait. After it, members are touched only if this
    // pointer is still set.
    QPointer<AppTile> self(this);
    _isLaunching = true;
    if (!_spinnerTimer) {
        _spinnerTimer = new QTimer(this);
        _spinnerTimer->setInterval(16);
        connect(_spinnerTimer, &QTimer::timeout, this, [this] {
            // 8 degrees every 16 ms makes 45 steps, so a turn takes about 0.72 s.
            _spinnerAngle = (_spinnerAngle + 8) % 360;
            update();
        });
    }
    _spinnerTimer->start();
    update();
    // The failure is kept until the tile is back in its normal state and then passed on. Letting
    // it escape at once would leave the spinner turning and block every later tap.
    std::exception_ptr failure;
    try {
        if (_callbacks.onLaunch) co_await _callbacks.onLaunch();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _isLaunching = false;
        _spinnerTimer->stop();
        update();
    }
    if (failure) std::rethrow_exception(failure);
}

void AppTile::_openMenu(const QPoint& globalPos) {
    // The tool-tip would sit over the menu's items.
    if (_toolTipRest) _toolTipRest->stop();
    QToolTip::hideText();
    if (_menu) _menu->deleteLater();
    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("tileMenu"));
    // The menu deletes itself when it closes, and each opening builds a new one.
    _menu->setAttribute(Qt::WA_DeleteOnClose);
    _menu->setStyleSheet(QStringLiteral(
        "QMenu { background: #24252B; border: 1px solid rgba(255,255,255,25); border-radius: 10px; padding: "
        "4px; }"
        "QMenu::item { color: white; min-height: 48px; padding: 0 22px 0 12px; border-radius: 6px; }"
        "QMenu::item:default { color: #FF5252; }"
        "QMenu::item:selected { background: rgba(255,255,255,18); }"
        "QMenu::icon { padding-left: 10px; }"));
    QAction* edit = _menu->addAction(glyphIcon(Glyph::Edit, Qt::white, 20), QStringLiteral("Éditer"));
    edit->setData(QStringLiteral("edit"));
    edit->setObjectName(QStringLiteral("tileMenuEdit"));
    const QColor red(0xFFFF5252);
    QAction* del = _menu->addAction(glyphIcon(Glyph::Delete, red, 20), QStringLiteral("Supprimer"));
    del->setData(QStringLiteral("delete"));
    del->setObjectName(QStringLiteral("tileMenuDelete"));
    // Style sheets give no per-action text colour, and the theme's colour would win over a palette: the
    // menu's default item is the one state sheets can tell apart, so the destructive item takes it.
    _menu->setDefaultAction(del);
    connect(_menu, &QMenu::triggered, this, [this](QAction* action) {
        const QString value = action->data().toString();
        // Set before the action is queued: by the time it runs the menu is already hidden, and
        // without this flag the tile could look idle in between. It might then be reused, and the
        // action would hit another entry.
        _menuActionPending = true;
        // Let the menu close first, then act in a task queued after this one.
        QTimer::singleShot(0, this, [this, value] {
            {
                const InCallback guard(_inCallback);
                if (value == QLatin1String("edit") && _callbacks.onEdit)
                    fireAndForget(_callbacks.onEdit(), "[AppTile]");
                if (value == QLatin1String("delete") && _callbacks.onDelete)
                    fireAndForget(_callbacks.onDelete(), "[AppTile]");
            }
            _menuActionPending = false;
        });
    });
    // Makes up for the leave event that leaveEvent ignores while the menu is open: the hover ends
    // now if the pointer is elsewhere.
    connect(_menu, &QMenu::aboutToHide, this, [this] {
        if (!rect().contains(mapFromGlobal(appTilePointerPos()))) _setHovered(false);
    });
    _menu->popup(globalPos);
}

// Takes only drags that carry an entry id, and then lets the owner decide by that id. Without a
// drop target everything is refused. The question is repeated on enter, on each move and on the
// drop, so the owner's check should be quick.
bool AppTile::_acceptsDrag(const QMimeData* mime) const {
    if (!mime || !mime->hasFormat(QString::fromLatin1(kAppIdMimeType))) return false;
    const QString id = QString::fromUtf8(mime->data(QString::fromLatin1(kAppIdMimeType)));
    return _dropTarget.accepts && _dropTarget.accepts(id);
}

void AppTile::dragEnterEvent(QDragEnterEvent* event) {
    if (!_acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    _dropHover = true;
    update();
}

void AppTile::dragMoveEvent(QDragMoveEvent* event) {
    if (!_acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void AppTile::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    _dropHover = false;
    update();
}

void AppTile::dropEvent(QDropEvent* event) {
    _dropHover = false;
    update();
    if (!_acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Read now, because the event and its data are not available once this handler has returned.
    const QString id = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kAppIdMimeType)));
    // Leave the drag's own event handling before the grid rebuilds and deletes this tile.
    auto onDrop = _dropTarget.onDrop;
    // The application is the context, not this tile: a timer bound to the tile would be dropped if
    // the tile were deleted first. For the same reason the lambda holds copies and does not use
    // this.
    QTimer::singleShot(0, qApp, [onDrop, id] {
        if (onDrop) onDrop(id);
    });
}

QPixmap AppTile::_buildDragFeedback() const {
    const qreal dpr = devicePixelRatioF();
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    const QFontMetrics fm(f);
    const int pad = 8;
    // Leaves 160 - 16 - 24 - 8 = 112 px for the name, after the padding, the icon and the gap.
    const int textMax = 160 - 2 * pad - 24 - 8;
    const QString name = fm.elidedText(_app.name, Qt::ElideRight, textMax);
    // The card shrinks to short names: one 50 px wide gives 16 + 24 + 8 + 50 + 2 = 100. A name
    // filling all 112 px would give 162 and is held to 160.
    const int w = std::min(160, 2 * pad + 24 + 8 + fm.horizontalAdvance(name) + 2);
    const int h = 24 + 2 * pad;
    QPixmap pm(QSize(w, h) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.9);
    p.setBrush(QColor(0xFF2A2B30));
    p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.2)), 1));
    // The half-pixel offset centres the 1 px outline on whole pixels, which keeps it sharp and
    // inside the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 10, 10);
    _paintAppIcon(p, QRectF(pad, pad, 24, 24));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(pad + 24 + 8, 0, w - pad - 24 - 8 - pad, h), Qt::AlignVCenter | Qt::AlignLeft, name);
    return pm;
}

}  // namespace vantrel
