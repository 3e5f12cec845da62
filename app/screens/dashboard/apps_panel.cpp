/*
 * Builds the library panel and switches it between four pages: loading, empty, grid and no result.
 * showEntries keeps the look it is given, sorts the entries into sections and passes them to the
 * grid, whose callbacks make or reuse tiles from that kept look; so the look has to be stored
 * before the grid is touched. Edits, deletions, selections and moves leave as signals, while a
 * launch goes through the function given to the constructor, because the tile awaits its task.
 * Scrolling and resizing the viewport both tell the grid which part is in view.
 */
#include "app/screens/dashboard/apps_panel.h"

#include "app/screens/dashboard/selection_bar.h"
#include "app/widgets/app_tile.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel::dashboard {

namespace {

// The pages of the panel's stack.
enum Page { kLoadingPage = 0, kEmptyPage = 1, kGridPage = 2, kNoResultPage = 3 };

// What a tile awaits when the screen does the work on its own time.
QCoro::Task<> nothingToAwait() {
    // This statement makes the function a coroutine: the caller gets a task that has already
    // ended, so the tile has nothing to wait for.
    co_return;
}

}  // namespace

// All pages are built here, once, so the other methods use the grid and the labels without null
// checks. No page is chosen: a QStackedWidget starts on the first one inserted, which is the
// loading page.
AppsPanel::AppsPanel(const QColor& accent, LaunchEntry launch, QWidget* parent)
    : QFrame(parent), _launch(std::move(launch)) {
    setObjectName(QStringLiteral("appsPanel"));
    // The style is built from the object name, so the name must be set first.
    setStyleSheet(theme::panelStyle(objectName(), QColor(palette::kLibraryPanel), 14));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(6);
    // The selection bar, and the count badge in the panel's top-right corner beside it: in one row, so
    // the badge never covers the bar's buttons.
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    _selectionBar = new SelectionBar(this);
    head->addWidget(_selectionBar, 1);
    _badge = new QLabel(this);
    _badge->setObjectName(QStringLiteral("selectionBadge"));
    _badge->setStyleSheet(theme::badgeStyle(accent));
    _badge->hide();
    head->addWidget(_badge, 0, Qt::AlignTop | Qt::AlignRight);
    col->addLayout(head);

    _stack = new QStackedWidget(this);
    _stack->setObjectName(QStringLiteral("gridStack"));

    auto* loading = new QWidget(_stack);
    loading->setObjectName(QStringLiteral("gridLoading"));
    auto* lcol = new QVBoxLayout(loading);
    auto* bar = new QProgressBar(loading);
    // An empty range (0 to 0) turns the bar into a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setFixedSize(180, 4);
    bar->setTextVisible(false);
    bar->setStyleSheet(theme::progressBarStyle(accent));
    lcol->addStretch(1);
    lcol->addWidget(bar, 0, Qt::AlignCenter);
    lcol->addStretch(1);
    // Pages go in by ascending Page value. insertWidget appends when the index is beyond the end,
    // so another order would leave pages at indexes that no longer match the enum.
    _stack->insertWidget(kLoadingPage, loading);
    _stack->insertWidget(kEmptyPage, _buildEmptyState(accent));
    _stack->insertWidget(kGridPage, _buildGrid(accent));
    auto* noResult = new QWidget(_stack);
    noResult->setObjectName(QStringLiteral("noResultState"));
    auto* ncol = new QVBoxLayout(noResult);
    ncol->addStretch(1);
    _noResultText = makeLabel(LabelLook::OwnSheet, QString(), 16, palette::white(0.75), 600, noResult);
    _noResultText->setObjectName(QStringLiteral("noResultText"));
    _noResultText->setAlignment(Qt::AlignCenter);
    _noResultText->setWordWrap(true);
    ncol->addWidget(_noResultText);
    ncol->addStretch(1);
    _stack->insertWidget(kNoResultPage, noResult);
    col->addWidget(_stack, 1);
}

// Needs _stack as the parent, so the stack must exist before the call. The caller inserts the
// returned page.
QWidget* AppsPanel::_buildEmptyState(const QColor& accent) {
    auto* empty = new QWidget(_stack);
    empty->setObjectName(QStringLiteral("emptyState"));
    auto* ecol = new QVBoxLayout(empty);
    ecol->setSpacing(10);
    ecol->addStretch(1);
    auto* badge = new QLabel(empty);
    {
        // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 1.5 it
        // holds 126 x 126 pixels, while the drawing below still uses 84 x 84.
        QPixmap pm(QSize(84, 84) * devicePixelRatioF());
        pm.setDevicePixelRatio(devicePixelRatioF());
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = accent;
        c.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(0, 0, 84, 84));
        // Centred in the disc: 22 + 40 + 22 = 84. It takes the full accent, since only the copy
        // `c` was made translucent.
        paintGlyph(p, Glyph::Rocket, QRectF(22, 22, 40, 40), accent);
        p.end();
        badge->setPixmap(pm);
    }
    ecol->addWidget(badge, 0, Qt::AlignCenter);
    auto* etitle =
        makeLabel(LabelLook::OwnSheet, QStringLiteral("Aucune application"), 20, Qt::white, 800, empty);
    ecol->addWidget(etitle, 0, Qt::AlignCenter);
    auto* etext = makeLabel(LabelLook::OwnSheet,
                            QStringLiteral("Importez vos raccourcis et exécutables directement depuis vos "
                                           "fichiers, sans dépendre du drag and drop Windows"),
                            13, palette::white(150 / 255.0), 400, empty);
    etext->setWordWrap(true);
    etext->setAlignment(Qt::AlignCenter);
    // A wrapped label placed by alignment gets no height for its width: give it a fixed width.
    etext->setFixedWidth(420);
    // Polishing applies the style sheet's font first; otherwise the height below could be measured
    // with another font.
    etext->ensurePolished();
    etext->setMinimumHeight(etext->heightForWidth(420));
    ecol->addWidget(etext, 0, Qt::AlignHCenter);
    auto* import = new QToolButton(empty);
    import->setObjectName(QStringLiteral("importButton"));
    import->setToolTip(QStringLiteral("Importer des applications"));
    import->setFixedSize(62, 62);
    import->setIcon(glyphIcon(Glyph::Upload, Qt::white, 28));
    import->setIconSize(QSize(28, 28));
    import->setCursor(Qt::PointingHandCursor);
    import->setStyleSheet(theme::accentToolButtonStyle(accent, 14));
    connect(import, &QToolButton::clicked, this, &AppsPanel::importRequested);
    ecol->addWidget(import, 0, Qt::AlignCenter);
    auto* ehint = makeLabel(LabelLook::OwnSheet, QStringLiteral("Cliquez sur l'icône pour importer"), 12,
                            palette::white(110 / 255.0), 400, empty);
    ecol->addWidget(ehint, 0, Qt::AlignCenter);
    ecol->addStretch(1);
    return empty;
}

// Creates _scroll and _grid, which the remaining methods rely on. The callbacks read _look when
// they run, not when they are set, so a tile gets the look of the latest showEntries.
QWidget* AppsPanel::_buildGrid(const QColor& accent) {
    _scroll = new QScrollArea(_stack);
    _scroll->setObjectName(QStringLiteral("appsGrid"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area leaves the grid's size alone; the grid learns the width through relayout and
    // setViewport.
    _scroll->setWidgetResizable(false);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always on, so the viewport keeps its width when the content grows past its height, and the
    // tiles need no new layout for it.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setStyleSheet(theme::thinScrollAreaStyle(6, palette::white(70 / 255.0), 3));
    auto tileActions = [this](const AppItem& entry) {
        AppTile::Callbacks t;
        // The entry is captured by value, so the action does not depend on the list given to
        // showEntries staying alive.
        t.onLaunch = [this, entry] { return _launch(entry); };
        t.onLongPress = [this, id = entry.id] { emit longPressed(id); };
        t.onEdit = [this, entry] {
            emit editRequested(entry);
            return nothingToAwait();
        };
        t.onDelete = [this, entry] {
            emit deleteRequested(entry);
            return nothingToAwait();
        };
        t.onToggleSelect = [this, id = entry.id] { emit selectionToggled(id); };
        return t;
    };
    GridContent::Callbacks cb;
    cb.makeTile = [this, tileActions](const AppItem& app, QWidget* parent) {
        auto* tile = new AppTile(app, tileActions(app), _look.selectionMode,
                                 _look.selectedIds.contains(app.id), _look.iconScale, parent);
        theme::applyAccent(tile, _look.accent);
        return tile;
    };
    // A reused tile also gets new actions, since its old ones hold the entry it showed before.
    cb.reuseTile = [this, tileActions](AppTile* tile, const AppItem& app) {
        tile->reuse(app, tileActions(app), _look.selectionMode, _look.selectedIds.contains(app.id),
                    _look.iconScale);
        theme::applyAccent(tile, _look.accent);
    };
    cb.onSectionReorder = [this](int o, int n) { emit sectionMoved(o, n); };
    cb.onDrop = [this](const QString& id, std::optional<QString> before, std::optional<QString> category) {
        emit tileDropped(id, std::move(before), std::move(category));
    };
    _grid = new GridContent(cb, _scroll);
    // The grid lies inside the panel's margins, clear of its rounded corners: it paints the panel's
    // colour itself, so that a repaint of the grid does not repaint the panel and the screen below it.
    _grid->setOpaqueBackground(QColor(palette::kLibraryPanel));
    theme::applyAccent(_grid, accent);
    _scroll->setWidget(_grid);
    // Installed once _grid is set, because eventFilter uses it on a resize.
    _scroll->viewport()->installEventFilter(this);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { _grid->setVisibleRect(_visibleRect()); });
    return _scroll;
}

// The part of the grid in view, in the grid's own coordinates: scrolled by 300 in a viewport 500
// high, it covers y from 300 to 799.
QRect AppsPanel::_visibleRect() const {
    return QRect(0, _scroll->verticalScrollBar()->value(), _scroll->viewport()->width(),
                 _scroll->viewport()->height());
}

bool AppsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == _scroll->viewport()) {
        // Layout comes first: it may change the grid's height and with it the scroll position,
        // which _visibleRect reads. The event is then passed on, so the viewport still handles its
        // resize.
        _grid->relayout(_scroll->viewport()->width());
        _grid->setVisibleRect(_visibleRect());
    }
    return QFrame::eventFilter(watched, event);
}

void AppsPanel::setSelection(bool selectionMode, int count, bool anyShown) {
    _selectionBar->setVisible(selectionMode);
    _selectionBar->setSelection(count, anyShown);
    _badge->setText(selectionCountText(count));
    _badge->setVisible(selectionMode);
}

// Leaves the grid's model as it is, so sections() still answers the previous sections during
// loading.
void AppsPanel::showLoading() {
    _stack->setCurrentIndex(kLoadingPage);
}

void AppsPanel::showEntries(const QList<AppItem>& visible, const QStringList& categories, TileLook look) {
    _look = std::move(look);
    if (visible.isEmpty()) {
        _stack->setCurrentIndex(kEmptyPage);
        // Clears the hidden grid too, so that sections() does not keep answering entries that are
        // gone.
        _grid->setModel({}, _look.iconScale, _look.selectionMode, _look.selectedIds);
        return;
    }
    _stack->setCurrentIndex(kGridPage);

    // Sections hold indexes into `visible`. With the categories none, "Jeux" and " Jeux ", entry 0
    // is uncategorised and "Jeux" gets 1 and 2.
    QList<int> uncategorised;
    QHash<QString, QList<int>> byCategory;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const std::optional<QString>& category = visible.at(i).category;
        // Most categories have nothing to trim: skip the trimming (and its copy) for them.
        const bool bare =
            !category || category->isEmpty() || (!category->front().isSpace() && !category->back().isSpace());
        const QString c = !category ? QString() : bare ? *category : category->trimmed();
        // A category made only of spaces trims to nothing and counts as uncategorised, like a
        // missing one.
        if (c.isEmpty())
            uncategorised << int(i);
        else
            byCategory[c] << int(i);
    }
    QList<GridSection> sections;
    if (!uncategorised.isEmpty())
        sections << GridSection{std::nullopt, SectionEntries(visible, uncategorised)};
    // value() gives an empty list for a category without visible entries, so its section stays.
    // Names are matched exactly: an entry appears only if `categories` holds its trimmed category.
    for (const QString& c : categories)
        sections << GridSection{c, SectionEntries(visible, byCategory.value(c))};
    // The viewport first, so that the model is laid out and its tiles made once, for the part in view.
    _grid->setViewport(_scroll->viewport()->width(), _visibleRect());
    _grid->setModel(std::move(sections), _look.iconScale, _look.selectionMode, _look.selectedIds);
}

bool AppsPanel::showsEmptyState() const {
    return _stack->currentIndex() == kEmptyPage;
}

void AppsPanel::showNoResult(const QString& searched) {
    _noResultText->setText(searched.isEmpty() ? QStringLiteral("Aucune application dans cette catégorie.")
                                              : QStringLiteral("Aucun résultat pour «\u00A0") + searched +
                                                    QStringLiteral("\u00A0»"));
    // Takes no look of its own: the one from the last showEntries is used again.
    _grid->setModel({}, _look.iconScale, _look.selectionMode, _look.selectedIds);
    _stack->setCurrentIndex(kNoResultPage);
}

bool AppsPanel::showsNoResult() const {
    return _stack->currentIndex() == kNoResultPage;
}

// Refers to the grid's list, which the next setModel replaces: copy it to keep it longer.
const QList<GridSection>& AppsPanel::sections() const {
    return _grid->sections();
}

}  // namespace vantrel::dashboard
