#include "app/common/async.h"
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/screens/dashboard/library_grid.h"
#include "app/screens/dashboard/selection_bar.h"
#include "app/services/vantrel_provider.h"
#include "app/shell/theme.h"
#include "app/widgets/app_tile.h"
#include "app/widgets/glyphs.h"
#include "app/widgets/styled_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The home screen's apps panel: the selection bar over the library grid, its loading and empty states,
// and the selection badge.
namespace vantrel {

QWidget* DashboardScreen::_buildAppsPanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("appsPanel"));
    panel->setStyleSheet(theme::panelStyle(panel->objectName(), QColor(theme::kLibraryPanel), 14));
    _tutGridKey = panel;
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(6);
    // The selection bar, and the count badge in the panel's top-right corner beside it: in one row, so
    // the badge never covers the bar's buttons.
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    _selectionBar = new dashboard::SelectionBar(panel);
    connect(_selectionBar, &dashboard::SelectionBar::selectAllRequested, this,
            &DashboardScreen::_selectAllVisible);
    connect(_selectionBar, &dashboard::SelectionBar::cancelRequested, this,
            &DashboardScreen::_cancelSelection);
    connect(_selectionBar, &dashboard::SelectionBar::deleteRequested, this,
            [this] { fireAndForget(_confirmBulkDelete(), "[Dashboard]"); });
    head->addWidget(_selectionBar, 1);
    _selectionBadge = new QLabel(panel);
    _selectionBadge->setObjectName(QStringLiteral("selectionBadge"));
    _selectionBadge->setStyleSheet(theme::badgeStyle(_provider.accentColor()));
    _selectionBadge->hide();
    head->addWidget(_selectionBadge, 0, Qt::AlignTop | Qt::AlignRight);
    col->addLayout(head);

    auto* stack = new QStackedWidget(panel);
    stack->setObjectName(QStringLiteral("gridStack"));

    // 0: loading
    auto* loading = new QWidget(stack);
    loading->setObjectName(QStringLiteral("gridLoading"));
    auto* lcol = new QVBoxLayout(loading);
    auto* bar = new QProgressBar(loading);
    bar->setRange(0, 0);
    bar->setFixedSize(180, 4);
    bar->setTextVisible(false);
    bar->setStyleSheet(theme::progressBarStyle(_provider.accentColor()));
    lcol->addStretch(1);
    lcol->addWidget(bar, 0, Qt::AlignCenter);
    lcol->addStretch(1);
    stack->addWidget(loading);

    // 1: empty state
    auto* empty = new QWidget(stack);
    empty->setObjectName(QStringLiteral("emptyState"));
    auto* ecol = new QVBoxLayout(empty);
    ecol->setSpacing(10);
    ecol->addStretch(1);
    auto* badge = new QLabel(empty);
    {
        QPixmap pm(QSize(84, 84) * devicePixelRatioF());
        pm.setDevicePixelRatio(devicePixelRatioF());
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = _provider.accentColor();
        c.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(0, 0, 84, 84));
        paintGlyph(p, Glyph::Rocket, QRectF(22, 22, 40, 40), _provider.accentColor());
        p.end();
        badge->setPixmap(pm);
    }
    ecol->addWidget(badge, 0, Qt::AlignCenter);
    auto* etitle = makeStyledLabel(QStringLiteral("Aucune application"), 20, Qt::white, 800, empty);
    ecol->addWidget(etitle, 0, Qt::AlignCenter);
    auto* etext =
        makeStyledLabel(QStringLiteral("Importez vos raccourcis et executables directement depuis vos "
                                       "fichiers, sans dependre du drag and drop Windows"),
                        13, theme::white(150 / 255.0), 400, empty);
    etext->setWordWrap(true);
    etext->setAlignment(Qt::AlignCenter);
    // A wrapped label placed by alignment gets no height for its width: give it a fixed width.
    etext->setFixedWidth(420);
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
    import->setStyleSheet(theme::accentToolButtonStyle(_provider.accentColor(), 14));
    connect(import, &QToolButton::clicked, this, [this] { fireAndForget(_addFromPicker(), "[Dashboard]"); });
    ecol->addWidget(import, 0, Qt::AlignCenter);
    auto* ehint = makeStyledLabel(QStringLiteral("Cliquez sur l'icone pour importer"), 12,
                                  theme::white(110 / 255.0), 400, empty);
    ecol->addWidget(ehint, 0, Qt::AlignCenter);
    ecol->addStretch(1);
    stack->addWidget(empty);

    // 2: the grid
    _gridScroll = new QScrollArea(stack);
    _gridScroll->setObjectName(QStringLiteral("appsGrid"));
    _gridScroll->setFrameShape(QFrame::NoFrame);
    _gridScroll->setWidgetResizable(false);
    _gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _gridScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _gridScroll->setStyleSheet(theme::thinScrollAreaStyle(6, theme::white(70 / 255.0), 3));
    dashboard::GridContent::Callbacks cb;
    // A tile outlives changes the grid does not show (a launch count): its actions act on the entry as the
    // state object has it now, so a launch or an edit never writes an older copy back.
    auto latest = [this](const AppItem& shown) {
        for (const AppItem& a : _provider.apps())
            if (a.id == shown.id) return a;
        return shown;
    };
    auto tileActions = [this, latest](const AppItem& entry) {
        AppTile::Callbacks t;
        t.onLaunch = [this, entry, latest] { return _onLaunch(latest(entry)); };
        t.onLongPress = [this, id = entry.id] { _onLongPress(id); };
        t.onEdit = [this, entry, latest] { return _showEditAppDialog(latest(entry)); };
        t.onDelete = [this, entry, latest] { return _confirmDelete(latest(entry)); };
        t.onToggleSelect = [this, id = entry.id] { _onToggleSelect(id); };
        return t;
    };
    cb.makeTile = [this, tileActions](const AppItem& app, QWidget* parent) {
        auto* tile = new AppTile(app, tileActions(app), _selectionMode, _selectedIds.contains(app.id),
                                 _provider.iconScale(), parent);
        theme::applyAccent(tile, _provider.accentColor());
        return tile;
    };
    cb.reuseTile = [this, tileActions](AppTile* tile, const AppItem& app) {
        tile->reuse(app, tileActions(app), _selectionMode, _selectedIds.contains(app.id),
                    _provider.iconScale());
        theme::applyAccent(tile, _provider.accentColor());
    };
    cb.onSectionReorder = [this](int o, int n) { _onSectionReorder(o, n); };
    cb.onDrop = [this](const QString& id, std::optional<QString> before, std::optional<QString> category) {
        _onTileDrop(id, std::move(before), std::move(category));
    };
    _grid = new dashboard::GridContent(cb, _gridScroll);
    // The grid lies inside the panel's margins, clear of its rounded corners: it paints the panel's
    // colour itself, so that a repaint of the grid does not repaint the panel and the screen below it.
    _grid->setOpaqueBackground(QColor(theme::kLibraryPanel));
    theme::applyAccent(_grid, _provider.accentColor());
    _gridScroll->setWidget(_grid);
    _gridScroll->viewport()->installEventFilter(this);
    auto syncVisible = [this] {
        if (!_grid || !_gridScroll) return;
        const QRect vis(0, _gridScroll->verticalScrollBar()->value(), _gridScroll->viewport()->width(),
                        _gridScroll->viewport()->height());
        _grid->setVisibleRect(vis);
    };
    connect(_gridScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, syncVisible);
    stack->addWidget(_gridScroll);
    col->addWidget(stack, 1);

    return panel;
}

void DashboardScreen::_refreshSelectionBar() {
    if (!_selectionBar) return;
    const int count = int(_selectedIds.size());
    _selectionBar->setVisible(_selectionMode);
    // Bulk delete works on what the user can see (see _confirmBulkDelete).
    _selectionBar->setSelection(count, !_visibleSelectedIds().isEmpty());
    if (_selectionBadge) {
        _selectionBadge->setText(dashboard::selectionCountText(count));
        _selectionBadge->setVisible(_selectionMode);
    }
}

void DashboardScreen::_refreshGrid() {
    if (!_grid || !_gridScroll) return;
    auto* stack = qobject_cast<QStackedWidget*>(_gridScroll->parentWidget());
    if (_provider.isLoading()) {
        stack->setCurrentIndex(0);
        return;
    }
    const QList<AppItem>& visible = _provider.filteredApps();
    if (visible.isEmpty()) {
        stack->setCurrentIndex(1);
        _grid->setModel({}, _provider.iconScale(), _selectionMode, _selectedIds);
        return;
    }
    stack->setCurrentIndex(2);

    // Sections: the uncategorised one first (only when it has entries), then every category in the
    // stored order, also those whose entries are all hidden by a search or a filter.
    QList<int> uncategorised;
    QHash<QString, QList<int>> byCategory;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const std::optional<QString>& category = visible.at(i).category;
        // Most categories have nothing to trim: skip the trimming (and its copy) for them.
        const bool bare =
            !category || category->isEmpty() || (!category->front().isSpace() && !category->back().isSpace());
        const QString c = !category ? QString() : bare ? *category : category->trimmed();
        if (c.isEmpty())
            uncategorised << int(i);
        else
            byCategory[c] << int(i);
    }
    QList<dashboard::GridSection> sections;
    if (!uncategorised.isEmpty())
        sections << dashboard::GridSection{std::nullopt, dashboard::SectionEntries(visible, uncategorised)};
    for (const QString& c : _provider.categories())
        sections << dashboard::GridSection{c, dashboard::SectionEntries(visible, byCategory.value(c))};
    // The viewport first, so that the model is laid out and its tiles made once, for the part in view.
    _grid->setViewport(_gridScroll->viewport()->width(),
                       QRect(0, _gridScroll->verticalScrollBar()->value(), _gridScroll->viewport()->width(),
                             _gridScroll->viewport()->height()));
    _grid->setModel(std::move(sections), _provider.iconScale(), _selectionMode, _selectedIds);
}

QList<DashboardScreen::SectionView> DashboardScreen::sectionsShown() const {
    QList<SectionView> out;
    if (!_grid || showsEmptyState()) return out;
    for (const auto& s : _grid->sections()) {
        SectionView v{s.category, {}};
        for (qsizetype k = 0; k < s.entries.size(); ++k) v.ids << s.entries.at(k).id;
        out << v;
    }
    return out;
}

bool DashboardScreen::showsEmptyState() const {
    if (!_gridScroll) return false;
    auto* stack = qobject_cast<QStackedWidget*>(_gridScroll->parentWidget());
    return stack && stack->currentIndex() == 1;
}

}  // namespace vantrel
