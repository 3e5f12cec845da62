/*
 * Draws the library as sections of tiles that wrap into rows, and creates tile widgets just for
 * the part near the viewport. setModel takes the sections and leads to relayout, which computes a
 * rectangle for each entry; _materialise then gives the rectangles near the viewport a widget,
 * reusing idle ones. Scrolling goes straight to _materialise. Two kinds of drag are told apart by
 * MIME type: a section drag starts at a header's grip and is handled by the grid, an entry drag by
 * the tiles and the zone ending each section. Drops reach the callbacks through a zero timer,
 * because the resulting setModel may delete the widgets involved in the drag.
 */
#include "app/screens/dashboard/library_grid.h"

#include "app/screens/dashboard/dashboard_screen.h"
#include "app/widgets/app_tile.h"
#include "app/widgets/icons.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vantrel::dashboard {

namespace {
constexpr int kHeaderHeight = 32;
constexpr int kHeaderGap = 8;

// Serves as test and payload at once: an empty answer means the drag carries no entry, as with a
// section drag, and the end zones refuse it.
QString draggedAppId(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(QString::fromLatin1(kAppIdMimeType))) return {};
    return QString::fromUtf8(mime->data(QString::fromLatin1(kAppIdMimeType)));
}
}  // namespace

// --- GridContent ---

GridContent::GridContent(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("gridContent"));
    setAcceptDrops(true);
}

GridContent::~GridContent() = default;

// The order of steps counts: headers and zones must match the new sections, and outdated tiles
// must be gone, before relayout pairs them up by index.
void GridContent::setModel(QList<GridSection> sections, double iconScale, bool selectionMode,
                           const QSet<QString>& selectedIds) {
    _sections = std::move(sections);
    _iconScale = iconScale;
    _selectionMode = selectionMode;
    _selectedIds = selectedIds;

    // Headers and end zones: one per section. Kept while the list of sections stays the same (typing in
    // the search field), rebuilt when it changes.
    bool sameSections = int(_headers.size()) == _sections.size();
    for (int i = 0; sameSections && i < _sections.size(); ++i) {
        const std::optional<QString>& c = _sections.at(i).category;
        // Compares position by position: a header must carry the same category, and a missing
        // header must meet a section without one. The same categories in another order therefore
        // count as a change.
        sameSections = _headers[i] ? (c && *c == _headers[i]->category()) : !c;
    }
    if (!sameSections) {
        for (SectionHeader* h : _headers) {
            if (!h) continue;  // the uncategorised section has none
            // Hidden at once because deleteLater acts later, when control is back in the event
            // loop; until then the old widget would show over the new one.
            h->hide();
            h->deleteLater();
        }
        for (EndDropZone* z : _endZones) {
            z->hide();
            z->deleteLater();
        }
        _headers.clear();
        _endZones.clear();
        // Style sheets above the grid break palette inheritance; hand the accent on explicitly.
        const QColor accent = palette().color(QPalette::Highlight);
        auto withAccent = [accent](QWidget* w) {
            QPalette p = w->palette();
            p.setColor(QPalette::Highlight, accent);
            w->setPalette(p);
            return w;
        };
        for (int i = 0; i < _sections.size(); ++i) {
            const GridSection& s = _sections.at(i);
            // A section without a category gets a null entry, so that _headers[i] belongs to
            // _sections[i] throughout.
            _headers.push_back(
                s.category ? static_cast<SectionHeader*>(withAccent(new SectionHeader(*s.category, i, this)))
                           : nullptr);
            auto* zone = static_cast<EndDropZone*>(withAccent(new EndDropZone(s.category, this)));
            // Copied for the handler, since s refers into _sections, which the next setModel
            // replaces.
            const std::optional<QString> category = s.category;
            // The empty second argument says that no tile was hit: the entry was dropped at the
            // end of the section.
            zone->onDrop = [this, category](const QString& id) {
                if (_callbacks.onDrop) _callbacks.onDrop(id, std::nullopt, category);
            };
            _endZones.push_back(zone);
        }
    }
    // Done on each call, as selection mode can change while the zones are kept.
    for (EndDropZone* z : _endZones) z->acceptsDrops = !_selectionMode;

    // Tiles whose entry or look changed are rebuilt; the others keep their state (hover, launching).
    // One pass over the entries, looking up only the few tiles that exist, so a refilter of thousands of
    // entries costs no more than a look at each.
    QSet<QString> stillShown;
    if (!_tiles.isEmpty()) {
        for (const GridSection& s : _sections) {
            for (qsizetype k = 0; k < s.entries.size(); ++k) {
                const AppItem& a = s.entries.at(k);
                const auto sig = _tileSignatures.constFind(a.id);
                if (sig == _tileSignatures.cend()) continue;
                // What the tile shows (name, icon, path) rebuilds it when it changes; a launch count does
                // not, so a launching tile keeps its veil and its hover.
                if (sig->app.name == a.name && sig->app.executablePath == a.executablePath &&
                    sig->app.iconPath == a.iconPath)
                    stillShown.insert(a.id);
            }
        }
    }
    // A tile survives if its entry is still there unchanged and it was built for the current
    // selection mode, tick and scale. Ticking one entry therefore replaces that entry's tile and
    // leaves the others alone.
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        AppTile* tile = it.value();
        bool keep = tile && stillShown.contains(it.key());
        if (keep) {
            const Signature& sig = _tileSignatures[it.key()];
            keep = sig.selectionMode == _selectionMode && sig.selected == _selectedIds.contains(it.key()) &&
                   sig.scale == _iconScale;
        }
        if (!keep) {
            // An idle tile is parked in _pruned, which _materialise empties at the end of this
            // same call. The signature goes before the erase, because erasing invalidates the key.
            _discard(tile, &_pruned);
            _tileSignatures.remove(it.key());
            it = _tiles.erase(it);
        } else {
            ++it;
        }
    }
    // Before the first layout _width may still be 0; the widget's own width stands in.
    relayout(_width > 0 ? _width : width());
}

// Computes all rectangles from scratch, which is cheap because no tile is created for it.
// Positions are kept as fractions and rounded per tile, so rounding errors don't add up along a
// row.
void GridContent::relayout(int width) {
    _width = std::max(width, 1);
    // The margin follows the icon scale within limits: 12 at scale 1, 18 at scale 2 and 7.2 at
    // scale 0.5. A width of 1000 at scale 1 thus leaves W = 976 for the cards.
    const double inset = 12 * std::clamp(_iconScale, 0.6, 1.5);
    const double W = std::max(1.0, _width - 2 * inset);
    const DashboardScreen::GridMetrics m = DashboardScreen::gridMetrics(_iconScale, W);
    _tileWidth = m.tileWidth;
    _tileHeight = AppTile::cardHeightFor(_iconScale);
    const double g = std::clamp(_iconScale, 0.6, 1.5);
    const double sp = m.spacing;

    _slots.clear();
    // The index refers to the old slots; left empty, it is built again by the next tileRect.
    _slotById.clear();
    _sectionRects.clear();
    qsizetype total = 0;
    for (const GridSection& s : _sections) total += s.entries.size();
    _slots.reserve(size_t(total));
    double y = inset;
    for (int si = 0; si < _sections.size(); ++si) {
        const GridSection& s = _sections.at(si);
        const double top = y;
        if (SectionHeader* h = _headers[si]) {
            h->setGeometry(int(inset), int(y), int(W), kHeaderHeight);
            h->setIndex(si);
            h->show();
            y += kHeaderHeight + kHeaderGap;
        }
        double x = 0;
        double rowH = 0;
        // Puts the next box to the right of the last one or, when it doesn't fit, at the start of
        // a new row below the tallest box. With W = 976, cards 182 wide and spacing 16, the fifth
        // starts at 792 and ends at 974, so it fits; the sixth would start at 990 and wraps. The
        // half pixel absorbs fractional widths, and x > 0 keeps a box wider than the row from
        // leaving an empty row.
        auto place = [&](double w, double h) {
            if (x > 0 && x + w > W + 0.5) {
                y += rowH + sp;
                x = 0;
                rowH = 0;
            }
            const QRect r(int(std::round(inset + x)), int(std::round(y)), int(std::floor(w)),
                          int(std::round(h)));
            x += w + sp;
            rowH = std::max(rowH, h);
            return r;
        };
        // Cards are laid out at the tile width with the spacing between them; each tile widget is its
        // card plus a margin for the hover growth and shadow, overlapping the gaps.
        constexpr int margin = AppTile::kCardMargin;
        for (int k = 0; k < s.entries.size(); ++k) {
            // A slot stores indexes into _sections, so it holds until the sections are replaced;
            // setModel lays out again for that reason.
            _slots.push_back(
                {place(_tileWidth, _tileHeight).adjusted(-margin, -margin, margin, margin), si, k});
        }
        // The zone flows after the last card like one more box, so it may wrap to a row of its
        // own, and it gives an empty section a place to drop on. While hovered it grows to a
        // tile's width and a height of 90 at scale 1, 135 at 1.5 and 70 at 0.6.
        EndDropZone* zone = _endZones[si];
        const bool grown = zone->isHovered();
        const double zw = grown ? _tileWidth : 28;
        const double zh = grown ? std::clamp(90 * g, 70.0, 140.0) : 28;
        zone->setGeometry(place(zw, zh));
        zone->show();
        y += rowH;
        // Runs from the header to the last row, without the gap below; sectionSlotAt and the drop
        // line work from these.
        _sectionRects.push_back(QRect(0, int(top), _width, int(std::ceil(y - top))));
        y += m.sectionGap;
    }
    // The loop adds a gap after each section, so the last one is taken off again before the bottom
    // margin.
    const int height = int(std::ceil(y - (_sections.isEmpty() ? 0 : m.sectionGap) + inset));
    if (size() != QSize(_width, height)) resize(_width, height);
    _materialise();
    update();
}

void GridContent::setOpaqueBackground(const QColor& colour) {
    _background = colour;
    // The attribute tells Qt not to clear what lies beneath, which holds up only if paintEvent
    // covers each pixel with an opaque colour. A translucent or invalid colour turns it off, or
    // old pixels would show through.
    setAttribute(Qt::WA_OpaquePaintEvent, colour.isValid() && colour.alpha() == 255);
    update();
}

// Stores the values without laying out, so a setModel that follows lays out once with the right
// width and window. setVisibleRect is the one that acts at once.
void GridContent::setViewport(int width, const QRect& visible) {
    _width = std::max(width, 1);
    _visible = visible;
}

void GridContent::setVisibleRect(const QRect& visible) {
    _visible = visible;
    _materialise();
}

// Searches all entries, which is acceptable as it runs once per drop. Null when the entry has left
// the model; the drop is then ignored.
const GridSection* GridContent::_sectionOf(const QString& id) const {
    for (const GridSection& s : _sections)
        for (qsizetype k = 0; k < s.entries.size(); ++k)
            if (s.entries.at(k).id == id) return &s;
    return nullptr;
}

// Takes a spare tile if one is left and can be reused, else asks for a new one. Either way the
// drop handlers are set again, because those of a reused tile still hold its former entry's id.
AppTile* GridContent::_createTile(const TileSlot& slot, std::vector<AppTile*>& spare) {
    const AppItem& app = _sections.at(slot.section).entries.at(slot.indexInSection);
    AppTile* tile = nullptr;
    if (!spare.empty() && _callbacks.reuseTile) {
        tile = spare.back();
        spare.pop_back();
        _callbacks.reuseTile(tile, app);
    } else {
        tile = _callbacks.makeTile ? _callbacks.makeTile(app, this) : nullptr;
    }
    if (!tile) return nullptr;
    const QString ownId = app.id;
    // The section is looked up at drop time: a kept tile may since have moved to another category.
    tile->setDropTarget({[this, ownId](const QString& id) { return !_selectionMode && id != ownId; },
                         [this, ownId](const QString& id) {
                             const GridSection* section = _sectionOf(ownId);
                             if (section && _callbacks.onDrop)
                                 _callbacks.onDrop(id, ownId, section->category);
                         }});
    _tiles.insert(app.id, tile);
    // Records what the tile was built from; setModel compares this with the new state to decide
    // whether the tile can stay.
    _tileSignatures.insert(app.id, Signature{app, _selectionMode, _selectedIds.contains(app.id), _iconScale});
    return tile;
}

// Disposes of a tile by parking it in spare or deleting it. It doesn't touch _tiles or
// _tileSignatures, so a caller that found the tile there must remove both entries itself.
void GridContent::_discard(AppTile* tile, std::vector<AppTile*>* spare) {
    if (!tile) return;
    // Building a tile (widget, style polish) costs far more than showing another entry in an idle one.
    if (spare && _callbacks.reuseTile && tile->isIdle()) {
        spare->push_back(tile);
        return;
    }
    tile->hide();
    tile->deleteLater();  // may be inside its own event handler
}

void GridContent::_materialise() {
    // Tiles within a screenful above and below the viewport exist; the rest are only rectangles.
    const QRect window = _visible.isValid() ? _visible.adjusted(0, -_visible.height(), 0, _visible.height())
                                            : QRect(0, 0, _width, 2000);
    QSet<QString> wanted;
    // Points into _slots, which must not change before this function ends.
    std::vector<const TileSlot*> inWindow;
    for (const TileSlot& slot : _slots) {
        if (!slot.rect.intersects(window)) continue;
        wanted.insert(_sections.at(slot.section).entries.at(slot.indexInSection).id);
        inWindow.push_back(&slot);
    }
    // Tiles leaving the window first, so that idle ones can show the entries coming in.
    std::vector<AppTile*> spare;
    // Spares are held by QPointer because a hidden tile can be deleted elsewhere. They pass
    // through _discard again, so one that is no longer idle is deleted and not reused.
    for (const QPointer<AppTile>& t : _spare)
        if (t) _discard(t, &spare);
    _spare.clear();
    for (AppTile* t : _pruned) _discard(t, &spare);
    _pruned.clear();
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        AppTile* tile = it.value();
        // A tile still launching keeps its veil until the launch ends.
        if (tile && tile->isLaunching()) {
            ++it;
            continue;
        }
        _discard(tile, &spare);
        _tileSignatures.remove(it.key());
        it = _tiles.erase(it);
    }
    for (const TileSlot* slot : inWindow) {
        const AppItem& app = _sections.at(slot->section).entries.at(slot->indexInSection);
        AppTile* tile = _tiles.value(app.id);
        if (!tile) tile = _createTile(*slot, spare);
        if (!tile) continue;
        // The slot includes the margin on both sides while the tile expects the bare card width.
        // This also updates a kept tile after the window was resized.
        tile->setTileWidth(slot->rect.width() - 2 * AppTile::kCardMargin);
        // Skipping an equal geometry spares the kept tiles needless work on each scroll step.
        if (tile->geometry() != slot->rect) tile->setGeometry(slot->rect);
        if (!tile->isVisible()) tile->show();
    }
    // What is left waits hidden for the next refilter or scroll, up to a few screenfuls.
    constexpr size_t kMaxSpare = 160;
    for (AppTile* tile : spare) {
        // Beyond the limit tiles are deleted, so scrolling through a large library doesn't pile up
        // hidden widgets.
        if (_spare.size() < kMaxSpare) {
            if (tile->isVisible()) tile->hide();
            _spare.emplace_back(tile);
        } else {
            tile->hide();
            tile->deleteLater();
        }
    }
}

AppTile* GridContent::tileFor(const QString& id) const {
    return _tiles.value(id);
}

// Also answers for entries that have no widget at the moment. The rectangle includes the card
// margin; an unknown id gives an empty one.
QRect GridContent::tileRect(const QString& id) const {
    // Indexed on the first question after a layout, not on every layout: typing never asks.
    if (_slotById.isEmpty() && !_slots.empty()) {
        _slotById.reserve(qsizetype(_slots.size()));
        for (size_t i = 0; i < _slots.size(); ++i)
            _slotById.insert(_sections.at(_slots[i].section).entries.at(_slots[i].indexInSection).id, int(i));
    }
    const auto it = _slotById.find(id);
    return it == _slotById.end() ? QRect() : _slots[*it].rect;
}

EndDropZone* GridContent::endZone(int i) const {
    return i >= 0 && i < int(_endZones.size()) ? _endZones[i] : nullptr;
}

SectionHeader* GridContent::header(int i) const {
    return i >= 0 && i < int(_headers.size()) ? _headers[i] : nullptr;
}

int GridContent::materialisedTileCount() const {
    int n = 0;
    // Leaves out tiles that exist but are hidden.
    for (const auto& t : _tiles)
        if (t && t->isVisible()) ++n;
    return n;
}

// Gives the gap in which a dragged section would land, from 0 before the first to the section
// count after the last, by counting the sections whose middle lies above y. With sections at 0 to
// 199 and 220 to 419 the middles are 99 and 319: y = 150 gives 1 and y = 400 gives 2.
int GridContent::sectionSlotAt(int y) const {
    int slot = 0;
    for (const QRect& r : _sectionRects)
        if (y > r.center().y()) ++slot;
    return slot;
}

void GridContent::_endZoneHoverChanged() {
    relayout(_width);
}

void GridContent::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kSectionMimeType))) {
        event->acceptProposedAction();
        _dropSlot = sectionSlotAt(event->position().toPoint().y());
        update();
        return;
    }
    // Entry drags are left to the tiles and end zones, which accept drops themselves.
    event->ignore();
}

void GridContent::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kSectionMimeType))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const int slot = sectionSlotAt(event->position().toPoint().y());
    // Moves arrive in quick succession; the grid repaints just when the line has to jump to
    // another gap.
    if (slot != _dropSlot) {
        _dropSlot = slot;
        update();
    }
}

void GridContent::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    _dropSlot = -1;
    update();
}

void GridContent::dropEvent(QDropEvent* event) {
    _dropSlot = -1;
    update();
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kSectionMimeType))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const int oldIndex = event->mimeData()->data(QString::fromLatin1(kSectionMimeType)).toInt();
    // The gap is counted with the dragged section still in its old place: dragging the first of
    // three sections below the last passes 0 and 3.
    const int newIndex = sectionSlotAt(event->position().toPoint().y());
    // A copy, so the delayed call needs nothing from the grid, which may be gone by then.
    auto reorder = _callbacks.onSectionReorder;
    QTimer::singleShot(0, qApp, [reorder, oldIndex, newIndex] {
        if (reorder) reorder(oldIndex, newIndex);
    });
}

void GridContent::paintEvent(QPaintEvent* event) {
    // This temporary painter ends with the statement; a second painter may not start on the widget
    // while the first is active.
    if (_background.isValid()) QPainter(this).fillRect(event->rect(), _background);
    if (_dropSlot < 0 || _sectionRects.empty()) return;
    QPainter p(this);
    // The line lies 6 pixels above the section at the gap, or 6 below the last one when the gap is
    // at the end. A section starting at 220 gets a bar 3 pixels high from 213 to 215.
    const int y = _dropSlot < int(_sectionRects.size()) ? _sectionRects[_dropSlot].top() - 6
                                                        : _sectionRects.back().bottom() + 6;
    p.fillRect(QRect(12, y - 1, width() - 24, 3), palette().color(QPalette::Highlight));
}

// --- SectionHeader ---

SectionHeader::SectionHeader(const QString& category, int index, QWidget* parent)
    : QWidget(parent), _category(category), _index(index) {
    setObjectName(QStringLiteral("sectionHeader"));
    setProperty("category", category);
}

void SectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const int cy = height() / 2;
    // Grip, label icon, name, rule.
    paintGlyph(p, Glyph::DragIndicator, QRectF(0, cy - 10, 20, 20), QColor(255, 255, 255, 110));
    paintGlyph(p, Glyph::Label, QRectF(24, cy - 9, 18, 18), accent);
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    const QFontMetrics fm(f);
    // Of the 120 pixels held back, 48 are grip and label icon, 12 the space after the name, and 60
    // stay for the rule. A header 976 wide elides the name at 856; a very narrow one still allows
    // it 40.
    const QString name = fm.elidedText(_category, Qt::ElideRight, std::max(40, width() - 120));
    p.drawText(QRect(48, 0, fm.horizontalAdvance(name) + 2, height()), Qt::AlignVCenter, name);
    const int ruleX = 48 + fm.horizontalAdvance(name) + 12;
    p.fillRect(QRect(ruleX, cy, std::max(0, width() - ruleX), 1), QColor(255, 255, 255, 30));
}

void SectionHeader::mousePressEvent(QMouseEvent* event) {
    // Only a left press on the grip, 20 pixels wide plus a little slack, can start a drag.
    _pressedOnGrip = event->button() == Qt::LeftButton && event->position().x() < 22;
    _pressPos = event->position().toPoint();
    if (_pressedOnGrip) setCursor(Qt::ClosedHandCursor);
}

void SectionHeader::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressedOnGrip || !(event->buttons() & Qt::LeftButton)) {
        setCursor(event->position().x() < 22 ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    // Small movements during a press don't count as a drag until they reach the system's start
    // distance.
    if ((event->position().toPoint() - _pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag runs, because the release that ends it may not reach this widget and
    // the next move would start another drag.
    _pressedOnGrip = false;
    auto* mime = new QMimeData;
    // The section's current index as decimal text; the grid's dropEvent reads it back as the old
    // position.
    mime->setData(QString::fromLatin1(kSectionMimeType), QByteArray::number(_index));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    drag->setHotSpot(_pressPos);
    // exec runs its own event loop, in which the drop can rebuild the headers and delete this one;
    // the cursor is reset only if it is still there.
    QPointer<SectionHeader> self(this);
    drag->exec(Qt::MoveAction);
    if (self) setCursor(Qt::ArrowCursor);
}

// --- EndDropZone ---

EndDropZone::EndDropZone(std::optional<QString> category, GridContent* grid)
    : QWidget(grid), _category(std::move(category)), _grid(grid) {
    setObjectName(QStringLiteral("sectionEndZone"));
    setProperty("category", _category.value_or(QString()));
    setAcceptDrops(true);
}

// Returns when nothing changed, so repeated events don't cause repeated layouts. A real change
// makes relayout size the zone anew and move what follows it.
void EndDropZone::_setHovered(bool hovered) {
    if (_hovered == hovered) return;
    _hovered = hovered;
    // The grid resizes the zone; deferred so the drag's own event finishes first.
    QPointer<GridContent> grid(_grid);
    QTimer::singleShot(0, grid, [grid] {
        if (grid) grid->_endZoneHoverChanged();
    });
    update();
}

void EndDropZone::paintEvent(QPaintEvent*) {
    if (!_hovered) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.10);
    p.setBrush(fill);
    p.setPen(QPen(accent, 1.5));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    paintGlyph(p, Glyph::Add, QRectF(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28), accent);
}

void EndDropZone::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDrops || draggedAppId(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Sets the action outright where the source might propose another: dropping an entry moves it.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    _setHovered(true);
}

void EndDropZone::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrops || draggedAppId(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void EndDropZone::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    _setHovered(false);
}

void EndDropZone::dropEvent(QDropEvent* event) {
    const QString id = draggedAppId(event->mimeData());
    if (!acceptsDrops || id.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Shrinks the zone again, as no leave event follows a drop.
    _setHovered(false);
    // Copied, with qApp as the timer's context, so the drop still gets through if this zone is
    // deleted before the timer fires.
    auto handler = onDrop;
    QTimer::singleShot(0, qApp, [handler, id] {
        if (handler) handler(id);
    });
}

}  // namespace vantrel::dashboard
