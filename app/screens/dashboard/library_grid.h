#pragma once

#include "app/models/app_item.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel {

class AppTile;

namespace dashboard {

// Mime type of a dragged section header; the payload is the section's index in the list as shown.
inline constexpr char kSectionMimeType[] = "application/x-vantrel-section";

// The entries of one section: places in the list of visible entries, which every section shares.
// Copying thousands of entries into their sections on every keystroke would cost more than the rest of
// a refilter.
class SectionEntries {
public:
    SectionEntries() = default;
    SectionEntries(QList<AppItem> visible, QList<int> rows)
        : _visible(std::move(visible)), _rows(std::move(rows)) {}

    qsizetype size() const { return _rows.size(); }
    bool isEmpty() const { return _rows.isEmpty(); }
    const AppItem& at(qsizetype i) const { return _visible.at(_rows.at(i)); }

private:
    QList<AppItem> _visible;
    QList<int> _rows;
};

struct GridSection {
    std::optional<QString> category;  // none: the uncategorised section (no header, cannot be dragged)
    SectionEntries entries;
};

class EndDropZone;
class SectionHeader;

// The scrolled content of the library: sections with a header, tiles flowing in rows and an end drop
// zone after the last tile. Layout is arithmetic over all entries; tile widgets exist only for the part
// of the grid near the viewport, so a library of thousands of entries opens and refilters quickly.
class GridContent : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<AppTile*(const AppItem& app, QWidget* parent)> makeTile;
        // Gives an idle tile that left the view another entry; without it tiles are always built anew.
        std::function<void(AppTile* tile, const AppItem& app)> reuseTile;
        std::function<void(int oldIndex, int newIndex)> onSectionReorder;
        std::function<void(const QString& draggedId, std::optional<QString> beforeId,
                           std::optional<QString> category)>
            onDrop;
    };

    GridContent(Callbacks callbacks, QWidget* parent);
    ~GridContent() override;

    // New sections and view state; tiles whose entry and look are unchanged are kept.
    void setModel(QList<GridSection> sections, double iconScale, bool selectionMode,
                  const QSet<QString>& selectedIds);
    // The part of the content the user sees, in content coordinates.
    void setVisibleRect(const QRect& visible);
    // Paints this colour under the tiles instead of letting what lies below show through.
    void setOpaqueBackground(const QColor& colour);
    // The width to lay out for and the part in view, taken by the next setModel() or relayout().
    void setViewport(int width, const QRect& visible);
    // Lays the sections out for a content width; sets the content's own height.
    void relayout(int width);

    const QList<GridSection>& sections() const { return _sections; }
    AppTile* tileFor(const QString& id) const;
    QRect tileRect(const QString& id) const;
    EndDropZone* endZone(int sectionIndex) const;
    SectionHeader* header(int sectionIndex) const;
    double tileWidth() const { return _tileWidth; }
    int materialisedTileCount() const;

    // Slot of a section drop at a content y: the index the moved section is dropped before.
    int sectionSlotAt(int y) const;
    void _endZoneHoverChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct TileSlot {
        QRect rect;
        int section;
        int indexInSection;
    };
    struct Signature {
        AppItem app;
        bool selectionMode;
        bool selected;
        double scale;
    };
    void _materialise();
    AppTile* _createTile(const TileSlot& slot, std::vector<AppTile*>& spare);
    const GridSection* _sectionOf(const QString& id) const;
    void _discard(AppTile* tile, std::vector<AppTile*>* spare);

    Callbacks _callbacks;
    QList<GridSection> _sections;
    double _iconScale = 1.0;
    bool _selectionMode = false;
    QSet<QString> _selectedIds;
    double _tileWidth = 140;
    int _tileHeight = 100;
    int _width = 0;

    std::vector<TileSlot> _slots;
    mutable QHash<QString, int> _slotById;  // built on demand by tileRect()
    std::vector<QRect> _sectionRects;
    std::vector<SectionHeader*> _headers;
    std::vector<EndDropZone*> _endZones;
    QHash<QString, QPointer<AppTile>> _tiles;
    QHash<QString, Signature> _tileSignatures;
    std::vector<QPointer<AppTile>> _spare;  // hidden idle tiles kept for reuse
    std::vector<AppTile*> _pruned;  // idle tiles setModel() took off, reused by the layout that follows
    QRect _visible;
    int _dropSlot = -1;
    QColor _background;  // invalid: transparent
};

// The header of a named section: grip (drag to reorder), label icon, name and a thin rule.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& category, int index, QWidget* parent);
    QString category() const { return _category; }
    int index() const { return _index; }
    void setIndex(int index) { _index = index; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString _category;
    int _index;
    QPoint _pressPos;
    bool _pressedOnGrip = false;
};

// Drop zone after a section's last tile: idle 28 × 28, grows to a tile-sized target while an entry
// hovers it; a drop makes the entry the section's last.
class EndDropZone : public QWidget {
    Q_OBJECT
public:
    EndDropZone(std::optional<QString> category, GridContent* grid);
    std::optional<QString> category() const { return _category; }
    bool isHovered() const { return _hovered; }
    bool acceptsDrops = true;  // false in selection mode
    std::function<void(const QString& id)> onDrop;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _setHovered(bool hovered);
    std::optional<QString> _category;
    GridContent* _grid;
    bool _hovered = false;
};

}  // namespace dashboard
}  // namespace vantrel
