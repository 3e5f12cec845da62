/*
 * Shows the module's state either as a list of updates to choose from or as the progress of an
 * install run. Each changed() leads to refresh(), which swaps the whole content when the mode
 * flips and then updates the part views of that mode. In the list, the actions and the body are
 * rebuilt only when a key made from the state they show has changed; in a run, the top is remade
 * each time and the queue is updated in place. Clicks call the module and change nothing here
 * directly: their effect comes back through changed().
 */
#include "app/screens/boost/tabs/app_updates/app_updates_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/app_updates/app_update_rows.h"
#include "app/screens/boost/tabs/app_updates/app_updates_module.h"
#include "app/screens/boost/tabs/app_updates/app_updates_palette.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

constexpr const char* kTabTag = "[BoostUpdates]";

}  // namespace

// The column must exist before the first refresh, which fills it from whatever the module holds at
// that moment, even a run under way. The module is kept by reference and has to outlive the tab.
AppUpdatesTab::AppUpdatesTab(AppUpdatesModule& module, QWidget* parent) : QWidget(parent), _module(module) {
    setObjectName(QStringLiteral("appUpdatesTab"));
    _column = tabColumn(this, {.top = 20, .bottom = 20, .spacing = 0});
    refresh();
    connect(&_module, &AppUpdatesModule::changed, this, &AppUpdatesTab::refresh);
}

void AppUpdatesTab::refresh() {
    const bool installing = _module.appUpdatesInstalling();
    const QString modeKey = installing ? QStringLiteral("progress") : QStringLiteral("list");
    // The content is built anew only on a change of mode or on the first call. Within a mode the
    // widgets stay and the calls at the end bring them up to date.
    if (modeKey != _modeKey || !_content) {
        // The parts of the content replaced go with it (deleted later, so no pointer may keep them).
        _actionsView = nullptr;
        _status = nullptr;
        _bodyView = nullptr;
        _rowsView = nullptr;
        _progressTop = nullptr;
        _queueView = nullptr;
        _listColumn = nullptr;
        QWidget* fresh = installing ? _buildUpdateProgressView() : listContent();
        if (_content) {
            _column->replaceWidget(_content, fresh);
            // The old content stays a child of the tab until it is deleted, so it is hidden at
            // once. Deletion has to wait for the event loop: starting an install reaches this line
            // from a click on a button inside that very content.
            _content->hide();
            _content->deleteLater();
        } else {
            _column->addWidget(fresh, 1);
        }
        // Set before the refresh calls below, which use it as the parent of the widgets they make.
        _content = fresh;
        _modeKey = modeKey;
    }
    if (installing) {
        refreshProgress();
    } else {
        refreshList();
    }
}

// Makes only the empty column; refreshList fills it with the actions at position 0, the status at
// 1 and the body last. Clearing the keys makes sure that nothing is taken as already built for
// this new column.
QWidget* AppUpdatesTab::listContent() {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("appUpdatesList"));
    _listColumn = new QVBoxLayout(content);
    _listColumn->setContentsMargins(0, 0, 0, 0);
    _listColumn->setSpacing(14);
    _actionsKey.clear();
    _bodyKey.clear();
    return content;
}

void AppUpdatesTab::refreshList() {
    const bool loading = _module.appUpdatesLoading();
    // Holds what the buttons depend on. With 12 updates listed, 3 of them selected and no search
    // running it reads "0|12|3|0"; selecting a fourth gives "0|12|4|0", and the row of buttons is
    // made again.
    const QString actionsKey = QStringLiteral("%1|%2|%3|%4")
                                   .arg(loading)
                                   .arg(_module.appUpdates().size())
                                   .arg(_module.selectedAppUpdateIds().size())
                                   .arg(_module.allListedSelected());
    if (actionsKey != _actionsKey || !_actionsView) {
        _actionsKey = actionsKey;
        QWidget* fresh = _actions();
        if (_actionsView) {
            _listColumn->replaceWidget(_actionsView, fresh);
            _actionsView->hide();
            // Deleted later because the click that changed the selection may still be running in a
            // button of this row.
            _actionsView->deleteLater();
        } else {
            _listColumn->insertWidget(0, fresh);
        }
        _actionsView = fresh;
    }

    const QString status = _module.appUpdatesStatus().isEmpty()
                               ? QStringLiteral("Ouvrez l'onglet pour lancer la première vérification.")
                               : _module.appUpdatesStatus();
    // Made once per content and then only given new text. It goes to position 1, under the
    // actions, which are in place by now.
    if (!_status) {
        _status = makeLabel(status, 12, palette::kDimText, QFont::Normal, _content);
        _status->setObjectName(QStringLiteral("appUpdatesStatus"));
        _status->setWordWrap(true);
        _listColumn->insertWidget(1, _status);
    }
    _status->setText(status);
    // An empty list's body says the status itself: one sentence, not the same one twice.
    _status->setVisible(loading || !_module.appUpdates().isEmpty());

    // The rows are keyed by the version of the list alone, so a change of selection keeps the
    // widget and with it the scroll position. A new listing or a new icon map raises the version,
    // say from "rows:4" to "rows:5", and rebuilds them. An empty list is keyed by its status, so
    // that a new sentence replaces the old one.
    const QString bodyKey = loading ? QStringLiteral("loading")
                            : _module.appUpdates().isEmpty()
                                ? QStringLiteral("empty:") + _module.appUpdatesStatus()
                                : QStringLiteral("rows:%1").arg(_module.appUpdatesVersion());
    if (bodyKey != _bodyKey || !_bodyView) {
        _bodyKey = bodyKey;
        // Only _rows() sets this pointer again. If the new body is a loader or a message, the old
        // value would point to a list about to be deleted.
        _rowsView = nullptr;
        QWidget* fresh = _body();
        if (_bodyView) {
            _listColumn->replaceWidget(_bodyView, fresh);
            _bodyView->hide();
            _bodyView->deleteLater();
        } else {
            _listColumn->addWidget(fresh, 1);
        }
        _bodyView = fresh;
    }
    // Runs on every refresh, for rows just built as well as for kept ones, as the selection is not
    // part of the body's key.
    if (_rowsView) _rowsView->showSelection(_module.selectedAppUpdateIds());
}

// Builds the header and the three buttons for the state of this moment; nothing in the row is
// updated afterwards, refreshList replaces it as a whole.
QWidget* AppUpdatesTab::_actions() {
    auto* row = new QWidget(_content);
    row->setObjectName(QStringLiteral("appUpdatesActions"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(
        _tabHeader(QStringLiteral("Mise à jour"),
                   QStringLiteral("Vérification et installation des mises à jour d'applications "
                                  "disponibles."),
                   namedIcon(QStringLiteral("system_update"), kUpdatesSky), kUpdatesSky, row),
        1);

    // The click handlers capture this name by reference. It stands for the module itself, not for
    // a local object, so they remain valid after this function has returned.
    AppUpdatesModule& module = _module;
    const bool loading = module.appUpdatesLoading();
    const bool listEmpty = module.appUpdates().isEmpty();
    const int selectedCount = int(module.selectedAppUpdateIds().size());
    const QColor neutral = withAlphaScaled(palette::kText, 0.06);
    const QColor neutralHover = withAlphaScaled(palette::kText, 0.12);
    const QColor dimmed = withAlphaScaled(palette::kText, 0.4);

    // An unavailable button is disabled, drawn dimmed and given an empty handler; the three
    // buttons follow the same pattern.
    const bool canCheck = !loading;
    QWidget* check = _hoverBtn(
        {neutral, canCheck ? kUpdatesSky : dimmed, neutralHover,
         namedIcon(QStringLiteral("refresh"), canCheck ? kUpdatesSky : dimmed), QStringLiteral("Vérifier"),
         canCheck ? std::function<void()>([&module] { fireAndForget(module._loadAppUpdates(true), kTabTag); })
                  : std::function<void()>(),
         QStringLiteral("Vérifier les mises à jour disponibles")},
        row);
    check->setObjectName(QStringLiteral("appUpdatesCheckButton"));
    check->setEnabled(canCheck);
    layout->addWidget(check);

    // While a search runs the module still holds the previous list, so a list with entries is not
    // enough to allow a change of selection.
    const bool canToggle = !listEmpty && !loading;
    // One button serves both directions: it clears the selection once every listed update is in
    // it, and selects the whole list in any other case, including a partial selection.
    const bool allSelected = module.allListedSelected();
    QWidget* toggle = _hoverBtn(
        {neutral, canToggle ? palette::kText : dimmed, neutralHover,
         namedIcon(allSelected ? QStringLiteral("check_box") : QStringLiteral("check_box_blank"),
                   canToggle ? palette::kText : dimmed),
         allSelected ? QStringLiteral("Tout retirer") : QStringLiteral("Tout sélectionner"),
         !canToggle    ? std::function<void()>()
         : allSelected ? std::function<void()>([&module] { module.clearSelection(); })
                       : std::function<void()>([&module] { module.selectAllListed(); }),
         allSelected ? QStringLiteral("Désélectionner la liste") : QStringLiteral("Tout sélectionner")},
        row);
    toggle->setObjectName(QStringLiteral("appUpdatesToggleButton"));
    toggle->setEnabled(canToggle);
    layout->addWidget(toggle);

    // Also waits for the search to end, because its result may take updates out of the selection
    // that the button counts.
    const bool canInstall = selectedCount > 0 && !loading;
    QWidget* install =
        _hoverBtn({canInstall ? kUpdatesSky : withAlphaScaled(kUpdatesSky, 0.2),
                   canInstall ? palette::kBoostPage : dimmed,
                   canInstall ? kUpdatesSky.lighter(115) : withAlphaScaled(kUpdatesSky, 0.2),
                   namedIcon(QStringLiteral("download"), canInstall ? palette::kBoostPage : dimmed),
                   QStringLiteral("Installer (%1)").arg(selectedCount),
                   canInstall ? std::function<void()>([&module] {
                       fireAndForget(module._installSelectedAppUpdates(), kTabTag);
                   })
                              : std::function<void()>(),
                   QStringLiteral("Installer les mises à jour sélectionnées")},
                  row);
    install->setObjectName(QStringLiteral("appUpdatesInstallButton"));
    install->setEnabled(canInstall);
    layout->addWidget(install);
    return row;
}

QWidget* AppUpdatesTab::_body() {
    // Tested before the list, which keeps its previous entries during a search and would otherwise
    // still be shown as offered.
    if (_module.appUpdatesLoading()) {
        auto* loader = new Loader(QStringLiteral("Vérification des mises à jour..."), _content);
        loader->setObjectName(QStringLiteral("appUpdatesLoader"));
        return loader;
    }
    if (_module.appUpdates().isEmpty()) {
        // "None available" only from a search that ran.
        const QString text = !_module.appUpdatesStatus().isEmpty() ? _module.appUpdatesStatus()
                             : _module.appUpdatesLoaded()
                                 ? QStringLiteral("Aucune mise à jour disponible.")
                                 : QStringLiteral("Mises à jour pas encore recherchées.");
        // A failed check reads as the failure it is, in the colour the other tabs give an unread list.
        auto* empty =
            makeLabel(text, 13, _module.appUpdatesCheckFailed() ? palette::kErrorText : palette::kDimText,
                      QFont::Normal, _content);
        empty->setObjectName(QStringLiteral("appUpdatesEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        return empty;
    }
    return _rows();
}

QWidget* AppUpdatesTab::_rows() {
    auto* rows = new AppUpdateRows(_module, _content);
    // Kept besides the general body pointer so that refreshList can pass the selection to the rows
    // without rebuilding them.
    _rowsView = rows;
    return rows;
}

// Holds only the queue at first; refreshProgress puts the header, bar and percentage above it. The
// queue takes the remaining height.
QWidget* AppUpdatesTab::_buildUpdateProgressView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("appUpdatesProgress"));
    _progressColumn = new QVBoxLayout(view);
    _progressColumn->setContentsMargins(0, 0, 0, 0);
    _progressColumn->setSpacing(14);
    auto* queue = new AppUpdateQueueRows(_module, view);
    _queueView = queue;
    _progressColumn->addWidget(queue, 1);
    return view;
}

void AppUpdatesTab::refreshProgress() {
    const int total = _module.appUpdateTotal();
    // An update counts once its install has ended, so the one in progress adds nothing yet: with
    // one of four ended the bar stands at 0.25 and the label reads "25%".
    int done = 0;
    for (const std::optional<bool>& result : _module.appUpdateResults()) {
        if (result) ++done;
    }
    // The header, bar and percentage are a handful of parts: they are made again; the queue changes in place.
    auto* top = new QWidget(_content);
    top->setObjectName(QStringLiteral("appUpdatesProgressTop"));
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    QWidget* header = _tabHeader(QStringLiteral("Installation en cours"),
                                 QStringLiteral("%1 / %2 mise(s) à jour installée(s)").arg(done).arg(total),
                                 namedIcon(QStringLiteral("system_update"), kUpdatesSky), kUpdatesSky, top);
    header->setObjectName(QStringLiteral("appUpdatesProgressHeader"));
    column->addWidget(header);
    // The test avoids a division by zero when there is no queue. One of eight gives 0.125, and its
    // 12.5 is shown as 13%.
    const double fraction = total > 0 ? double(done) / double(total) : 0.0;
    auto* bar = new ThinBar(fraction, kUpdatesBlue, 6, top);
    bar->setObjectName(QStringLiteral("appUpdatesProgressBar"));
    column->addWidget(bar);
    // Halves away from zero, as every percentage of the application.
    auto* percent = makeLabel(QString::number(std::lround(fraction * 100)) + QStringLiteral("%"), 12,
                              palette::kDimText, QFont::DemiBold, top);
    percent->setObjectName(QStringLiteral("appUpdatesProgressPercent"));
    column->addWidget(percent);
    // The first call for a new progress view finds no top and inserts one above the queue; later
    // calls swap it in the same place. refresh() resets the pointer whenever it builds a new
    // content, so it never refers to a top from an earlier run.
    if (_progressTop) {
        _progressColumn->replaceWidget(_progressTop, top);
        _progressTop->hide();
        _progressTop->deleteLater();
    } else {
        _progressColumn->insertWidget(0, top);
    }
    _progressTop = top;
    // The queue widget survives these refreshes and only takes over the new states, which leaves
    // its scroll position and its turning ring undisturbed.
    if (_queueView) _queueView->showStates(_module);
}

}  // namespace vantrel::boosttabs
