/*
 * Shows two lists of application updates: the available ones with a check box each, and the queue
 * being installed with a state mark each. Both constructors copy the module's data into item roles
 * once, and a delegate paints every row from those roles, so no row has widgets of its own.
 * Afterwards only showSelection() and showStates() bring rows up to date with the module. A click
 * goes the other way, to the module, and does not touch the row itself. While the queue is
 * visible, a timer turns the ring of its running row.
 */
#include "app/screens/boost/tabs/app_updates/app_update_rows.h"

#include "app/screens/boost/tabs/app_updates/app_updates_module.h"
#include "app/screens/boost/tabs/app_updates/app_updates_palette.h"
#include "app/screens/boost/tabs/app_updates/app_updates_tab.h"
#include "app/screens/boost/tabs/app_updates/update_icon_cache.h"
#include "app/widgets/icons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTimer>

#include <utility>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

constexpr int kTileHeight = 58;
constexpr int kGap = 8;
constexpr int kCheckSize = 20;
constexpr int kIconSize = 36;
constexpr int kArrowSize = 12;
constexpr qreal kRadius = 10;

// Paints every row: a list of hundreds of rows builds in no time and paints only what is visible.
class RowPainter final : public QStyledItemDelegate {
public:
    // The icons are rendered and the fonts built once here, for the given pixel ratio, because
    // paint() runs for every visible row at each repaint and should only draw.
    RowPainter(qreal devicePixelRatio, QObject* parent)
        : QStyledItemDelegate(parent),
          _checked(namedIconPixmap(QStringLiteral("check_box"), kUpdatesBlue, kCheckSize, devicePixelRatio)),
          _unchecked(namedIconPixmap(QStringLiteral("check_box_blank"), palette::kDimText, kCheckSize,
                                     devicePixelRatio)),
          _arrow(namedIconPixmap(QStringLiteral("arrow_right"), kUpdatesBlue, kArrowSize, devicePixelRatio)),
          _nameFont(uiFont(13, QFont::DemiBold)),
          _idFont(uiFont(10.5)),
          _currentFont(uiFont(11)),
          _availableFont(uiFont(12, QFont::Bold)) {}

    // The gap between tiles is part of the row: 58 + 8 = 66 px high, of which paint() leaves the
    // lowest 8 empty. The height must stay the same for every row, since the list is set to
    // uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), kTileHeight + kGap);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = index.data(AppUpdateRows::SelectedRole).toBool();
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        const QRect tile = option.rect.adjusted(0, 0, 0, -kGap);
        // The view hands the same painter to one row after another; without save() and restore()
        // the pen, brush, font and antialiasing set here would carry over to the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path, so the half-pixel inset makes the border cover whole
        // pixels: a left edge at 10.5 fills 10 to 11 instead of blurring over two columns.
        const QRectF frame = QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5);
        if (selected) {
            painter->setPen(QPen(withAlphaScaled(kUpdatesBlue, hovered ? 0.85 : 0.7), 1.0));
            painter->setBrush(withAlphaScaled(kUpdatesBlue, hovered ? 0.16 : 0.12));
        } else {
            // Hovering raises the border's alpha from 0.05 to 0.10 and the fill's from 0.03 to
            // 0.08.
            const double t = hovered ? 1.0 : 0.0;
            painter->setPen(QPen(withAlphaScaled(palette::kText, 0.05 + 0.05 * t), 1.0));
            painter->setBrush(withAlphaScaled(palette::kText, 0.03 + 0.05 * t));
        }
        painter->drawRoundedRect(frame, kRadius, kRadius);

        // x moves right past each element drawn. In a tile starting at 0 the check box is at 12,
        // the icon at 12 + 20 + 12 = 44 and the text at 44 + 36 + 12 = 92.
        int x = tile.left() + 12;
        const int middle = tile.center().y();
        painter->drawPixmap(x, middle - kCheckSize / 2, selected ? _checked : _unchecked);
        x += kCheckSize + 12;
        // This read is what triggers the icon lookup in LazyIconItem::data(), so a row that is
        // never painted never asks the cache for its picture.
        painter->drawPixmap(x, middle - kIconSize / 2, index.data(AppUpdateRows::IconRole).value<QPixmap>());
        x += kIconSize + 12;

        // The versions first: the name and id get what they leave.
        const QString current = index.data(AppUpdateRows::CurrentVersionRole).toString();
        const QString available = index.data(AppUpdateRows::AvailableVersionRole).toString();
        const QFontMetrics currentMetrics(_currentFont);
        const QFontMetrics availableMetrics(_availableFont);
        const int right = tile.right() - 14;
        const int availableWidth = availableMetrics.horizontalAdvance(available);
        // The column is as wide as its wider line, and the lower line includes the arrow and its 4
        // px space. With a current version 60 px wide and an available one of 50, it is max(60, 50
        // + 12 + 4) = 66.
        const int versionsWidth =
            qMax(currentMetrics.horizontalAdvance(current), availableWidth + kArrowSize + 4);
        painter->setFont(_currentFont);
        painter->setPen(palette::kDimText);
        painter->drawText(QRect(right - versionsWidth, tile.top() + 10, versionsWidth, 18),
                          Qt::AlignRight | Qt::AlignVCenter, current);
        const QRect availableBox(right - availableWidth, tile.top() + 29, availableWidth, 20);
        // The arrow hangs 4 px left of the available version, whatever its length; versionsWidth
        // has counted this space, so the arrow stays out of the name's area.
        painter->drawPixmap(availableBox.left() - 4 - kArrowSize,
                            availableBox.center().y() - kArrowSize / 2 + 1, _arrow);
        painter->setFont(_availableFont);
        painter->setPen(kUpdatesBlue);
        painter->drawText(availableBox, Qt::AlignRight | Qt::AlignVCenter, available);

        // In a tile 400 px wide starting at 0, tile.right() is 399 and right is 385; with versions
        // of 66 px the text gets 385 - 66 - 12 - 92 = 215. The floor of 0 keeps a very narrow row
        // from passing a negative width to the rectangles and the eliding below.
        const int textWidth = qMax(0, right - versionsWidth - 12 - x);
        const QFontMetrics nameMetrics(_nameFont);
        const QFontMetrics idMetrics(_idFont);
        painter->setFont(_nameFont);
        painter->setPen(palette::kText);
        painter->drawText(QRect(x, tile.top() + 10, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(index.data(AppUpdateRows::NameRole).toString(),
                                                 Qt::ElideRight, textWidth));
        painter->setFont(_idFont);
        painter->setPen(palette::kDimText);
        painter->drawText(
            QRect(x, tile.top() + 31, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
            idMetrics.elidedText(index.data(AppUpdateRows::IdRole).toString(), Qt::ElideRight, textWidth));
        painter->restore();
    }

private:
    QPixmap _checked;
    QPixmap _unchecked;
    QPixmap _arrow;
    QFont _nameFont;
    QFont _idFont;
    QFont _currentFont;
    QFont _availableFont;
};

// A row whose picture is looked up when it is first painted: opening a list of hundreds of updates
// decodes only the pictures of the rows in view.
class LazyIconItem final : public QListWidgetItem {
public:
    // Each list passes its own role numbers, so one item class can serve both.
    struct Roles {
        int name;
        int icon;
        int kind;  // -1: none
    };
    // Handing the list to the base constructor appends the item to it and makes the list its
    // owner, which is why the callers never insert or delete it.
    LazyIconItem(UpdateIconCache& cache, QString path, int size, qreal devicePixelRatio, Roles roles,
                 QListWidget* list)
        : QListWidgetItem(list),
          _cache(cache),
          _path(std::move(path)),
          _size(size),
          _devicePixelRatio(devicePixelRatio),
          _roles(roles) {}

    // The icon and kind roles are worked out at each read and never stored in the item; every
    // other role falls through to the values set with setData().
    QVariant data(int role) const override {
        if (role == _roles.icon) return _cache.icon(name(), _path, _size, _devicePixelRatio);
        // The second test matters when kind is -1: a request for role -1 would otherwise match and
        // get an icon kind from a list that has none.
        if (role == _roles.kind && _roles.kind >= 0) {
            return _cache.picture(_path, _size, _devicePixelRatio).isNull()
                       ? QString(QStringLiteral("letter:") + UpdateIconCache::initialOf(name()))
                       : QStringLiteral("picture");
        }
        return QListWidgetItem::data(role);
    }

private:
    QString name() const { return QListWidgetItem::data(_roles.name).toString(); }

    UpdateIconCache& _cache;  // the module's, which outlives every view
    QString _path;
    int _size;
    qreal _devicePixelRatio;
    Roles _roles;
};

constexpr int kQueueTileHeight = 52;
constexpr int kQueueIconSize = 34;
constexpr int kMarkSize = 20;

// A recorded result wins over the current index, so a row leaves "running" as soon as its result
// is in. With results true and false, current index 2 and four rows, the states are installed,
// failed, running, waiting. An index past the end of the results counts as having none.
// QueuePainter and showStates() compare these exact strings, so a change here must be made there
// too.
QString queueState(const AppUpdatesModule& module, int index) {
    const QList<std::optional<bool>>& results = module.appUpdateResults();
    const std::optional<bool> result = index < results.size() ? results[index] : std::nullopt;
    if (result) return *result ? QStringLiteral("installed") : QStringLiteral("failed");
    return index == module.appUpdateCurrentIndex() ? QStringLiteral("running") : QStringLiteral("waiting");
}

class QueuePainter final : public QStyledItemDelegate {
public:
    QueuePainter(qreal devicePixelRatio, AppUpdateQueueRows* list)
        : QStyledItemDelegate(list),
          _list(list),
          _check(
              namedIconPixmap(QStringLiteral("check"), palette::kToneSuccess, kMarkSize, devicePixelRatio)),
          _cross(namedIconPixmap(QStringLiteral("cross"), palette::kToneDanger, kMarkSize, devicePixelRatio)),
          _clock(namedIconPixmap(QStringLiteral("schedule"), palette::kDimText, kMarkSize, devicePixelRatio)),
          _currentFont(uiFont(13, QFont::Bold)),
          _otherFont(uiFont(13)),
          _noteFont(uiFont(11)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), kQueueTileHeight + kGap);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString state = index.data(AppUpdateQueueRows::StateRole).toString();
        const bool current = state == QLatin1String("running");
        const QRect tile = option.rect.adjusted(0, 0, 0, -kGap);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(current ? withAlphaScaled(kUpdatesBlue, 0.5) : palette::kHairline, 1.0));
        painter->setBrush(current ? withAlphaScaled(kUpdatesBlue, 0.12) : palette::kCard);
        painter->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

        int x = tile.left() + 12;
        const int middle = tile.center().y();
        painter->drawPixmap(x, middle - kQueueIconSize / 2,
                            index.data(AppUpdateQueueRows::IconRole).value<QPixmap>());
        x += kQueueIconSize + 12;

        // The mark is placed from the right edge before the text is measured, because the name may
        // only use what is left of it.
        const QRect markBox(tile.right() - 14 - kMarkSize, middle - kMarkSize / 2, kMarkSize, kMarkSize);
        if (state == QLatin1String("installed")) {
            painter->drawPixmap(markBox.topLeft(), _check);
        } else if (state == QLatin1String("failed")) {
            painter->drawPixmap(markBox.topLeft(), _cross);
        } else if (current) {
            const QRectF ring = QRectF(markBox).adjusted(2.5, 2.5, -2.5, -2.5);
            // The angle is read from the list at paint time; turn() advances it and asks for a
            // repaint, so the delegate keeps no animation state.
            paintBusyRing(*painter, ring, kUpdatesBlue, _list->spinnerAngle(), 2.2);
        } else {
            painter->drawPixmap(markBox.topLeft(), _clock);
        }

        // In a tile 400 px wide starting at 0, the mark begins at 399 - 14 - 20 = 365 and the text
        // at 12 + 34 + 12 = 58, which leaves 365 - 12 - 58 = 295.
        const int textWidth = qMax(0, markBox.left() - 12 - x);
        const QString name = index.data(AppUpdateQueueRows::NameRole).toString();
        const QString note = index.data(AppUpdateQueueRows::NoteRole).toString();
        const QFont& nameFont = current ? _currentFont : _otherFont;
        painter->setFont(nameFont);
        painter->setPen(current ? palette::kText : withAlphaScaled(palette::kText, 0.7));
        // Without a note the name is centred over the full tile height; with one it moves up to
        // make room for the second line.
        const QRect nameBox = note.isEmpty() ? QRect(x, tile.top(), textWidth, tile.height())
                                             : QRect(x, tile.top() + 8, textWidth, 20);
        // Measured with the font actually chosen: the bold one is wider, and metrics of the other
        // would cut the name at the wrong place.
        painter->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, textWidth));
        if (!note.isEmpty()) {
            painter->setFont(_noteFont);
            painter->setPen(kUpdatesBlue);
            painter->drawText(QRect(x, tile.top() + 28, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                              note);
        }
        painter->restore();
    }

private:
    // The list is also this delegate's parent, so the pointer holds for as long as the delegate
    // paints.
    AppUpdateQueueRows* _list;
    QPixmap _check;
    QPixmap _cross;
    QPixmap _clock;
    QFont _currentFont;
    QFont _otherFont;
    QFont _noteFont;
};

}  // namespace

AppUpdateRows::AppUpdateRows(AppUpdatesModule& module, QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("appUpdatesRows"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Qt's own selection is switched off because the check state lives in SelectedRole and comes
    // from the module.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // Lets the view measure one row and reuse its size for all, which holds only while
    // RowPainter::sizeHint() ignores the row's content.
    setUniformItemSizes(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QListWidget#appUpdatesRows { background: transparent; border: none; }"));
    const qreal ratio = devicePixelRatioF();
    // setItemDelegate() does not take ownership; the parent given here is what deletes the
    // delegate along with the list.
    setItemDelegate(new RowPainter(ratio, this));

    const QSet<QString>& selected = module.selectedAppUpdateIds();
    for (const AppUpdateInfo& update : module.appUpdates()) {
        auto* item = new LazyIconItem(module.iconCache(), module.appUpdateIcons().value(update.id), kIconSize,
                                      ratio, {NameRole, IconRole, IconKindRole}, this);
        item->setData(IdRole, update.id);
        item->setData(NameRole, update.name);
        item->setData(CurrentVersionRole,
                      update.currentVersion.isEmpty() ? QStringLiteral("—") : update.currentVersion);
        item->setData(AvailableVersionRole, update.availableVersion);
        item->setData(SelectedRole, selected.contains(update.id));
        item->setToolTip(update.name);
    }
    // The click only reports the id to the module, and the check mark changes when showSelection()
    // is called. The module is captured by reference, so it has to outlive this list.
    connect(this, &QListWidget::itemClicked, this,
            [&module](QListWidgetItem* item) { module.toggleSelected(item->data(IdRole).toString()); });
}

void AppUpdateRows::showSelection(const QSet<QString>& selected) {
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* row = item(i);
        const bool on = selected.contains(row->data(IdRole).toString());
        // Setting data makes the view repaint the row, so only rows whose state differs are
        // written: one toggle among hundreds of rows repaints one.
        if (row->data(SelectedRole).toBool() != on) row->setData(SelectedRole, on);
    }
}

// Searches row by row and returns the first match, or null when no row has the id, so the caller
// has to check the result.
QListWidgetItem* AppUpdateRows::itemOf(const QString& id) const {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(IdRole).toString() == id) return item(i);
    }
    return nullptr;
}

// Rows are added in queue order and must stay so: showStates() takes the row number as the index
// into the module's queue and results.
AppUpdateQueueRows::AppUpdateQueueRows(AppUpdatesModule& module, QWidget* parent)
    : QListWidget(parent), _spin(new QTimer(this)) {
    setObjectName(QStringLiteral("appUpdatesQueue"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setUniformItemSizes(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListWidget#appUpdatesQueue { background: transparent; border: none; }"));
    const qreal ratio = devicePixelRatioF();
    setItemDelegate(new QueuePainter(ratio, this));
    for (const AppUpdateInfo& update : module.appUpdateQueue()) {
        auto* item = new LazyIconItem(module.iconCache(), module.appUpdateIcons().value(update.id),
                                      kQueueIconSize, ratio, {NameRole, IconRole, -1}, this);
        item->setData(IdRole, update.id);
        item->setData(NameRole, update.name);
        item->setToolTip(update.name);
    }
    // The ring turns as fast as the shared spinner's.
    _spin->setInterval(16);
    connect(_spin, &QTimer::timeout, this, &AppUpdateQueueRows::turn);
    // Comes last because it walks the rows added above and gives each its first state. The timer
    // is not started here but in showEvent().
    showStates(module);
}

void AppUpdateQueueRows::showStates(const AppUpdatesModule& module) {
    for (int i = 0; i < count(); ++i) {
        const QString state = queueState(module, i);
        QListWidgetItem* row = item(i);
        // Skipping unchanged rows saves repaints and also makes the scroll below happen once, when
        // a row starts running; otherwise every call would pull the user back to it.
        if (row->data(StateRole).toString() == state) continue;
        row->setData(StateRole, state);
        row->setData(NoteRole, state == QLatin1String("running") ? QStringLiteral("Installation en cours...")
                                                                 : QString());
        if (state == QLatin1String("running")) scrollToItem(row);
    }
}

void AppUpdateQueueRows::showEvent(QShowEvent* event) {
    QListWidget::showEvent(event);
    // The timer runs only between show and hide, so a hidden queue does not wake the event loop
    // every 16 ms.
    _spin->start();
}

void AppUpdateQueueRows::hideEvent(QHideEvent* event) {
    QListWidget::hideEvent(event);
    _spin->stop();
}

void AppUpdateQueueRows::turn() {
    // A full turn takes 360 / 8 = 45 ticks of 16 ms, about 720 ms; after 352 the modulo brings the
    // angle back to 0.
    _angle = (_angle + 8) % 360;
    // Only the running row moves.
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(StateRole).toString() == QLatin1String("running")) {
            // Repaints just this row's rectangle, as no item data changed. The search can stop
            // here because queueState() gives "running" only to the module's current index.
            viewport()->update(visualItemRect(item(i)));
            return;
        }
    }
}

}  // namespace vantrel::boosttabs
