/*
 * Runs the launcher's main screen: one body widget at a time (library, settings or boost screen)
 * with the splash, tutorial and snackbar stacked above it. User actions go to the provider, whose
 * changed signal leads back to _rebuild, which picks the body from a key, refills the library
 * parts and re-syncs the overlays. Dialogs and provider calls are coroutines started through
 * fireAndForget, so the screen can be gone when they resume, and they test a QPointer before
 * touching it again. Selection, settings and tutorial flags live here; the entries, the filter and
 * boost mode live in the provider.
 */
#include "app/screens/dashboard/dashboard_screen.h"

#include "app/common/async.h"
#include "app/common/boost_tab_ids.h"
#include "app/common/file_presence.h"
#include "app/screens/dashboard/apps_panel.h"
#include "app/screens/dashboard/installed_apps_picker.h"
#include "app/screens/dashboard/selection_bar.h"
#include "app/screens/dashboard/sidebar.h"
#include "app/screens/dashboard/top_bar.h"
#include "app/services/vantrel_provider.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/help_dialogs.h"
#include "app/widgets/home_snackbar.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/safe_file_picker.h"
#include "app/widgets/search_bar.h"
#include "app/widgets/shortcut_text.h"
#include "app/widgets/snack_queue.h"
#include "app/widgets/theme.h"

#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

// New entries go after every stored one: counting only the entries a search shows would give
// positions that are taken already.
int nextPosition(const QList<AppItem>& apps) {
    // Starting at -1 gives an empty library position 0. Stored positions 0, 4 and 2 give 5, so
    // gaps are not filled.
    int last = -1;
    for (const AppItem& app : apps) last = std::max(last, app.position);
    return last + 1;
}

// Cuts at the last dot, so "setup.v2.exe" becomes "setup.v2". A dot in first place does not count
// as an extension: ".bat" stays ".bat" rather than becoming an empty name, and a name without a
// dot is returned whole.
QString nameWithoutExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// The parameters are taken by value because the coroutine suspends while the dialog is open, and
// references to the caller's temporaries would dangle by then. Cancelling gives nullopt.
QCoro::Task<std::optional<QString>> defaultPickFile(QString title, QStringList extensions) {
    QFileDialog dialog(nullptr, title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!extensions.isEmpty()) {
        // The patterns are joined into one name filter: "exe" and "lnk" become "*.exe *.lnk", so
        // both kinds are listed together. An empty list sets no filter.
        QStringList patterns;
        for (const QString& e : extensions) patterns << QStringLiteral("*.") + e;
        dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    // open() returns at once and leaves the event loop running; the wait is the co_await below.
    // The dialog is a local of the coroutine frame, so it lives until the selection has been read.
    dialog.open();
    const int result = co_await dialogResult(&dialog);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) co_return std::nullopt;
    co_return dialog.selectedFiles().first();
}

// A page standing in for a full screen built elsewhere, with its way back.
QWidget* placeholderPage(QWidget* parent, const QString& objectName, const QString& title,
                         const QString& message, std::function<void()> onBack) {
    auto* page = new QWidget(parent);
    page->setObjectName(objectName);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 20, 24, 20);
    auto* top = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("Retour"), page);
    back->setObjectName(objectName + QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(theme::quietButtonStyle(QColor(palette::kQuietButton), Qt::white));
    // The page is the context object, so the connection ends with it. The callback is copied into
    // the lambda because the parameter is gone once this function returns.
    QObject::connect(back, &QPushButton::clicked, page, [onBack] {
        if (onBack) onBack();
    });
    auto* label = makeLabel(LabelLook::OwnSheet, title, 22, Qt::white, 700, page);
    top->addWidget(back);
    top->addSpacing(12);
    top->addWidget(label, 1);
    col->addLayout(top);
    if (!message.isEmpty()) {
        auto* m = makeLabel(LabelLook::OwnSheet, message, 14, palette::white(200 / 255.0), 400, page);
        m->setObjectName(objectName + QStringLiteral("Message"));
        m->setWordWrap(true);
        col->addSpacing(12);
        col->addWidget(m);
    }
    col->addStretch(1);
    return page;
}

}  // namespace

DashboardScreen::DashboardScreen(VantrelProvider& provider, RecoveryNotice recovery, QWidget* parent)
    : DashboardScreen(provider, Hooks{}, std::move(recovery), parent) {}

DashboardScreen::DashboardScreen(VantrelProvider& provider, Hooks hooks, RecoveryNotice recovery,
                                 QWidget* parent)
    : QWidget(parent), _provider(provider), _hooks(std::move(hooks)) {
    // The object name has to be set first: the style sheet below is built from it.
    // WA_StyledBackground is needed for a plain QWidget subclass to paint a style sheet
    // background.
    setObjectName(QStringLiteral("dashboardScreen"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(theme::screenStyle(objectName(), QColor(palette::kPage)));

    // Hooks left empty get a default here, so later code can call the pickers and the screen
    // factories without a test. The watchdog and sign-in hooks get none and are tested where they
    // are used.
    if (!_hooks.pickFile) _hooks.pickFile = defaultPickFile;
    if (!_hooks.pickDirectory) {
        _hooks.pickDirectory = [](QString title) {
            return SafeFilePicker::getDirectoryPath(std::move(title));
        };
    }
    if (!_hooks.makeSettingsScreen) {
        _hooks.makeSettingsScreen = [](QWidget* parent, std::function<void()> onBack) {
            return placeholderPage(parent, QStringLiteral("settingsScreen"), QStringLiteral("Paramètres"), {},
                                   std::move(onBack));
        };
    }
    if (!_hooks.makeBoostScreen) {
        _hooks.makeBoostScreen = [this](QWidget* parent, int, std::optional<QString> message,
                                        std::function<void()> clearMessage) {
            QWidget* page =
                placeholderPage(parent, QStringLiteral("boostScreen"), QStringLiteral("Mode Boost"),
                                message.value_or(QString()), [this] { _provider.setBoostMode(false); });
            // Clearing the message changes the body key and replaces this very page, so it must
            // not run while _rebuildBody is still waiting for the factory to return. The zero
            // timer moves it to the event loop, and with the page as context it is dropped if the
            // page goes first.
            if (message && clearMessage) QTimer::singleShot(0, page, clearMessage);
            return page;
        };
    }
    if (!_hooks.showAccountDialog) {
        _hooks.showAccountDialog = [this](QWidget*) {
            _showSuccessSnackbar(QStringLiteral("Connectez-vous à votre compte pour ouvrir le Mode Boost"));
        };
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The order matters: the snackbar is handed to the startup sequence by reference, and the
    // first _rebuild at the end of the constructor uses both, to sync the overlays and to stack
    // them.
    _snackbar = new HomeSnackbar(this);
    dashboard::StartupSequence::Services startupServices{_hooks.preloadBoostModeData, _hooks.lastKnownTab,
                                                         _hooks.reportPageToWatchdog, _hooks.quitApplication};
    _startup = new dashboard::StartupSequence(_provider, std::move(startupServices), _hooks.timings,
                                              std::move(recovery), _hooks.introAtStart, *_snackbar, this);
    connect(_startup, &dashboard::StartupSequence::overlaysChanged, this, &DashboardScreen::_stackOverlays);
    connect(_startup, &dashboard::StartupSequence::introEnded, this, &DashboardScreen::_syncTutorial);
    // The flag records that the tutorial is wanted. _syncTutorial decides when it can show,
    // holding it back during the intro, in boost mode and over the settings.
    connect(_startup, &dashboard::StartupSequence::tutorialDue, this, [this] {
        _showTutorial = true;
        _syncTutorial();
    });
    connect(_startup, &dashboard::StartupSequence::boostReopened, this,
            &DashboardScreen::_openRecoveredBoostScreen);

    // The session notice comes before the rebuild. Changes to screen-owned state, such as the
    // selection or _showSettings, do not come through this signal, so the methods that make them
    // call _rebuild themselves.
    connect(&_provider, &VantrelProvider::changed, this, [this] {
        _tellSessionExpired();
        _rebuild();
    });
    _rebuild();
}

void DashboardScreen::_tellSessionExpired() {
    // Once per refused session, and long enough to be read: the user was signed out by the service, not
    // by a click of theirs. The account dialog and the settings keep saying it until the next sign-in,
    // and so does the message, a lasting one, until then only: a red "expired" beside a working session
    // reads as a new refusal.
    const std::optional<QString> notice = _provider.sessionExpiredNotice();
    if (notice && !_sessionExpiredTold) {
        _snackbar->showMessage(*notice, HomeSnackbar::Kind::Error, QColor(palette::kErrorSnack), 15000);
        // The text is kept because the provider no longer returns it when the notice ends, and the
        // message to withdraw is found by its text.
        _sessionExpiredText = *notice;
    } else if (!notice && _sessionExpiredTold) {
        dropSnacksSaying(_snackbar, _sessionExpiredText);
    }
    // Following the notice in both directions re-arms the message: while it stands, further change
    // signals stay silent, and once a sign-in has cleared it the next expiry is shown again.
    _sessionExpiredTold = notice.has_value();
}

DashboardScreen::~DashboardScreen() = default;

// Works out the grid for scale s and the width of a section. With s = 1 and a width of 1000, the
// spacing is 12, 1000 / (140 + 12) = 6.57 gives 6 columns, and each tile gets (1000 - 5 * 12) / 6
// = 156.7. The limits on s differ: at s = 0.5 the spacing uses 0.7 and the inset 0.6.
DashboardScreen::GridMetrics DashboardScreen::gridMetrics(double s, double sectionWidth) {
    GridMetrics m{};
    m.spacing = 12 * std::clamp(s, 0.7, 1.5);
    m.sectionGap = 18 * std::clamp(s, 0.7, 1.5);
    m.inset = 12 * std::clamp(s, 0.6, 1.5);
    const double g = std::clamp(s, 0.6, 1.5);
    // Between 2 and 8 columns whatever the width. A width of 200 yields 1 and is raised to 2; a
    // width of 2000 yields 13 and is lowered to 8.
    m.columns = std::clamp(int(std::floor(sectionWidth / (140 * g + m.spacing))), 2, 8);
    // n columns have n - 1 gaps, hence the subtraction. At s = 1, a width of 3000 leaves 364.5 for
    // each of 8 tiles, which is cut to 320.
    m.tileWidth = std::clamp((sectionWidth - m.spacing * (m.columns - 1)) / m.columns, 120.0, 320.0);
    return m;
}

// Turns a tutorial label into the widget it points at. An unknown label, or a part that is not
// there, gives null, so callers must be ready for a step without a target.
QWidget* DashboardScreen::anchor(const QString& label) const {
    // The parts of the library view as last built: a tutorial over the settings or boost screen is never
    // shown, and a rebuilt library view points the steps at its own parts.
    if (label == QLatin1String("tut-addapp")) return _sidebar ? _sidebar->addAppsButton() : nullptr;
    if (label == QLatin1String("tut-boost")) return _sidebar ? _sidebar->boostButton() : nullptr;
    if (label == QLatin1String("tut-search")) return _topBar ? _topBar->searchBar() : nullptr;
    if (label == QLatin1String("tut-settings")) return _topBar ? _topBar->settingsButton() : nullptr;
    if (label == QLatin1String("tut-grid")) return _appsPanel;
    return nullptr;
}

// --- Build ---

void DashboardScreen::_rebuild() {
    // The accent colour can change at run time, so it is put into the palette again on each
    // rebuild.
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, _provider.accentColor());
    setPalette(pal);
    // The body goes first because the steps after it depend on it: the refresh writes into the
    // sidebar, top bar and panel of the library view, which is why it is skipped for other bodies,
    // and the tutorial points at those same widgets.
    _rebuildBody();
    if (_bodyKey == QLatin1String("library")) _refreshLibraryView();
    _startup->syncOverlays();
    _syncTutorial();
}

void DashboardScreen::_rebuildBody() {
    // The key describes the body wanted now. Boost mode is tested first and so wins over open
    // settings. Its key carries the tab and the message: tab 3 with message "X" gives "boost-3-X",
    // and clearing the message gives "boost-3-", which forces a new page without it.
    QString key;
    if (_provider.isBoostMode()) {
        key = QStringLiteral("boost-") + QString::number(_boostInitialTab.value_or(kOverviewTab)) +
              QLatin1Char('-') + _boostStartupMessage.value_or(QString());
    } else if (_showSettings) {
        key = QStringLiteral("settings");
    } else {
        key = QStringLiteral("library");
    }
    // An unchanged key keeps the widget. Change signals arrive while the user types in the search
    // bar, and a new body each time would throw away the field being typed in.
    if (_body && key == _bodyKey) return;
    // Back from the boost screen (its exit, a sign-out): the watchdog's page follows, so that a restart
    // brings the user back here and not to the tab left behind.
    const bool boost = key.startsWith(QLatin1String("boost-"));
    if (_boostShown && !boost && _hooks.reportPageToWatchdog)
        _hooks.reportPageToWatchdog(QStringLiteral("dashboard"), kOverviewTab);
    _boostShown = boost;
    if (_body) {
        // The old body is often the sender of the click that led here, through its back button for
        // instance, so it must outlive this call. It is hidden at once and deleted later by the
        // event loop.
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
    }
    _bodyKey = key;
    if (boost) {
        _body = _hooks.makeBoostScreen(this, _boostInitialTab.value_or(kOverviewTab), _boostStartupMessage,
                                       [this] { _clearBoostStartupMessage(); });
    } else if (key == QLatin1String("settings")) {
        // The settings screen does not close itself: its way back lowers the flag and rebuilds,
        // which yields the library key again, or a boost key if boost mode is on.
        _body = _hooks.makeSettingsScreen(this, [this] {
            _showSettings = false;
            _rebuild();
        });
    } else {
        _buildLibraryView();
    }
    layout()->addWidget(_body);
    _body->show();
    // A newly made child widget sits above its older siblings, so without this the new body would
    // cover the splash, the tutorial and the snackbar.
    _stackOverlays();
}

// Creates and wires the library parts. Names, counts, categories and entries are filled in by
// _refreshLibraryView, which _rebuild calls right after. The parts are children of _body, so they
// and their connections go when the body is replaced.
void DashboardScreen::_buildLibraryView() {
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("libraryView"));
    auto* row = new QHBoxLayout(_body);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    _sidebar = new dashboard::Sidebar(_provider.accentColor(), _body);
    // Qt slots cannot wait for a coroutine, so the tasks are started with fireAndForget, here and
    // in the other handlers below.
    connect(_sidebar, &dashboard::Sidebar::addAppsRequested, this,
            [this] { fireAndForget(_addFromPicker(), "[Dashboard]"); });
    connect(_sidebar, &dashboard::Sidebar::boostRequested, this, &DashboardScreen::_openBoostMode);
    connect(_sidebar, &dashboard::Sidebar::categoryChosen, &_provider, &VantrelProvider::setCategoryFilter);
    row->addWidget(_sidebar);
    auto* col = new QVBoxLayout;
    col->setSpacing(8);
    _topBar = new dashboard::TopBar(_provider.searchQuery(), _provider.accentColor(), _body);
    connect(_topBar, &dashboard::TopBar::searchChanged, &_provider, &VantrelProvider::searchApps);
    connect(_topBar, &dashboard::TopBar::searchCleared, &_provider, &VantrelProvider::clearSearch);
    connect(_topBar, &dashboard::TopBar::helpRequested, this,
            [this] { fireAndForget(_showHelpMenu(), "[Dashboard]"); });
    connect(_topBar, &dashboard::TopBar::settingsRequested, this, [this] {
        _showSettings = true;
        _rebuild();
    });
    col->addWidget(_topBar);
    // The panel gets launching as a callback that returns the task, while its other requests
    // arrive as signals. A tile holds the entry as it was when drawn, so the handlers that need
    // the whole entry look up the current one through _latest.
    _appsPanel = new dashboard::AppsPanel(
        _provider.accentColor(), [this](const AppItem& shown) { return _onLaunch(_latest(shown)); }, _body);
    connect(_appsPanel, &dashboard::AppsPanel::importRequested, this,
            [this] { fireAndForget(_addFromPicker(), "[Dashboard]"); });
    connect(_appsPanel, &dashboard::AppsPanel::editRequested, this, [this](const AppItem& shown) {
        fireAndForget(_showEditAppDialog(_latest(shown)), "[Dashboard]");
    });
    connect(_appsPanel, &dashboard::AppsPanel::deleteRequested, this,
            [this](const AppItem& shown) { fireAndForget(_confirmDelete(_latest(shown)), "[Dashboard]"); });
    connect(_appsPanel, &dashboard::AppsPanel::longPressed, this, &DashboardScreen::_onLongPress);
    connect(_appsPanel, &dashboard::AppsPanel::selectionToggled, this, &DashboardScreen::_onToggleSelect);
    connect(_appsPanel, &dashboard::AppsPanel::sectionMoved, this, &DashboardScreen::_onSectionReorder);
    connect(_appsPanel, &dashboard::AppsPanel::tileDropped, this, &DashboardScreen::_onTileDrop);
    dashboard::SelectionBar* selectionBar = _appsPanel->selectionBar();
    connect(selectionBar, &dashboard::SelectionBar::selectAllRequested, this,
            &DashboardScreen::_selectAllVisible);
    connect(selectionBar, &dashboard::SelectionBar::cancelRequested, this,
            &DashboardScreen::_cancelSelection);
    connect(selectionBar, &dashboard::SelectionBar::deleteRequested, this,
            [this] { fireAndForget(_confirmBulkDelete(), "[Dashboard]"); });
    col->addWidget(_appsPanel, 1);
    row->addLayout(col, 1);
}

// Brings the existing library widgets up to date with the provider without recreating them. It
// needs _buildLibraryView to have run, since it uses the sidebar and the panel without a test.
void DashboardScreen::_refreshLibraryView() {
    const QList<AppItem>& visible = _provider.filteredApps();
    const int selected = int(_selectedIds.size());
    _sidebar->setUserName(_provider.userName());
    _sidebar->setCounts(int(visible.size()), selected);
    _sidebar->setCategories(_provider.categories(), _provider.categoryFilter(), _provider.accentColor());
    // Bulk delete works on what the user can see (see _confirmBulkDelete).
    _appsPanel->setSelection(_selectionMode, selected, !_visibleSelectedIds().isEmpty());
    // The order of the cases matters. Loading comes first, as an empty list means nothing yet. No
    // result needs entries that are filtered out: 10 apps and no match. An empty library fails
    // that test and goes to showEntries with an empty list.
    if (_provider.isLoading())
        _appsPanel->showLoading();
    else if (visible.isEmpty() && !_provider.apps().isEmpty())
        _appsPanel->showNoResult(_provider.searchQuery().trimmed());
    else
        _appsPanel->showEntries(
            visible, _provider.categories(),
            {_provider.iconScale(), _selectionMode, _selectedIds, _provider.accentColor()});
}

// Looks the entry up again by id, so that an edit does not start from an outdated name or path and
// write it back. If the entry has been removed meanwhile, the copy that was shown is returned.
AppItem DashboardScreen::_latest(const AppItem& shown) const {
    for (const AppItem& a : _provider.apps())
        if (a.id == shown.id) return a;
    return shown;
}

// Reports the sections as the panel holds them, with the ids in display order. Without a panel, or
// while the empty or no-result page shows, the list is empty, so leftover sections are not
// reported.
QList<DashboardScreen::SectionView> DashboardScreen::sectionsShown() const {
    QList<SectionView> out;
    if (!_appsPanel || _appsPanel->showsEmptyState() || _appsPanel->showsNoResult()) return out;
    for (const auto& s : _appsPanel->sections()) {
        SectionView v{s.category, {}};
        for (qsizetype k = 0; k < s.entries.size(); ++k) v.ids << s.entries.at(k).id;
        out << v;
    }
    return out;
}

bool DashboardScreen::showsEmptyState() const {
    return _appsPanel && _appsPanel->showsEmptyState();
}

// --- Tutorial ---

QList<CoachmarkStep> DashboardScreen::_buildCoachmarkSteps() const {
    auto step = [](QWidget* target, CoachmarkSide side, Glyph icon, QRgb accent, QString title, QString body,
                   QStringList bullets, bool centered) {
        CoachmarkStep s;
        s.targetKey = target;
        s.side = side;
        s.icon = icon;
        s.accent = QColor::fromRgba(accent);
        s.title = std::move(title);
        s.body = std::move(body);
        s.bullets = std::move(bullets);
        s.centered = centered;
        return s;
    };
    // The order here is the order of the tour. The welcome and closing steps have no target and
    // are centred; those between point at a part of the library view.
    return {
        step(nullptr, CoachmarkSide::Auto, Glyph::WavingHand, 0xFF60A5FA,
             QStringLiteral("Bienvenue sur Vantrel"),
             QStringLiteral(
                 "Vantrel est votre lanceur centralisé pour vos jeux, applications et raccourcis Windows. "
                 "Ce guide rapide vous montre les fonctions principales et comment activer le Mode Boost."),
             {QStringLiteral("Tutoriel interactif avec flèches et zones mises en évidence"),
              QStringLiteral("Vous pourrez le relancer depuis le menu Aide")},
             true),
        step(anchor(QStringLiteral("tut-addapp")), CoachmarkSide::Right, Glyph::Upload, 0xFF60A5FA,
             QStringLiteral("Ajouter vos applications"),
             QStringLiteral(
                 "Cliquez ici pour importer vos jeux, logiciels ou raccourcis. Vous pouvez ajouter plusieurs "
                 "fichiers en une fois ou un dossier entier."),
             {QStringLiteral("Formats : .exe, .lnk, .bat, .cmd, .url, .msc"),
              QStringLiteral("L'import remplace le drag & drop pour rester fiable"),
              QStringLiteral("Une fois importées, vous pouvez les renommer et catégoriser")},
             false),
        step(anchor(QStringLiteral("tut-search")), CoachmarkSide::Bottom, Glyph::Search, 0xFFFBBF24,
             QStringLiteral("Rechercher rapidement"),
             QStringLiteral(
                 "Utilisez la barre de recherche pour filtrer instantanément vos applications. Tapez "
                 "quelques lettres et lancez en un clic."),
             {}, false),
        step(anchor(QStringLiteral("tut-grid")), CoachmarkSide::Left, Glyph::Dashboard, 0xFF4ADE80,
             QStringLiteral("Votre tableau de bord"),
             QStringLiteral(
                 "Toutes vos applications apparaissent ici. Cliquez pour lancer, faites un clic droit pour "
                 "modifier ou maintenez pour activer la sélection multiple."),
             {QStringLiteral("Organisation par catégories depuis le panneau de gauche"),
              QStringLiteral("Édition (nom, icône, catégorie) via le menu de chaque tuile"),
              QStringLiteral("Glisser-déposer pour réordonner")},
             false),
        step(anchor(QStringLiteral("tut-boost")), CoachmarkSide::Right, Glyph::Rocket, 0xFFE84545,
             QStringLiteral("Mode Boost"),
             QStringLiteral(
                 "Le Mode Boost ouvre la suite d'optimisation, de surveillance et de nettoyage avancée de "
                 "Vantrel."),
             {QStringLiteral("Nettoyage profond multi-catégories avec suivi en direct"),
              QStringLiteral("Optimisation réseau, RAM, alimentation et services"),
              QStringLiteral("Surveillance température, GPU, CPU, disque"),
              QStringLiteral("Outils avancés : drivers, restauration, benchmarks"),
              QStringLiteral("Ces actions nécessitent parfois les droits administrateur")},
             false),
        step(anchor(QStringLiteral("tut-settings")), CoachmarkSide::Bottom, Glyph::Settings, 0xFFFBBF24,
             QStringLiteral("Compte et préférences"),
             QStringLiteral(
                 "Votre compte et vos préférences (nom, couleur, taille des icônes, démarrage) se gèrent "
                 "depuis la page Paramètres."),
             {}, false),
        step(nullptr, CoachmarkSide::Auto, Glyph::CheckCircle, 0xFF4ADE80, QStringLiteral("Vous êtes prêt !"),
             QStringLiteral(
                 "Vous connaissez maintenant l'essentiel. Vous pouvez relancer ce tutoriel à tout moment "
                 "depuis le menu Aide en haut à droite."),
             {}, true),
    };
}

// Brings the overlay in line with the flags: creates it when wanted and missing, removes it when
// no longer wanted, and otherwise retargets it. _showTutorial stays set while settings or boost
// mode hide the tutorial, so it comes back with the library.
void DashboardScreen::_syncTutorial() {
    const bool want = _showTutorial && !_startup->showsIntro() && !_provider.isBoostMode() && !_showSettings;
    if (want && !_tutorial) {
        // Both callbacks end the same way, so however the user leaves the tutorial it is stored as
        // seen.
        _tutorial = new CoachmarkOverlay(
            _buildCoachmarkSteps(), [this] { _onTutorialDone(); }, [this] { _onTutorialDone(); }, this);
        _tutorial->show();
    } else if (!want && _tutorial) {
        // The overlay may be the caller, as its callbacks lead here through _onTutorialDone, so it
        // is hidden now and deleted once control is back in the event loop.
        _tutorial->hide();
        _tutorial->deleteLater();
        _tutorial = nullptr;
    } else if (_tutorial) {
        // The library may have been rebuilt: point the steps at the current view parts.
        _tutorial->setSteps(_buildCoachmarkSteps());
    }
    _startup->setTutorialShown(_tutorial != nullptr);
    _stackOverlays();
}

// Above the body, bottom to top: the splash, the driver-recovery cover, the tutorial, the snackbar.
void DashboardScreen::_stackOverlays() {
    // Each raise puts its widget on top of its siblings, so the last call wins: the snackbar stays
    // readable over everything else.
    _startup->raiseOverlays();
    if (_tutorial) _tutorial->raise();
    _snackbar->raise();
}

// The flag must drop before _syncTutorial, which would otherwise keep the overlay. Storing that
// the tutorial was seen comes last and is not awaited, so the overlay closes without waiting for
// it.
void DashboardScreen::_onTutorialDone() {
    _showTutorial = false;
    _syncTutorial();
    fireAndForget(_provider.setDashboardTutorialSeen(), "[Dashboard]");
}

// Removes a running overlay first: with one in place, _syncTutorial would just give it fresh steps
// instead of starting a new one.
void DashboardScreen::showTutorial() {
    if (_tutorial) {
        _tutorial->hide();
        _tutorial->deleteLater();
        _tutorial = nullptr;
    }
    _showTutorial = true;
    _syncTutorial();
}

// Takes the focus on each show, so that keyboard shortcuts reach keyPressEvent before the user has
// clicked anything.
void DashboardScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    static const char* kStarted = "vantrelStartupStarted";
    // Qt sends a show event each time the widget is shown again, but the startup sequence must run
    // once. The mark is set before run(), so that a second show during the sequence does not start
    // another.
    if (_hooks.startSequenceOnShow && !property(kStarted).toBool()) {
        setProperty(kStarted, true);
        fireAndForget(_startup->run(), "[Dashboard]");
    }
}

void DashboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The overlays float over the body outside the layout, so Qt does not resize them with the
    // screen. The tutorial is rebuilt as well because the widgets it points at have moved.
    _startup->fitOverlays();
    if (_tutorial) _tutorial->rebuild();
}

// --- Messages ---

void DashboardScreen::_checkForErrors() {
    const std::optional<QString> error = _provider.errorMessage();
    if (error && !error->isEmpty())
        _snackbar->showMessage(*error, HomeSnackbar::Kind::Error, QColor(palette::kErrorSnack));
}

void DashboardScreen::dragEnterEvent(QDragEnterEvent* event) {
    // Accepted although nothing will be imported: Qt delivers no drop for a refused drag, and
    // dropEvent could then not tell the user why.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QWidget::dragEnterEvent(event);
}

void DashboardScreen::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        QWidget::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    _snackbar->showMessage(
        QStringLiteral("Les fichiers déposés depuis un autre programme ne sont pas importés. "
                       "Utilisez le bouton d'import pour les ajouter."),
        HomeSnackbar::Kind::Error, QColor(palette::kErrorSnack));
}

void DashboardScreen::_showSuccessSnackbar(const QString& text) {
    _snackbar->showMessage(text, HomeSnackbar::Kind::Success, _provider.accentColor());
}

// --- Tile actions ---

QCoro::Task<> DashboardScreen::_onLaunch(AppItem app) {
    QPointer<DashboardScreen> self(this);
    // In selection mode a click picks the tile instead of starting the program.
    if (_selectionMode) {
        _onToggleSelect(app.id);
        co_return;
    }
    const bool ok = co_await _provider.launchApp(app);
    if (!self) co_return;
    if (ok)
        _showSuccessSnackbar(QStringLiteral("Lancement de ") + app.name + QStringLiteral("..."));
    else
        _checkForErrors();
}

// Enters selection mode with the pressed tile selected. It inserts rather than toggles, so a long
// press on a tile already selected leaves it selected.
void DashboardScreen::_onLongPress(const QString& id) {
    _selectionMode = true;
    _selectedIds.insert(id);
    _rebuild();
}

void DashboardScreen::_onToggleSelect(const QString& id) {
    if (_selectedIds.contains(id))
        _selectedIds.remove(id);
    else
        _selectedIds.insert(id);
    // Unselecting the last tile also leaves selection mode, so the next click launches again.
    if (_selectedIds.isEmpty()) _selectionMode = false;
    _rebuild();
}

void DashboardScreen::_selectAllVisible() {
    // Clearing first drops entries hidden by the search or filter, so the selection is then
    // exactly what is visible. With nothing visible it ends up empty and selection mode stays on.
    _selectedIds.clear();
    for (const AppItem& a : _provider.filteredApps()) _selectedIds.insert(a.id);
    _rebuild();
}

void DashboardScreen::_cancelSelection() {
    _selectedIds.clear();
    _selectionMode = false;
    _rebuild();
}

// Follows the order of the filtered list. With a, b and c selected and a, c and d visible, the
// result is a, c.
QStringList DashboardScreen::_visibleSelectedIds() const {
    QStringList ids;
    for (const AppItem& a : _provider.filteredApps())
        if (_selectedIds.contains(a.id)) ids << a.id;
    return ids;
}

QCoro::Task<> DashboardScreen::_confirmDelete(AppItem app) {
    QPointer<DashboardScreen> self(this);
    ConfirmRequest question;
    question.title = QStringLiteral("Supprimer l'application ?");
    question.text = QStringLiteral("Voulez-vous vraiment supprimer «\u00A0") + app.name +
                    QStringLiteral("\u00A0» ?\nCette action est irréversible.");
    const bool yes = co_await askConfirmation(this, std::move(question));
    // The screen is tested before the answer is acted on: it may have been closed while the
    // question was open, and _provider is reached through it.
    if (!self || !yes) co_return;
    const bool ok = co_await _provider.deleteApp(app.id);
    if (!self) co_return;
    if (!ok) {
        _checkForErrors();
        co_return;
    }
    _showSuccessSnackbar(app.name + QStringLiteral(" supprimée"));
    // A deleted id left in the selection would match no visible tile, and _confirmBulkDelete would
    // count it among the hidden entries. Removing the last one ends selection mode.
    if (_selectionMode) {
        _selectedIds.remove(app.id);
        if (_selectedIds.isEmpty()) _selectionMode = false;
        _rebuild();
    }
}

QCoro::Task<> DashboardScreen::_confirmBulkDelete() {
    QPointer<DashboardScreen> self(this);
    // Only what the user can see is deleted: entries selected earlier and hidden since by the search or
    // the category filter stay, and the dialog says so.
    const QStringList ids = _visibleSelectedIds();
    if (ids.isEmpty()) co_return;
    // With 5 selected and 3 of them visible, hidden is 2 and the dialog gets the note. The ids
    // were fixed before the question, so a filter change while it is open does not alter what the
    // user agreed to.
    const int hidden = int(_selectedIds.size()) - int(ids.size());
    QString note;
    if (hidden > 0) {
        note = QString::number(hidden) +
               QStringLiteral(
                   " application(s) sélectionnée(s) mais masquée(s) par la recherche ou le filtre ne "
                   "seront pas supprimée(s).");
    }
    ConfirmRequest question;
    question.title = QStringLiteral("Supprimer les applications ?");
    question.text =
        QStringLiteral("Supprimer ") + QString::number(ids.size()) + QStringLiteral(" application(s) ?");
    question.note = note;
    const bool yes = co_await askConfirmation(this, std::move(question));
    if (!self || !yes) co_return;
    const bool ok = co_await _provider.deleteApps(ids);
    if (!self) co_return;
    if (!ok) {
        _checkForErrors();
        co_return;
    }
    // This runs after a successful delete and drops the hidden entries from the selection too,
    // though they stay in the library. On failure the return above keeps the selection, so the
    // user can try again.
    _selectedIds.clear();
    _selectionMode = false;
    _rebuild();
    _showSuccessSnackbar(QStringLiteral("Supprimées"));
}

QCoro::Task<> DashboardScreen::_showEditAppDialog(AppItem app) {
    QPointer<DashboardScreen> self(this);
    AddEditAppDialog::Config config;
    config.app = app;
    // The shortcut is not part of the entry: the provider keeps it by id, so it is read here and
    // written back separately below.
    config.initialShortcut = _provider.getAppShortcut(app.id);
    config.categories = _provider.categories();
    const std::optional<AddEditResult> result =
        co_await AddEditAppDialog::showAndWait(this, config, _hooks.pickFile);
    if (!self || !result) co_return;
    const bool ok = co_await _provider.updateApp(result->item);
    if (!self) co_return;
    if (!ok) {
        _checkForErrors();
        co_return;
    }
    // Reached after the entry itself is saved, so a failed update leaves the old shortcut in
    // place. It is passed on even when unset, unlike for a new entry, because an existing one may
    // have to be removed.
    co_await _provider.setAppShortcut(result->item.id, result->shortcut);
    if (!self) co_return;
    _showSuccessSnackbar(QStringLiteral("Application mise à jour"));
}

// --- Adding ---

QCoro::Task<> DashboardScreen::_addFromPicker() {
    QPointer<DashboardScreen> self(this);
    const std::optional<QStringList> paths = co_await _showImportCollectorDialog();
    // A cancelled dialog and an empty list are treated alike: nothing happens and no message
    // appears.
    if (!self || !paths || paths->isEmpty()) co_return;
    co_await _addAppsFromPaths(*paths);
}

QCoro::Task<std::optional<QStringList>> DashboardScreen::_showImportCollectorDialog() {
    ImportSources sources;
    sources.pickFile = _hooks.pickFile;
    sources.pickDirectory = _hooks.pickDirectory;
    // The installed-apps picker keeps this callback and may report after the screen has gone, so
    // it holds a guarded pointer and tests it before showing the message.
    QPointer<DashboardScreen> screen(this);
    sources.pickInstalled = [screen](QWidget* context) {
        return showInstalledAppsPicker(context, [screen](const QString& message) {
            if (screen) screen->_showSuccessSnackbar(message);
        });
    };
    co_return co_await showImportCollectorDialog(this, std::move(sources));
}

QCoro::Task<std::optional<QString>> DashboardScreen::_showBulkImportCategoryDialog(QStringList categories,
                                                                                   int count) {
    co_return co_await showBulkImportCategoryDialog(this, std::move(categories), count);
}

// Compares against the whole library, not the filtered list, so a file hidden by the current
// search still counts as present. It asks the file system about each entry until one matches.
bool DashboardScreen::_inLibrary(const QString& path) const {
    // Windows paths ignore case; the same file reached through a link or "..\" is the same file.
    const auto sameFile = [](const QString& a, const QString& b) {
        const QString ca = QFileInfo(a).canonicalFilePath();
        const QString cb = QFileInfo(b).canonicalFilePath();
#ifdef Q_OS_WIN
        constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
        constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
        // canonicalFilePath resolves links and ".." but returns an empty string for a file that
        // does not exist. Two empty results would compare equal, so both must be non-empty here.
        if (!ca.isEmpty() && !cb.isEmpty()) return ca.compare(cb, cs) == 0;
        // For missing files the cleaned text is compared instead: "C:/Games/../Games/a.exe" and
        // "C:/Games/a.exe" still match, while links are not resolved.
        return QDir::cleanPath(a).compare(QDir::cleanPath(b), cs) == 0;
    };
    const QList<AppItem>& apps = _provider.apps();
    return std::any_of(apps.cbegin(), apps.cend(),
                       [&](const AppItem& app) { return sameFile(app.executablePath, path); });
}

// Works in stages: collect the supported files, drop duplicates and those already in the library,
// then branch on how many remain. One file opens the full edit dialog; several share one category
// dialog and are saved together.
QCoro::Task<> DashboardScreen::_addAppsFromPaths(QStringList paths) {
    QPointer<DashboardScreen> self(this);
    QStringList taken;
    for (QString p : paths) {
        p = p.trimmed();
        if (p.isEmpty()) continue;
        const QFileInfo info(p);
        if (fileExistsAt(info)) {
            if (_isSupportedImportPath(p)) taken << p;
        } else if (info.isDir()) {
            // A folder is read one level deep, without its subfolders. On Windows the System flag
            // is what makes Qt list .lnk files, so shortcuts would be missed without it.
            const QFileInfoList entries =
                QDir(p).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::System);
            // Inside a folder, file system links are skipped; a path given directly is not tested
            // for that. Unsupported files are passed over without a message in both cases.
            for (const QFileInfo& e : entries)
                if (!isFileSystemLink(e) && fileExistsAt(e) && _isSupportedImportPath(e.filePath()))
                    taken << e.filePath();
        }
    }
    // The same file can be collected twice, once by itself and once through its folder. Sorting
    // then fixes the order, which becomes the order of the positions given below.
    taken.removeDuplicates();
    std::sort(taken.begin(), taken.end());
    // A file already in the library is not added a second time; the user hears which ones were left.
    QStringList already;
    // The predicate also records the names it rejects, so one pass both filters the list and
    // prepares the message.
    taken.removeIf([this, &already](const QString& path) {
        if (!_inLibrary(path)) return false;
        already << nameWithoutExtension(path);
        return true;
    });
    if (!already.isEmpty()) {
        _snackbar->showMessage(QStringLiteral("Déjà dans votre bibliothèque, non ajouté : ") +
                                   already.join(QStringLiteral(", ")),
                               HomeSnackbar::Kind::Notice, QColor(palette::kSnackBar));
        // If the library held them all, the notice has said enough; the message below would
        // wrongly tell the user that no valid file was chosen.
        if (taken.isEmpty()) co_return;
    }
    if (taken.isEmpty()) {
        _showSuccessSnackbar(
            QStringLiteral("Sélectionnez un fichier ou un dossier contenant des exécutables valides"));
        co_return;
    }
    if (taken.size() == 1) {
        AddEditAppDialog::Config config;
        config.position = nextPosition(_provider.apps());
        config.initialName = nameWithoutExtension(taken.first());
        config.initialPath = taken.first();
        config.categories = _provider.categories();
        const std::optional<AddEditResult> result =
            co_await AddEditAppDialog::showAndWait(this, config, _hooks.pickFile);
        if (!self || !result) co_return;
        const bool ok = co_await _provider.addApp(result->item);
        if (!self) co_return;
        if (!ok) {
            // A failed add is shown, not swallowed: the user just asked for it.
            _checkForErrors();
            co_return;
        }
        // The shortcut is stored by entry id, so it waits until the entry has been added. An unset
        // one is skipped, as a new entry has nothing to remove.
        if (result->shortcut) co_await _provider.setAppShortcut(result->item.id, result->shortcut);
        if (!self) co_return;
        _showSuccessSnackbar(QStringLiteral("1 application(s) ajoutée(s)"));
        co_return;
    }
    const QStringList categories = _provider.categories();
    const int count = int(taken.size());
    const std::optional<QString> answer = co_await _showBulkImportCategoryDialog(categories, count);
    if (!self || !answer) co_return;
    // Tells two answers apart: nullopt from the dialog means cancelled and has already returned
    // above, while an empty string means import without a category.
    const std::optional<QString> category = answer->isEmpty() ? std::nullopt : answer;
    QList<AppItem> items;
    // Read after the dialog has closed, so entries added while it was open are counted. If the
    // highest position is 7, three files get 8, 9 and 10.
    const int base = nextPosition(_provider.apps());
    for (int i = 0; i < taken.size(); ++i)
        items << AppItem::create(nameWithoutExtension(taken.at(i)), taken.at(i), std::nullopt, base + i,
                                 category);
    const int saved = co_await _provider.addApps(items);
    if (!self) co_return;
    // A partial save gives both messages: with 5 files and 3 saved, the user sees that 3 were
    // imported and then the error. With none saved, just the error is shown.
    if (saved > 0)
        _showSuccessSnackbar(QString::number(saved) + QStringLiteral(" application(s) importée(s)"));
    if (saved < items.size()) _checkForErrors();
}

// --- Drag and drop ---

void DashboardScreen::_onSectionReorder(int oldIndex, int newIndex) {
    if (!_appsPanel) return;
    const QList<dashboard::GridSection>& sections = _appsPanel->sections();
    const bool uncategorisedShown = !sections.isEmpty() && !sections.first().category;
    if (uncategorisedShown) {
        // The uncategorised section stays first: nothing moves above or out of it.
        if (oldIndex == 0 || newIndex == 0) return;
        --oldIndex;
        --newIndex;
    }
    if (oldIndex == newIndex || oldIndex + 1 == newIndex) return;  // dropped where it was
    fireAndForget(_provider.reorderCategories(oldIndex, newIndex), "[Dashboard]");
}

// Without beforeId the tile goes to the end, and without a category it becomes uncategorised.
// Drops are ignored in selection mode, and a tile dropped before itself has nothing to move.
void DashboardScreen::_onTileDrop(const QString& draggedId, std::optional<QString> beforeId,
                                  std::optional<QString> category) {
    if (_selectionMode) return;
    if (beforeId && *beforeId == draggedId) return;
    fireAndForget(_moveAndReport(draggedId, std::move(beforeId), std::move(category)), "[Dashboard]");
}

QCoro::Task<> DashboardScreen::_moveAndReport(QString draggedId, std::optional<QString> beforeId,
                                              std::optional<QString> category) {
    QPointer<DashboardScreen> self(this);
    // Taken before the move, to tell a new error from one left behind by an earlier action.
    const std::optional<QString> before = _provider.errorMessage();
    co_await _provider.moveApp(draggedId, beforeId, category);
    if (!self) co_return;
    // A failed move leaves its text in the state object; show it rather than let the tile jump back
    // without a word. The text alone cannot tell a new failure from an old identical one, so the entry's
    // place is checked too.
    const std::optional<QString> after = _provider.errorMessage();
    if (!after || after->isEmpty()) co_return;
    // Stays true if the dragged entry is no longer in the list; then just a changed error text
    // counts as a failure.
    bool landed = true;
    const QList<AppItem>& apps = _provider.apps();
    for (qsizetype i = 0; i < apps.size(); ++i) {
        if (apps[i].id != draggedId) continue;
        // A missing category and a blank one mean the same here, so both sides are reduced to
        // trimmed text before they are compared.
        const QString wanted = category.value_or(QString()).trimmed();
        landed = apps[i].category.value_or(QString()).trimmed() == wanted;
        // The entry to land before may have been deleted meanwhile. It is looked up first, and if
        // it is gone the end of the list is the expected place, as for a drop without beforeId.
        bool beforeExists = false;
        if (beforeId)
            for (const AppItem& a : apps) beforeExists = beforeExists || a.id == *beforeId;
        // Moving c before b in a, b, c should give a, c, b: c is then at 1 and its next neighbour
        // is b. The bound is tested first, so the last entry does not read past the end.
        if (beforeExists)
            landed = landed && i + 1 < apps.size() && apps[i + 1].id == *beforeId;
        else
            landed = landed && i == apps.size() - 1;
        break;
    }
    // An old error "X" that still reads "X" stays silent if the tile landed. The same text with
    // the tile in the wrong place is shown again.
    if (after != before || !landed) _checkForErrors();
}

// --- Boost mode ---

void DashboardScreen::_openBoostMode() {
    if (_provider.isAccountLoggedIn()) {
        _provider.setBoostMode(true);
        if (_hooks.reportPageToWatchdog) _hooks.reportPageToWatchdog(QStringLiteral("boost"), kOverviewTab);
        return;
    }
    if (_hooks.signInForBoost) {
        fireAndForget(_signInThenOpenBoost(), "[Dashboard]");
        return;
    }
    if (_hooks.showAccountDialog) _hooks.showAccountDialog(this);
}

// After a successful sign-in it goes back through _openBoostMode, which now takes its signed-in
// branch, so the two do not loop. Boost mode may have come on while the sign-in was open, hence
// the second test.
QCoro::Task<> DashboardScreen::_signInThenOpenBoost() {
    QPointer self(this);
    co_await _hooks.signInForBoost(this);
    if (!self) co_return;
    // Closed without a sign-in: the user stays where they were.
    if (_provider.isAccountLoggedIn() && !_provider.isBoostMode()) _openBoostMode();
}

void DashboardScreen::_openRecoveredBoostScreen(int tab, const QString& message) {
    // The tab and message must be set before boost mode is switched on: the body key is built from
    // them, and a change signal sent by setBoostMode can rebuild at once. The final _rebuild
    // covers the case where boost mode was already on, and keeps the page if the key is unchanged.
    _boostInitialTab = tab;
    _boostStartupMessage = message.isEmpty() ? std::nullopt : std::optional<QString>(message);
    _showSettings = false;
    _provider.setBoostMode(true);
    _rebuild();
}

void DashboardScreen::_clearBoostStartupMessage() {
    // Stops the chain: clearing the message rebuilds the boost page, and the new page has no
    // message left to clear.
    if (!_boostStartupMessage) return;
    _boostStartupMessage.reset();
    _rebuild();
}

// --- Help ---

QCoro::Task<> DashboardScreen::_showHelpMenu() {
    QPointer<DashboardScreen> self(this);
    const HelpChoice choice = co_await showHelpDialog(this);
    if (!self) co_return;
    if (choice == HelpChoice::Tutorial) showTutorial();
    if (choice == HelpChoice::Feedback) co_await _showFeedbackDialog();
}

QCoro::Task<> DashboardScreen::_showFeedbackDialog() {
    QPointer<DashboardScreen> self(this);
    const bool sent = co_await showFeedbackDialog(this, _provider.accentColor());
    if (self && sent)
        _snackbar->showMessage(QStringLiteral("Feedback envoyé ! Merci."), HomeSnackbar::Kind::Success,
                               QColor(palette::kSuccess));
}

// --- Keys ---

bool DashboardScreen::_handleKeyboardShortcut(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
    // Shortcuts work over the library alone; on the settings and boost screens or during the intro
    // the same keys would start programs the user cannot see.
    if (_showSettings || _provider.isBoostMode() || _startup->showsIntro()) return false;
    const int key = event->key();
    // A modifier pressed alone is just the start of a combination, and Escape and Tab are left to
    // dialogs and focus movement.
    if (isShortcutModifierKey(key) || key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return false;
    const QString text = shortcutTextFor(event->modifiers(), key);
    if (text.isEmpty()) return false;
    const std::optional<AppItem> app = _provider.findAppByShortcut(text);
    if (!app) return false;
    // Not awaited: two presses in a row start two launches; the handler shows no message.
    fireAndForget([](VantrelProvider& provider,
                     AppItem entry) -> QCoro::Task<> { co_await provider.launchApp(entry); }(_provider, *app),
                  "[Dashboard]");
    // The launch started above may still be running. Its lambda captures nothing and takes the
    // provider and the entry as parameters: captures would die with the temporary lambda at the
    // end of the statement, while parameters live in the coroutine frame. The provider is passed
    // by reference and must outlive the launch.
    return true;
}

// Qt passes a key here from a focused child when that child ignores it, so text typed into a field
// that accepts it does not trigger shortcuts.
void DashboardScreen::keyPressEvent(QKeyEvent* event) {
    if (_handleKeyboardShortcut(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace vantrel
