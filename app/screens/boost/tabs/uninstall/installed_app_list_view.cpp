/*
 * Shows the visible programs as painted rows under column titles, with a floating uninstall button
 * that slides in while something is selected. The module holds the selection and supplies the
 * programs; the view keeps the current list in its model and refreshes on the module's signals.
 * Clicks on a row or on the button only call the module. One geometry function places the parts of
 * a row for painting, for hit-testing and for the column titles, so a change there moves all three
 * together. Hover and selection tints are kept by the list widget, which the delegate asks for the
 * levels to paint.
 */
#include "app/screens/boost/tabs/uninstall/installed_app_list_view.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/uninstall/uninstall_module.h"
#include "app/screens/boost/tabs/uninstall/uninstall_style.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace vantrel::boosttabs {

using namespace boostview;
using namespace uninstallstyle;

namespace {

constexpr const char* kTag = "[BoostUninstall]";
// Height of the painted card. The gap below it belongs to the same list item, so an item is 52 + 4
// = 56 pixels high.
constexpr int kRowHeight = 52;
constexpr int kRowGap = 4;
// Time for a tint to go all the way from 0 to 1; a fade that starts partway ends sooner.
constexpr int kFadeMs = 120;
constexpr int kFloatingMs = 180;

QString sizeText(const InstalledAppInfo& app) {
    return app.estimatedSizeBytes < 1 ? QStringLiteral("-") : app.sizeFormatted();
}

// The painted list: it tracks the row under the pointer and fades the tints of rows whose hover or
// selection changed, and turns clicks into the module's actions.
class AppListWidget final : public QListView {
public:
    AppListWidget(UninstallModule& module, InstalledAppListModel& model, QWidget* parent)
        : QListView(parent), _module(module), _model(model) {
        setObjectName(QStringLiteral("installedAppList"));
        setMouseTracking(true);
        // Qt's own selection stays off because the selection is the module's set of program ids,
        // which does not depend on row positions.
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Holds because the delegate gives the same size hint for every row; rows of differing
        // heights would need this turned off.
        setUniformItemSizes(true);
        setSpacing(0);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(
            QStringLiteral("QListView#installedAppList { background: transparent; }"
                           "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                           "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: "
                           "4px; min-height: 30px; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
        _tick = new QTimer(this);
        _tick->setInterval(16);
        connect(_tick, &QTimer::timeout, this, [this] { step(); });
    }

    int hoveredRow() const { return _hoveredRow; }

    // The hover and selection levels (0..1) a row is painted with now.
    std::pair<qreal, qreal> levels(int row, const InstalledAppInfo& app) const {
        // These are the settled levels. A row with a running fade is painted with the fade's
        // levels instead, until step() removes it.
        const qreal hover = row == _hoveredRow ? 1 : 0;
        const qreal selected = _module.selectedIds().contains(app.id) ? 1 : 0;
        const auto fading = _fades.constFind(app.id);
        if (fading == _fades.constEnd()) return {hover, selected};
        return {fading->hover, fading->selected};
    }

    // Remembers how a row looks before its hover or selection changes, so it fades from there.
    void willChange(int row) {
        const InstalledAppInfo* app = _model.appAt(row);
        // A row that is already fading keeps its entry, so a change in mid-fade turns back from
        // the tint on screen instead of jumping. Row -1 has no program and is ignored.
        if (!app || _fades.contains(app->id)) return;
        const auto [hover, selected] = levels(row, *app);
        _fades.insert(app->id, {hover, selected, row});
        _tick->start();
    }
    // Room under the last row, kept free of rows so the floating button never covers one.
    void setBottomRoom(int room) { setViewportMargins(0, 0, 0, room); }
    // For use when the list is replaced, since row numbers then point at other programs. The timer
    // may still be running; its next step finds no fades and stops it.
    void forgetFades() {
        _fades.clear();
        _hoveredRow = -1;
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        // Outside the rows indexAt() gives an invalid index whose row is -1, which clears the
        // hover.
        setHovered(indexAt(event->position().toPoint()).row());
        QListView::mouseMoveEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        setHovered(-1);
        QListView::leaveEvent(event);
    }
    // Presses and double clicks are taken here and not passed to QListView, as the release alone
    // acts. A double click therefore ends in two releases and toggles the row twice, leaving the
    // selection as it was.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    // A left release on the bin of a program that has an uninstaller starts its uninstall;
    // anywhere else on the item, the gap below the card included, it toggles the selection.
    // Without an uninstaller the bin's area toggles like the rest of the row.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const QModelIndex index = indexAt(event->position().toPoint());
        const InstalledAppInfo* app = _model.appAt(index.row());
        if (!app) return;
        // The bin is worked out from the item's rectangle in viewport coordinates, the same ones
        // the mouse position uses, so scrolling needs no correction.
        const QRect trash = InstalledAppRowGeometry::of(visualRect(index)).trash;
        if (app->hasUninstaller() && trash.contains(event->position().toPoint())) {
            fireAndForget(_module._confirmAndLaunchUninstall({*app}), kTag);
            return;
        }
        // Must come before the toggle: it records the tint from the module's present selection,
        // and afterwards the old level could no longer be read.
        willChange(index.row());
        _module.toggleSelected(app->id);
    }

private:
    // A row's tint on its way to its target, stored under the program's id. The row number gives
    // quick access to the program and is checked against the id at each step.
    struct Fade {
        qreal hover = 0;
        qreal selected = 0;
        int row = -1;
    };

    void setHovered(int row) {
        if (!_model.appAt(row)) row = -1;
        if (row == _hoveredRow) return;
        // Both rows are recorded while _hoveredRow still has its old value. Moving from row 2 to
        // row 3 stores hover 1 for row 2 and 0 for row 3, and the steps then carry them to 0 and
        // 1.
        willChange(_hoveredRow);
        willChange(row);
        _hoveredRow = row;
        viewport()->update();
    }

    // Moves each fade one tick toward the present hover and selection. Targets are read afresh
    // every time, so a fade follows a change that comes while it runs.
    void step() {
        // One tick is 16 / 120, about 0.133, so a full fade takes eight ticks.
        const qreal delta = qreal(_tick->interval()) / kFadeMs;
        const auto toward = [delta](qreal from, qreal target) {
            // The clamp makes the level land exactly on its target, which is why the equality test
            // below can end the fade.
            return from < target ? std::min(target, from + delta) : std::max(target, from - delta);
        };
        for (auto it = _fades.begin(); it != _fades.end();) {
            const InstalledAppInfo* app = _model.appAt(it->row);
            // The row is gone or now shows another program, so its tint must not be carried over.
            if (!app || app->id != it.key()) {
                it = _fades.erase(it);
                continue;
            }
            const qreal hoverTarget = it->row == _hoveredRow ? 1 : 0;
            const qreal selectedTarget = _module.selectedIds().contains(app->id) ? 1 : 0;
            it->hover = toward(it->hover, hoverTarget);
            it->selected = toward(it->selected, selectedTarget);
            if (it->hover == hoverTarget && it->selected == selectedTarget)
                it = _fades.erase(it);
            else
                ++it;
        }
        if (_fades.isEmpty()) _tick->stop();
        // Also needed on the last tick: the finished rows are then painted with their settled
        // levels.
        viewport()->update();
    }

    UninstallModule& _module;
    InstalledAppListModel& _model;
    QTimer* _tick = nullptr;
    QHash<QString, Fade> _fades;
    int _hoveredRow = -1;
};

// Paints one row straight from the program in the model, the selection in the module and the tint
// levels of the list. The bin's picture is cached here; painting changes nothing else.
class AppRowDelegate final : public QStyledItemDelegate {
public:
    AppRowDelegate(UninstallModule& module, InstalledAppListModel& model, AppListWidget& list)
        : QStyledItemDelegate(&list), _module(module), _model(model), _list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The gap is part of the item because the list's own spacing is 0; paint() takes it off
        // again to draw the card.
        return QSize(200, kRowHeight + kRowGap);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const InstalledAppInfo* app = _model.appAt(index.row());
        if (!app) return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect.adjusted(0, 0, 0, -kRowGap);
        const auto [hover, selected] = _list.levels(index.row(), *app);
        // The white fill goes from alpha 4 at rest to 12 under the pointer. Selection then blends
        // that result toward orange, so a row that is both hovered and selected shows a mix.
        QColor fill(255, 255, 255, int(4 + 8 * hover));
        if (selected > 0) fill = blend(fill, withAlphaScaled(kOrange, 0.14), selected);
        // The border turns orange as soon as the selected level is above 0, and its strength
        // follows the level.
        p->setPen(selected > 0 ? QPen(withAlphaScaled(kOrange, 0.6 * selected), 1)
                               : QPen(withAlphaScaled(palette::kText, 0.05), 1));
        p->setBrush(fill);
        p->drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

        const InstalledAppRowGeometry g = InstalledAppRowGeometry::of(option.rect);
        // The tick is read from the module, not from the fade, so it flips at once while the tint
        // is still moving.
        const bool ticked = _module.selectedIds().contains(app->id);
        paintCheckbox(*p, g.checkbox, ticked, kOrange, withAlphaScaled(palette::kText, 0.35));
        // The picture is requested at the list's pixel ratio on each paint; the view repaints the
        // rows when the module reports that icons changed.
        p->drawPixmap(g.icon.topLeft(), _module.appIcon(*app, _list.devicePixelRatioF()));

        QFont nameFont = uiFont(13, QFont::DemiBold);
        QFont dimFont = uiFont(11.5);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics dimMetrics(dimFont);
        const QString version = app->version.trimmed();
        // The version keeps its full width up to a third of the column; the name gets the rest.
        const int versionFull = version.isEmpty() ? 0 : dimMetrics.horizontalAdvance(version) + 2;
        // With a name column of 240 pixels and a version needing 100, the version gets 80 and the
        // name 240 - 88 = 152. A version needing 50 keeps its 50 and leaves 182.
        const int versionWidth = std::min(versionFull, g.name.width() / 3);
        const int nameRoom = g.name.width() - (versionWidth > 0 ? versionWidth + 8 : 0);
        const QString name = nameMetrics.elidedText(app->name, Qt::ElideRight, nameRoom);
        p->setFont(nameFont);
        p->setPen(palette::kText);
        p->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter, name);
        if (versionWidth > 0) {
            // Placed after the name as drawn, elided or not, so the version follows a short name
            // closely instead of standing in a column of its own.
            const int x = g.name.left() + nameMetrics.horizontalAdvance(name) + 8;
            const QString shown = versionFull <= versionWidth
                                      ? version
                                      : dimMetrics.elidedText(version, Qt::ElideRight, versionWidth);
            p->setFont(dimFont);
            p->setPen(withAlphaScaled(palette::kText, 0.4));
            p->drawText(QRect(x, g.name.top(), versionWidth + 4, g.name.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
        const QFont smallFont = uiFont(12);
        p->setFont(smallFont);
        p->setPen(palette::kDimText);
        p->drawText(g.publisher, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(smallFont).elidedText(app->publisher, Qt::ElideRight, g.publisher.width()));
        p->setPen(withAlphaScaled(palette::kText, 0.8));
        p->drawText(g.size, Qt::AlignRight | Qt::AlignVCenter, sizeText(*app));

        // The bin appears only on the hovered row, without a fade, and under the same uninstaller
        // condition that the click handler tests.
        if (index.row() == _list.hoveredRow() && app->hasUninstaller()) {
            p->setPen(Qt::NoPen);
            p->setBrush(withAlphaScaled(kRed, 0.16));
            p->drawRoundedRect(QRectF(g.trash), 8, 8);
            const int iconSize = 16;
            // QRect::center() rounds down: in a 30 pixel square it is at offset 14, and 14 - 7 = 7
            // leaves 7 pixels on each side of the 16 pixel icon.
            p->drawPixmap(g.trash.center() - QPoint(iconSize / 2 - 1, iconSize / 2 - 1),
                          trashIcon(_list.devicePixelRatioF()));
        }
        p->restore();
    }

private:
    // Mixes all four channels, alpha included: t = 0 gives a, t = 1 gives b. Both tints are
    // translucent, so mixing the colour alone would make the opacity jump.
    static QColor blend(const QColor& a, const QColor& b, qreal t) {
        return QColor::fromRgbF(
            a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    }

    QPixmap trashIcon(qreal dpr) const {
        // The cached picture is made again when the pixel ratio changes, as when the window moves
        // to another screen.
        if (_trash.isNull() || _trash.devicePixelRatio() != dpr)
            _trash = namedIconPixmap(QStringLiteral("trash"), kRed, 16, dpr);
        return _trash;
    }

    UninstallModule& _module;
    InstalledAppListModel& _model;
    AppListWidget& _list;
    mutable QPixmap _trash;
};

// "Nom", "Editeur" and "Taille" above the columns of the rows.
class ColumnHeader final : public QWidget {
public:
    ColumnHeader(QListView& list, QWidget* parent) : QWidget(parent), _list(list) {
        setObjectName(QStringLiteral("installedAppColumns"));
        setFixedHeight(22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Uses the viewport's width, not the header's own, because the scroll bar narrows the
        // rows. Only the horizontal places matter here; the vertical ones are computed for a full
        // row and are replaced by the header's height.
        const InstalledAppRowGeometry g =
            InstalledAppRowGeometry::of(QRect(0, 0, _list.viewport()->width(), height()));
        p.setFont(uiFont(11, QFont::DemiBold));
        p.setPen(withAlphaScaled(palette::kText, 0.45));
        // The title starts above the icon and runs to the end of the name column.
        p.drawText(QRect(g.icon.left(), 0, g.name.right() - g.icon.left(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Nom"));
        p.drawText(QRect(g.publisher.left(), 0, g.publisher.width(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Éditeur"));
        p.drawText(QRect(g.size.left(), 0, g.size.width(), height()), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Taille"));
    }

private:
    QListView& _list;
};

// The floating button's surface: a solid pill that takes a click.
class FloatingButton final : public QFrame {
public:
    FloatingButton(std::function<void()> onTap, QWidget* parent) : QFrame(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("uninstallFloatingButton"));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves, which the lighter colour
        // in paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(underMouse() ? kRed.lighter(112) : kRed);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Releasing outside the button cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

QString selectionCountText(qsizetype count) {
    // French needs the singular only for one here; the other counts, 0 included, take the plural
    // form.
    if (count == 1) return QStringLiteral("1 application sélectionnée");
    return QString::number(count) + QStringLiteral(" applications sélectionnées");
}

}  // namespace

// The reset tells the list to drop what it knew of the old rows. Pointers obtained from appAt()
// must not be kept across this call.
void InstalledAppListModel::setApps(QList<InstalledAppInfo> apps) {
    beginResetModel();
    _apps = std::move(apps);
    endResetModel();
}

// Accepts any number and gives null outside the list, so callers can pass the -1 of an invalid
// index without a test of their own.
const InstalledAppInfo* InstalledAppListModel::appAt(int row) const {
    return row >= 0 && row < _apps.size() ? &_apps[row] : nullptr;
}

int InstalledAppListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a program, and programs have no children.
    return parent.isValid() ? 0 : int(_apps.size());
}

QVariant InstalledAppListModel::data(const QModelIndex& index, int role) const {
    const InstalledAppInfo* app = appAt(index.row());
    if (!app) return {};
    // The delegate does not use these roles, as it reads the program itself; they give the name to
    // Qt, including its accessibility support, and the id to whoever asks the model.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return app->name;
    if (role == Qt::UserRole) return app->id;
    return {};
}

// Lays the checkbox and icon from the left, the bin and size from the right, and shares what
// remains between name and publisher. For a row 600 wide starting at 0, x reaches 84, the bin
// starts at 557 and the size at 461. The room is 461 - 16 - 84 = 361, so the name gets 209 pixels
// and the publisher 136 from 309, ending 16 before the size.
InstalledAppRowGeometry InstalledAppRowGeometry::of(const QRect& row) {
    InstalledAppRowGeometry g;
    const int top = row.top();
    // The card's height and not the rectangle's, so an item rectangle that includes the gap still
    // centres its parts on the card.
    const int h = kRowHeight;
    const int middle = top + h / 2;
    int x = row.left() + 14;
    g.checkbox = QRect(x, middle - 9, 18, 18);
    x += 18 + 12;
    g.icon = QRect(x, middle - 14, 28, 28);
    x += 28 + 12;
    const int right = row.right() - 12;
    g.trash = QRect(right - 30, middle - 15, 30, 30);
    g.size = QRect(g.trash.left() - 12 - 84, top, 84, h);
    // In a very narrow window the fixed parts use up the width; the clamps here and on the
    // publisher keep the text widths from going negative.
    const int room = std::max(0, g.size.left() - 16 - x);
    const int nameWidth = room * 58 / 100;
    g.name = QRect(x, top, nameWidth, h);
    g.publisher = QRect(x + nameWidth + 16, top, std::max(0, room - nameWidth - 16), h);
    return g;
}

// Builds the list before the header, which needs a reference to it, though the header stands above
// it in the layout. The module is kept by reference, here and in the row and button objects, and
// must outlive the view.
InstalledAppListView::InstalledAppListView(UninstallModule& module, QWidget* parent)
    : QWidget(parent), _module(module) {
    setObjectName(QStringLiteral("installedAppListView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _model = new InstalledAppListModel(this);
    auto* list = new AppListWidget(module, *_model, this);
    _list = list;
    list->setModel(_model);
    list->setItemDelegate(new AppRowDelegate(module, *_model, *list));
    auto* header = new ColumnHeader(*list, this);
    column->addWidget(header);
    column->addWidget(list, 1);

    // The button is a child of the view but not in its layout, so it can float over the list;
    // placeFloatingButton() positions it by hand.
    _floating =
        new FloatingButton([&module] { fireAndForget(module.launchSelectedUninstall(), kTag); }, this);
    auto* inside = new QHBoxLayout(_floating);
    inside->setContentsMargins(18, 9, 22, 9);
    inside->setSpacing(10);
    inside->addWidget(namedIconLabel(QStringLiteral("trash"), palette::kText, 18, _floating));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* label = makeLabel(QStringLiteral("Désinstaller"), 13.5, palette::kText, QFont::Bold, _floating);
    _floatingCount =
        makeLabel(QString(), 11, withAlphaScaled(palette::kText, 0.85), QFont::Normal, _floating);
    _floatingCount->setObjectName(QStringLiteral("uninstallFloatingCount"));
    texts->addWidget(label);
    texts->addWidget(_floatingCount);
    inside->addLayout(texts);
    _floatingOpacity = new QGraphicsOpacityEffect(_floating);
    _floating->setGraphicsEffect(_floatingOpacity);
    _floatingSlide = new QVariantAnimation(this);
    _floatingSlide->setDuration(kFloatingMs);
    _floatingSlide->setEasingCurve(QEasingCurve::OutCubic);
    // One level from 0 to 1 drives both the opacity and the vertical shift, so the two cannot
    // drift apart.
    connect(_floatingSlide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _floatingLevel = value.toReal();
        placeFloatingButton();
    });

    connect(&module, &UninstallModule::listChanged, this, &InstalledAppListView::refreshList);
    connect(&module, &UninstallModule::selectionChanged, this, &InstalledAppListView::refreshSelection);
    // New icons change no row and no size, so a repaint of the viewport is enough and the model is
    // left alone.
    connect(&module, &UninstallModule::iconsChanged, list->viewport(), qOverload<>(&QWidget::update));
    // The header follows the viewport's width, which the scroll bar changes.
    connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, header, qOverload<>(&QWidget::update));
    // The signals report only later changes, so the state the module already has is read here. The
    // button takes its place without an animation when a selection already exists.
    refreshList();
    list->setBottomRoom(_module.selectedIds().isEmpty() ? 20 : 96);
    _floatingCount->setText(selectionCountText(_module.selectedIds().size()));
    showFloatingButton(!_module.selectedIds().isEmpty(), false);
}

void InstalledAppListView::refreshList() {
    // Goes before the new list, while the remembered rows still match the model. The hover returns
    // with the next mouse move.
    static_cast<AppListWidget*>(_list)->forgetFades();
    _model->setApps(_module._visibleInstalledApps());
}

void InstalledAppListView::refreshSelection() {
    const qsizetype count = _module.selectedIds().size();
    // At zero the old text stays, so the button does not show a count of 0 while it fades out.
    if (count > 0) _floatingCount->setText(selectionCountText(count));
    showFloatingButton(count > 0, true);
    // Extra room lets the last rows scroll clear of the button; without a selection a small margin
    // is enough.
    static_cast<AppListWidget*>(_list)->setBottomRoom(count > 0 ? 96 : 20);
    _list->viewport()->update();
}

void InstalledAppListView::showFloatingButton(bool shown, bool animated) {
    // Takes effect at once, before any fade out: a button on its way out no longer takes clicks,
    // and they reach the list beneath it.
    _floating->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    const qreal target = shown ? 1 : 0;
    if (!animated) {
        _floatingSlide->stop();
        _floatingLevel = target;
        placeFloatingButton();
        return;
    }
    // A slide already heading for the same end is left to run; otherwise each further row selected
    // during it would start the time over.
    if (_floatingSlide->state() == QAbstractAnimation::Running &&
        _floatingSlide->endValue().toReal() == target)
        return;
    _floatingSlide->stop();
    // Starts from the level on screen, so a change of direction does not jump. A button at 0.4
    // that must hide goes from 0.4 to 0, over the full duration.
    _floatingSlide->setStartValue(_floatingLevel);
    _floatingSlide->setEndValue(target);
    _floatingSlide->start();
}

void InstalledAppListView::placeFloatingButton() {
    // The count text changes the width, so the size is taken anew each time before centring.
    _floating->adjustSize();
    const QSize size = _floating->sizeHint();
    const int shift = qRound((1 - _floatingLevel) * size.height() / 4.0);
    _floating->setGeometry((width() - size.width()) / 2, height() - 16 - size.height() + shift, size.width(),
                           size.height());
    _floatingOpacity->setOpacity(_floatingLevel);
    _floating->raise();
}

void InstalledAppListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout moves the button, so each new size of the view has to place it again, at whatever
    // level it has.
    placeFloatingButton();
}

// The rectangle is in the coordinates of the list's viewport, not of this view. Any part other
// than "trash" and "checkbox" gives the name's rectangle.
QRect InstalledAppListView::partRect(int row, const QString& part) const {
    const InstalledAppRowGeometry g = InstalledAppRowGeometry::of(_list->visualRect(_model->index(row)));
    if (part == QLatin1String("trash")) return g.trash;
    if (part == QLatin1String("checkbox")) return g.checkbox;
    return g.name;
}

}  // namespace vantrel::boosttabs
