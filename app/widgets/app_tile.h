#pragma once

#include "app/models/app_item.h"

#include <QCoroTask>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QMenu;
class QMimeData;
class QTimer;
class QToolButton;
class QVariantAnimation;

namespace vantrel {

// Mime type of a dragged library entry; the payload is the entry's id. Drags from elsewhere (files from
// the desktop, plain text) do not carry it and are refused by the grid.
inline constexpr char kAppIdMimeType[] = "application/x-vantrel-app-id";

class AppTileGrip;

// One library entry in the home screen's grid: icon and name, hover growth, the launching veil, the
// selection checkbox, the edit/delete menu and the drag grip. It reports to its owner through callbacks
// and never touches the state object. The accent colour is the palette's Highlight.
class AppTile : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<QCoro::Task<>()> onLaunch;  // awaited; the veil shows until it ends
        std::function<void()> onLongPress;
        std::function<QCoro::Task<>()> onEdit;
        std::function<QCoro::Task<>()> onDelete;
        std::function<void()> onToggleSelect;
    };
    // A drop of another entry's id on this tile.
    struct DropTarget {
        std::function<bool(const QString& draggedId)> accepts;
        std::function<void(const QString& draggedId)> onDrop;
    };

    AppTile(AppItem app, Callbacks callbacks, bool selectionMode, bool isSelected, double scale,
            QWidget* parent = nullptr);
    ~AppTile() override;

    const AppItem& app() const { return _app; }
    // Nothing in progress: not hovered, pressed, dragged, launching, hovered by a drop, nor waiting for a
    // menu choice. Only such a tile may be given another entry.
    bool isIdle() const;
    // Shows another entry as a freshly built tile would (the grid recycles tiles that scroll or are
    // filtered out of view instead of building new ones). Only for an idle tile.
    void reuse(AppItem app, Callbacks callbacks, bool selectionMode, bool isSelected, double scale);
    void setDropTarget(DropTarget target);
    // The card is exactly `width` wide; the widget keeps kCardMargin around it for the hover growth and
    // the shadow, which the grid lets overlap the gaps between cards. The height follows from the scale.
    void setTileWidth(int width);
    static constexpr int kCardMargin = 5;

    bool isHovered() const { return _isHovered; }
    bool isLaunching() const { return _isLaunching; }
    bool selectionMode() const { return _selectionMode; }
    bool isSelected() const { return _isSelected; }
    bool isDropHighlighted() const { return _dropHover; }
    bool showsDefaultIcon() const;

    // Metrics of the scale, clamped to 0.25 … 1.5.
    struct Metrics {
        qreal s, iconSize, gap, nameFontSize, radius, inset;
    };
    static Metrics metricsFor(double scale);
    static int heightFor(double scale);      // the widget, margins included
    static int cardHeightFor(double scale);  // the card alone
    Metrics metrics() const { return metricsFor(_scale); }
    // The name as it is drawn now: at most two lines, broken the same way hovered or not.
    QStringList shownNameLines() const;

    // The tap action outside selection mode: one launch at a time.
    QCoro::Task<> _handleTap();
    QPixmap _buildDragFeedback() const;

    // How long the pointer rests on the tile before its tool-tip shows.
    static constexpr int kToolTipRestMs = 500;
    // Where the tile reads the pointer (global coordinates): the display's own unless a test stands in
    // for it. The display's pointer is shared with every other program on it.
    static void setPointerSourceForTesting(std::function<QPoint()> source);

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class AppTileGrip;
    void _setHovered(bool hovered);
    void _restartToolTipRest();
    void _syncOverlays();
    void _openMenu(const QPoint& globalPos);
    void _paintAppIcon(QPainter& p, const QRectF& box) const;
    void _paintDefaultIcon(QPainter& p, const QRectF& box) const;
    void _paintCard(QPainter& p, const QRectF& card, const Metrics& m) const;
    QPixmap _cardPixmap(const QRectF& card, const Metrics& m, const QRectF* defaultIconBox, qreal dpr) const;
    QPixmap _roundedIcon(const QRectF& box, qreal dpr) const;
    static QRectF _iconTarget(const QPixmap& icon, const QRectF& box);
    // At most two lines; each has its own width, so a line level with the menu button can keep clear of it.
    const QStringList& _nameLines(const QFont& font, qreal firstWidth, qreal secondWidth) const;
    QFont _nameFont(const Metrics& m) const;
    // Where each line of the name is drawn: its text, its box and how it sits in it.
    struct NameLine {
        QString text;
        QRectF box;
        Qt::Alignment align;
    };
    QList<NameLine> _nameLayout() const;
    qreal _nameBlockTop(const Metrics& m, qsizetype lineCount) const;  // the icon's top
    QRect _menuButtonRect() const;
    const QPixmap& _iconPixmap() const;
    QColor _accent() const;
    bool _acceptsDrag(const QMimeData* mime) const;

    AppItem _app;
    Callbacks _callbacks;
    DropTarget _dropTarget;
    bool _selectionMode = false;
    bool _isSelected = false;
    double _scale = 1.0;

    QVariantAnimation* _controller = nullptr;  // hover growth 1.0 → 1.05
    qreal _growth = 1.0;
    bool _isHovered = false;
    bool _isLaunching = false;
    bool _dropHover = false;
    bool _dragging = false;
    bool _menuActionPending = false;
    int _inCallback = 0;  // depth of callbacks of this tile being run
    QTimer* _longPressTimer = nullptr;
    bool _longPressFired = false;
    bool _pressed = false;
    QPoint _pressPos;
    QTimer* _spinnerTimer = nullptr;
    QTimer* _toolTipRest = nullptr;
    int _spinnerAngle = 0;

    bool _iconFileExists = false;
    mutable bool _iconLoaded = false;
    mutable QPixmap _icon;
    mutable QStringList _nameLinesCache;
    mutable qreal _nameLinesWidth = -1;
    mutable qreal _nameLinesSecondWidth = -1;
    mutable QString _nameLinesFont;

    QCheckBox* _checkBox = nullptr;
    QToolButton* _menuButton = nullptr;
    AppTileGrip* _grip = nullptr;
    QPointer<QMenu> _menu;
};

}  // namespace vantrel
