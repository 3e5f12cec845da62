#pragma once

#include "app/models/app_item.h"
#include "app/screens/dashboard/import_dialogs.h"
#include "app/screens/dashboard/startup_sequence.h"
#include "app/widgets/add_edit_app_dialog.h"
#include "app/widgets/coachmark_overlay.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel {

class VantrelProvider;
class HomeSnackbar;

namespace dashboard {
class AppsPanel;
class Sidebar;
class TopBar;
}  // namespace dashboard

// The home screen: sidebar, top bar and the library panel with its grid grouped by category; it hosts
// the settings and boost screens in place of its library body and the tutorial overlay above everything.
// All data lives in the state object; the screen keeps the view state and its operations, its parts show
// that state and report what the user asks for by their signals, and the start-up sequence runs once
// after the first frame. The screen rebuilds when the state object notifies.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    // What the screen needs from the rest of the application. Each hook has a working default.
    struct Hooks {
        AppFilePicker pickFile;         // default: SafeFilePicker-like chooser over QFileDialog
        AppFolderPicker pickDirectory;  // default: SafeFilePicker::getDirectoryPath
        // Page builders for the two other full screens.
        std::function<QWidget*(QWidget* parent, std::function<void()> onBack)> makeSettingsScreen;
        std::function<QWidget*(QWidget* parent, int initialTab, std::optional<QString> startupMessage,
                               std::function<void()> clearStartupMessage)>
            makeBoostScreen;
        std::function<void(QWidget* parent)> showAccountDialog;
        // The sign-in asked by "Mode Boost" while signed out: ends when its dialog closes, which it does
        // by itself once signed in. Without it, showAccountDialog is shown and the boost waits for
        // another click.
        std::function<QCoro::Task<>(QWidget* parent)> signInForBoost;
        std::function<void(const QString& page, int tab)> reportPageToWatchdog;
        // The tab of the watchdog's last state, when it knows one.
        std::function<std::optional<int>()> lastKnownTab;
        // Ends the application as the tray's "Quitter" does; offered when a mandatory update failed.
        std::function<void()> quitApplication;
        // Warms the boost screen's readings while the splash shows. Default: the system probes.
        std::function<QCoro::Task<>()> preloadBoostModeData;
        bool startSequenceOnShow = true;  // tests drive the start-up steps themselves
        bool introAtStart = true;         // the splash covers the screen from its first frame
        // The start-up sequence's pace; tests shorten it.
        dashboard::StartupSequence::Timings timings;
    };

    // `recovery`: what to tell, and where to take the user back to, after a restart; empty on a
    // normal start.
    DashboardScreen(VantrelProvider& provider, RecoveryNotice recovery = {}, QWidget* parent = nullptr);
    DashboardScreen(VantrelProvider& provider, Hooks hooks, RecoveryNotice recovery = {},
                    QWidget* parent = nullptr);
    ~DashboardScreen() override;

    // Grid metrics for an icon scale and a section width.
    struct GridMetrics {
        double spacing, sectionGap, inset;
        int columns;
        double tileWidth;
    };
    static GridMetrics gridMetrics(double iconScale, double sectionWidth);

    // What the grid shows: one entry per section, the category (empty for the uncategorised section) and
    // the ids of its tiles in order.
    struct SectionView {
        std::optional<QString> category;
        QStringList ids;
    };
    QList<SectionView> sectionsShown() const;
    bool showsEmptyState() const;

    bool selectionMode() const { return _selectionMode; }
    QSet<QString> selectedIds() const { return _selectedIds; }
    bool showsSettings() const { return _showSettings; }
    bool showsTutorial() const { return _tutorial != nullptr; }
    std::optional<int> boostInitialTab() const { return _boostInitialTab; }
    CoachmarkOverlay* tutorialOverlay() const { return _tutorial; }
    // The start-up steps, the splash and the driver-recovery cover.
    dashboard::StartupSequence& startup() const { return *_startup; }

    void showTutorial();  // "Revoir le tutoriel": from its first step, whatever the seen flag
    QCoro::Task<> _showHelpMenu();
    QCoro::Task<> _showFeedbackDialog();

    // Operations of the screen, named as the product's design names them.
    QCoro::Task<> _addFromPicker();
    // Whether an entry of the library already starts that file.
    bool _inLibrary(const QString& path) const;
    QCoro::Task<> _addAppsFromPaths(QStringList paths);
    QCoro::Task<std::optional<QStringList>> _showImportCollectorDialog();
    QCoro::Task<std::optional<QString>> _showBulkImportCategoryDialog(QStringList categories, int count);
    QCoro::Task<> _confirmDelete(AppItem app);
    QCoro::Task<> _confirmBulkDelete();
    QCoro::Task<> _showEditAppDialog(AppItem app);
    QCoro::Task<> _onLaunch(AppItem app);
    void _onLongPress(const QString& id);
    void _onToggleSelect(const QString& id);
    void _selectAllVisible();
    void _cancelSelection();
    void _checkForErrors();
    void _tellSessionExpired();
    void _showSuccessSnackbar(const QString& text);
    void _openBoostMode();
    // The sign-in first, then the boost screen when it succeeded.
    QCoro::Task<> _signInThenOpenBoost();
    bool _handleKeyboardShortcut(QKeyEvent* event);
    void _clearBoostStartupMessage();
    void _onSectionReorder(int oldIndex, int newIndex);
    void _onTileDrop(const QString& draggedId, std::optional<QString> beforeId,
                     std::optional<QString> category);
    QList<CoachmarkStep> _buildCoachmarkSteps() const;

    // Tutorial anchors ("tut-addapp", "tut-boost", "tut-search", "tut-settings", "tut-grid").
    QWidget* anchor(const QString& label) const;

    VantrelProvider& provider() const { return _provider; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Files dragged in from another program are not imported this way: the drop says how instead.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _rebuild();
    void _rebuildBody();
    void _buildLibraryView();
    void _refreshLibraryView();
    void _syncTutorial();
    void _stackOverlays();
    void _onTutorialDone();
    // An empty message: the boost screen reopens without a report of its own.
    void _openRecoveredBoostScreen(int tab, const QString& message);
    // The entry as the state object has it now: a tile outlives changes the grid does not show (a
    // launch count), and its actions must not write an older copy back.
    AppItem _latest(const AppItem& shown) const;
    QCoro::Task<> _moveAndReport(QString draggedId, std::optional<QString> beforeId,
                                 std::optional<QString> category);
    QStringList _visibleSelectedIds() const;

    VantrelProvider& _provider;
    Hooks _hooks;

    // View state.
    bool _selectionMode = false;
    bool _sessionExpiredTold = false;
    QString _sessionExpiredText;  // what the message said, to take it back at the sign-in
    QSet<QString> _selectedIds;
    bool _showSettings = false;
    std::optional<int> _boostInitialTab;
    std::optional<QString> _boostStartupMessage;
    bool _showTutorial = false;

    // Views.
    QWidget* _body = nullptr;  // library view, settings screen or boost screen
    QString _bodyKey;
    // The boost screen was shown last time the body was built: leaving it tells the watchdog.
    bool _boostShown = false;
    QPointer<dashboard::Sidebar> _sidebar;
    QPointer<dashboard::TopBar> _topBar;
    QPointer<dashboard::AppsPanel> _appsPanel;
    QPointer<CoachmarkOverlay> _tutorial;
    HomeSnackbar* _snackbar = nullptr;
    dashboard::StartupSequence* _startup = nullptr;
};

}  // namespace vantrel
