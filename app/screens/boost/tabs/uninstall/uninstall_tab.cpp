/*
 * Builds the programs tab as a fixed header, a fixed filter row and one body that is swapped to
 * match the module's state. The widgets hold no list data: user input goes to UninstallModule
 * setters, and its listChanged, selectionChanged and queueChanged signals lead back to the refresh
 * methods, which read the module again. Header buttons, sort direction and body each remember what
 * they were last built for, so a refresh that changes nothing leaves the existing widgets in
 * place. The module is held by reference and its address is used in callbacks, so it must outlive
 * the tab.
 */
#include "app/screens/boost/tabs/uninstall/uninstall_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/uninstall/installed_app_list_view.h"
#include "app/screens/boost/tabs/uninstall/uninstall_module.h"
#include "app/screens/boost/tabs/uninstall/uninstall_progress_view.h"
#include "app/screens/boost/tabs/uninstall/uninstall_style.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;
using namespace uninstallstyle;

namespace {

constexpr const char* kTabTag = "[BoostUninstall]";

// The focus and selection tint 255,138,61 is kOrange (FF, 8A, 3D) written in decimal, so a change
// to one needs the other. Alpha runs to 255 here: 160 is about 63 percent. The QAbstractItemView
// rule is there for the combo box's drop-down list, which the QComboBox rule does not style.
const QString kControlStyle = QStringLiteral(
    "QLineEdit, QComboBox { background: rgba(255,255,255,10); color: white; border: 1px solid "
    "rgba(255,255,255,24); border-radius: 8px; padding: 6px 10px; }"
    "QLineEdit:focus { border-color: rgba(255,138,61,160); }"
    "QComboBox:hover { background: rgba(255,255,255,18); }"
    "QComboBox QAbstractItemView { background: #1B1E27; color: white; selection-background-color: "
    "rgba(255,138,61,80); }");

QComboBox* selector(const QString& objectName, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setFont(uiFont(12));
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(kControlStyle);
    return box;
}

}  // namespace

// The build order matters: refreshHeader() writes to the label and button layout made by
// _header(), and refreshBody() appends below the two rows already in _column. The refreshes are
// called once by hand because the signals report only later changes.
UninstallTab::UninstallTab(UninstallModule& module, QWidget* parent) : QWidget(parent), _module(module) {
    setObjectName(QStringLiteral("uninstallTab"));
    _column = tabColumn(this, {.top = 20, .bottom = 12, .spacing = 14});
    _column->addWidget(_header());
    _column->addWidget(_filterRow());
    refreshHeader();
    refreshBody();
    connect(&_module, &UninstallModule::listChanged, this, [this] {
        refreshHeader();
        refreshDrives();
        refreshDirection();
        refreshBody();
    });
    // A selection change can alter only the select-all button, so the body and its scroll position
    // are left alone.
    connect(&_module, &UninstallModule::selectionChanged, this, &UninstallTab::refreshHeader);
    connect(&_module, &UninstallModule::queueChanged, this, [this] {
        refreshHeader();
        refreshBody();
    });
}

// Leaves the count label empty and the button layout without buttons; refreshHeader() fills both.
// The text column takes the stretch, which pushes the buttons to the right edge.
QWidget* UninstallTab::_header() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("uninstallHeader"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* tile = new QLabel(row);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(cssColor(withAlphaScaled(kOrange, 0.14))));
    tile->setPixmap(namedIconPixmap(QStringLiteral("broom"), kOrange, 22, devicePixelRatioF()));
    layout->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeLabel(QStringLiteral("Désinstallation"), 18, palette::kText, QFont::Bold, row));
    _countLabel = makeLabel(QString(), 12.5, palette::kDimText, QFont::Normal, row);
    _countLabel->setObjectName(QStringLiteral("uninstallCount"));
    texts->addWidget(_countLabel);
    layout->addLayout(texts, 1);
    _headerButtons = new QHBoxLayout;
    _headerButtons->setSpacing(8);
    layout->addLayout(_headerButtons);
    return row;
}

// Updates the count text on every call, but rebuilds the two buttons only when something they
// display or depend on has changed.
void UninstallTab::refreshHeader() {
    const QList<InstalledAppInfo>& visible = _module._visibleInstalledApps();
    qint64 total = 0;
    // A negative size counts as zero, so sizes of -1, 500 and 300 give 800 and not 799. A total of
    // zero leaves the size out of the text.
    for (const InstalledAppInfo& app : visible) total += qMax<qint64>(0, app.estimatedSizeBytes);
    QString count = QString::number(visible.size()) + QStringLiteral(" logiciel") +
                    (visible.size() == 1 ? QString() : QStringLiteral("s"));
    if (total > 0) count += QStringLiteral(" · ") + _formatBytesLocal(total);
    if (_module.installedAppsError() && !_module.installedAppsLoading())
        count = QStringLiteral("Liste des programmes non lue");
    // No count of a list not read yet.
    if (!_module.installedAppsRead())
        count = _module.installedAppsLoading() ? QStringLiteral("Lecture de la liste des programmes…")
                                               : QStringLiteral("Liste des programmes pas encore lue");
    _countLabel->setText(count);

    // The buttons act on the list: with the queue's view in its place they are not offered.
    const bool queueShown = _module.uninstallRunning() || _module.uninstallFinished();
    const bool loading = _module.installedAppsLoading();
    const bool all = allVisibleSelected(_module.selectedIds(), visible);
    // The four flags print as 0 or 1. With an idle module, a non-empty list and an incomplete
    // selection the key is "0|0|0|0"; once allVisibleSelected() turns true it becomes "0|0|1|0"
    // and the buttons are rebuilt with the other label.
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(queueShown).arg(loading).arg(all).arg(visible.isEmpty());
    if (key == _selectAllKey && _refreshButton) return;
    _selectAllKey = key;
    // The call may come from a click on one of these buttons, through toggleSelectAllVisible() and
    // the module's signal, so deletion waits for the event loop. Hiding them first frees their
    // space in the row at once.
    for (QPointer<QWidget>* old : {&_refreshButton, &_selectAllButton}) {
        if (*old) {
            (*old)->hide();
            (*old)->deleteLater();
        }
    }
    // The callbacks capture the module through this alias and not the tab. The reference leads to
    // the module itself, so it stays valid after this method returns.
    UninstallModule& module = _module;
    QWidget* refresh = _hoverBtn(
        {withAlphaScaled(palette::kText, 0.06), palette::kText, withAlphaScaled(palette::kText, 0.12),
         namedIcon(QStringLiteral("refresh"), palette::kText), QString(),
         loading ? std::function<void()>()
                 : std::function<void()>([&module] { fireAndForget(module._loadInstalledApps(), kTabTag); }),
         QStringLiteral("Actualiser")},
        this);
    refresh->setObjectName(QStringLiteral("uninstallRefreshButton"));
    refresh->setEnabled(!loading && !queueShown);
    QWidget* selectAll =
        _hoverBtn({withAlphaScaled(kOrange, all ? 0.22 : 0.12), kOrange, withAlphaScaled(kOrange, 0.3),
                   namedIcon(all ? QStringLiteral("blocked") : QStringLiteral("check_circle"), kOrange),
                   QString(), [&module] { module.toggleSelectAllVisible(); },
                   all ? QStringLiteral("Tout désélectionner") : QStringLiteral("Tout sélectionner")},
                  this);
    selectAll->setObjectName(QStringLiteral("uninstallSelectAllButton"));
    selectAll->setEnabled(!visible.isEmpty() && !queueShown);
    // Adding the buttons to the layout moves them from the tab to the header row as their parent.
    _headerButtons->addWidget(refresh);
    _headerButtons->addWidget(selectAll);
    _refreshButton = refresh;
    _selectAllButton = selectAll;
}

// Creates the controls with the module's current filter. _drives and _filterLayout must exist
// before refreshDrives() and refreshDirection() run at the end, since both use them without a
// check.
QWidget* UninstallTab::_filterRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("uninstallFilters"));
    _filterLayout = new QHBoxLayout(row);
    _filterLayout->setContentsMargins(0, 0, 0, 0);
    _filterLayout->setSpacing(10);
    _search = new QLineEdit(row);
    _search->setObjectName(QStringLiteral("uninstallSearch"));
    _search->setPlaceholderText(QStringLiteral("Rechercher..."));
    _search->setClearButtonEnabled(true);
    _search->setFont(uiFont(12.5));
    _search->setStyleSheet(kControlStyle);
    _search->addAction(namedIcon(QStringLiteral("analyse"), palette::kDimText), QLineEdit::LeadingPosition);
    // Set before the connection below, so restoring the search text does not send it back to the
    // module.
    _search->setText(_module.filter().search);
    connect(_search, &QLineEdit::textChanged, &_module, &UninstallModule::setSearch);
    _filterLayout->addWidget(_search, 1);

    _sort = selector(QStringLiteral("uninstallSort"), row);
    _sort->addItem(QStringLiteral("Nom"), int(InstalledAppSortField::name));
    _sort->addItem(QStringLiteral("Date"), int(InstalledAppSortField::installDate));
    _sort->addItem(QStringLiteral("Taille"), int(InstalledAppSortField::size));
    _sort->addItem(QStringLiteral("Disque"), int(InstalledAppSortField::drive));
    _sort->setCurrentIndex(_sort->findData(int(_module.filter().field)));
    // QComboBox::activated fires only for a choice made by the user, so setting the index from
    // code, here or in refreshDrives(), does not call the module's setters and cannot loop.
    connect(_sort, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) _module.setSortField(InstalledAppSortField(_sort->itemData(index).toInt()));
    });
    _filterLayout->addWidget(_sort);

    _drives = selector(QStringLiteral("uninstallDriveFilter"), row);
    connect(_drives, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) _module.setDriveFilter(_drives->itemData(index).toString());
    });
    _filterLayout->addWidget(_drives);
    refreshDrives();
    refreshDirection();
    return row;
}

// Refills the box only when its entries differ from the module's drives, then selects the active
// filter. The item data, not the label, is what is compared and sent: "Tous" carries "all".
void UninstallTab::refreshDrives() {
    QStringList wanted{QStringLiteral("all")};
    wanted << _module._installedAppDrives();
    QStringList present;
    for (int i = 0; i < _drives->count(); ++i) present << _drives->itemData(i).toString();
    if (present != wanted) {
        _drives->clear();
        _drives->addItem(QStringLiteral("Tous"), QStringLiteral("all"));
        for (const QString& drive : _module._installedAppDrives()) _drives->addItem(drive, drive);
    }
    const int current = _drives->findData(_module.filter().drive);
    if (current >= 0) {
        _drives->setCurrentIndex(current);
    } else {
        // A drive that no program uses any more still filters: it is shown as chosen.
        _drives->addItem(_module.filter().drive, _module.filter().drive);
        // Example: the filter is D and the module now reports only C. The box becomes all, C, D
        // with index 2 chosen. On the next call the extra D makes the entries differ from the
        // wanted ones, so the box is refilled and D returns only if it is still the filter.
        _drives->setCurrentIndex(_drives->count() - 1);
    }
}

void UninstallTab::refreshDirection() {
    const bool ascending = _module.filter().ascending;
    // The button carries the direction it was drawn for as a property, so list changes that keep
    // the direction do not replace it.
    if (_directionButton && _directionButton->property("ascending").toBool() == ascending) return;
    if (_directionButton) {
        _directionButton->hide();
        _directionButton->deleteLater();
    }
    UninstallModule& module = _module;
    QWidget* button = _hoverBtn(
        {withAlphaScaled(palette::kText, 0.06), palette::kText, withAlphaScaled(palette::kText, 0.12),
         namedIcon(ascending ? QStringLiteral("arrow_up") : QStringLiteral("arrow_down"), palette::kText),
         QString(), [&module] { module.toggleSortDirection(); },
         ascending ? QStringLiteral("Ordre croissant") : QStringLiteral("Ordre décroissant")},
        _drives->parentWidget());
    button->setObjectName(QStringLiteral("uninstallSortDirection"));
    button->setProperty("ascending", ascending);
    // The direction button is the last item in the row, so appending the new one puts it where the
    // hidden one was.
    _filterLayout->addWidget(button);
    _directionButton = button;
}

void UninstallTab::refreshBody() {
    const bool queueShown = _module.uninstallRunning() || _module.uninstallFinished();
    const bool loading = _module.installedAppsLoading();
    const bool any = !_module._visibleInstalledApps().isEmpty();
    // The order sets the priority: a queue hides everything else, and an error hides a list that
    // still has entries. The error text is part of the key, so a different failure rebuilds the
    // message. "nomatch" is left for programs that exist but are all filtered out.
    const QString key = queueShown ? QStringLiteral("queue")
                        : loading  ? QStringLiteral("loading")
                        : _module.installedAppsError()
                            ? QStringLiteral("error:") + *_module.installedAppsError()
                        : any                               ? QStringLiteral("list")
                        : !_module.installedAppsRead()      ? QStringLiteral("unread")
                        : _module.installedApps().isEmpty() ? QStringLiteral("none")
                                                            : QStringLiteral("nomatch");
    // While a queue advances the key stays "queue", so the progress view is kept and updates
    // itself, along with its unfolded sections.
    if (key == _bodyKey && _bodyView) return;
    // Must be stored before _body() is called, because _body() picks the widget from this key.
    _bodyKey = key;
    QWidget* fresh = _body();
    if (_bodyView) {
        _column->replaceWidget(_bodyView, fresh);
        _bodyView->hide();
        _bodyView->deleteLater();
    } else {
        _column->addWidget(fresh, 1);
    }
    _bodyView = fresh;
}

// Returns a new widget parented to the tab; refreshBody() places it in the column and disposes of
// the previous one.
QWidget* UninstallTab::_body() {
    if (_bodyKey == QLatin1String("queue")) return new UninstallProgressView(_module, this);
    if (_bodyKey == QLatin1String("loading")) {
        auto* loader = new Loader(QStringLiteral("Analyse des programmes..."), this);
        loader->setObjectName(QStringLiteral("uninstallLoader"));
        return loader;
    }
    if (_bodyKey == QLatin1String("list")) return new InstalledAppListView(_module, this);
    if (_bodyKey.startsWith(QLatin1String("error:"))) {
        auto* error =
            makeLabel(unreadSentence(QStringLiteral("Impossible de lire la liste des programmes installés"),
                                     _module.installedAppsFailure().value_or(ReadFailure{})),
                      13.5, palette::kErrorText, QFont::Normal, this);
        error->setObjectName(QStringLiteral("uninstallError"));
        error->setAlignment(Qt::AlignCenter);
        error->setWordWrap(true);
        return error;
    }
    auto* empty =
        makeLabel(_bodyKey == QLatin1String("unread") ? QStringLiteral("Liste des programmes pas encore lue.")
                  : _bodyKey == QLatin1String("none") ? QStringLiteral("Aucune application détectée")
                                                      : QStringLiteral("Aucun résultat"),
                  13.5, palette::kDimText, QFont::Normal, this);
    empty->setObjectName(QStringLiteral("uninstallEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    return empty;
}

}  // namespace vantrel::boosttabs
