#pragma once

#include "app/models/app_item.h"
#include "app/screens/dashboard/library_grid.h"

#include <QColor>
#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vantrel::dashboard {

class SelectionBar;

// How the tiles look: the icon scale, selection mode with its selected ids, and the accent.
struct TileLook {
    double iconScale = 1.0;
    bool selectionMode = false;
    QSet<QString> selectedIds;
    QColor accent;
};

// The home screen's library panel: the selection bar and its count badge over the library grid, with
// the grid's loading and empty states. It shows what the screen gives it and reports what the user does
// to an entry, a section or the import button.
class AppsPanel : public QFrame {
    Q_OBJECT
public:
    // A tile's launch, awaited by the tile, whose veil stays until it ends. The entry is the one the
    // tile shows, which may be older than the state object's.
    using LaunchEntry = std::function<QCoro::Task<>(const AppItem& shown)>;

    AppsPanel(const QColor& accent, LaunchEntry launch, QWidget* parent);

    SelectionBar* selectionBar() const { return _selectionBar; }
    // The bar shows in selection mode only, the badge in its corner with it.
    void setSelection(bool selectionMode, int count, bool anyShown);

    void showLoading();
    // The visible entries in their sections: the uncategorised one first (only when it has entries),
    // then one per category of `categories`, in that order, also for those whose entries are all
    // hidden. Nothing visible shows the empty state.
    void showEntries(const QList<AppItem>& visible, const QStringList& categories, TileLook look);

    // A library that has entries, none of which the search or the filter lets through: says so with
    // the text searched (none: a category filter) instead of the empty library's invitation.
    void showNoResult(const QString& searched);

    bool showsEmptyState() const;
    bool showsNoResult() const;
    // The sections as shown; empty until entries were shown.
    const QList<GridSection>& sections() const;

signals:
    void importRequested();
    void editRequested(const AppItem& shown);
    void deleteRequested(const AppItem& shown);
    void longPressed(const QString& id);
    void selectionToggled(const QString& id);
    // Indexes in the list of sections as shown (see GridContent).
    void sectionMoved(int oldIndex, int newIndex);
    void tileDropped(const QString& draggedId, std::optional<QString> beforeId,
                     std::optional<QString> category);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _buildEmptyState(const QColor& accent);
    QWidget* _buildGrid(const QColor& accent);
    QRect _visibleRect() const;

    LaunchEntry _launch;
    TileLook _look;
    SelectionBar* _selectionBar = nullptr;
    QLabel* _badge = nullptr;
    QLabel* _noResultText = nullptr;
    QStackedWidget* _stack = nullptr;
    QScrollArea* _scroll = nullptr;
    GridContent* _grid = nullptr;
};

}  // namespace vantrel::dashboard
