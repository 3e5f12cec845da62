#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/common/read_failure.h"
#include "app/models/installed_app_info.h"
#include "app/models/residual_scan_result.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/screens/boost/tabs/uninstall/installed_app_list.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vantrel::boosttabs {

// The four kinds of leftover, as the residual panel lists them.
enum class ResidualKind { File, Folder, RegistryKey, Service };

// The list of that kind in a scan.
QStringList& residualItems(ResidualScanResult& scan, ResidualKind kind);
const QStringList& residualItems(const ResidualScanResult& scan, ResidualKind kind);

// What became of one program of the queue.
enum class UninstallOutcome {
    Removed,         // Windows confirmed it gone
    StillInstalled,  // not confirmed by the uninstaller, and the check found it still there
    Unverified,      // not confirmed by the uninstaller, and the check could not be made
};

// What the uninstall confirmation shows: the programs in the queue's order, and which of them the
// filters hide from the list at that moment.
struct UninstallConfirmation {
    QList<InstalledAppInfo> apps;
    QSet<QString> hiddenIds;
};

// The work tab 16 asks for; tests answer in its place.
struct UninstallServices {
    std::function<QCoro::Task<QList<InstalledAppInfo>>()> getInstalledApps;
    std::function<QCoro::Task<QHash<QString, QString>>(QList<InstalledAppInfo>)> extractIcons;
    std::function<QCoro::Task<bool>(InstalledAppInfo)> launchUninstall;
    std::function<QCoro::Task<bool>(InstalledAppInfo)> isAppActuallyGone;
    std::function<QCoro::Task<ResidualScanResult>(InstalledAppInfo, QList<InstalledAppInfo>)>
        scanResidualFiles;
    std::function<QCoro::Task<ResidualCleanResult>(ResidualScanResult)> cleanResidualFiles;
    // The confirmation dialog over `parent`; true only for "Continuer".
    std::function<QCoro::Task<bool>(QWidget* parent, UninstallConfirmation confirmation)> confirm;
    // Asked over `parent` before the install folder a removed program's uninstaller left is deleted; true
    // only for "Supprimer".
    std::function<QCoro::Task<bool>(QWidget* parent, InstalledAppInfo app, QString folder)>
        confirmFolderRemoval;
    // The pause between two programs of the queue.
    int pauseBetweenMs = 300;

    static UninstallServices live();
};

// Tab 16, "Désinstallation": the installed programs with their search, drive filter, sort and
// selection, and the uninstall queue with its leftover removal. All of it lives here, with the screen:
// the queue goes on while the user visits other tabs, and the view shows it as it is now when the user
// comes back. When the screen closes the queue stops before its next program.
class UninstallModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit UninstallModule(const BoostModuleContext& context,
                             UninstallServices services = UninstallServices::live());
    ~UninstallModule() override;

    QList<int> tabIds() const override { return {kUninstallTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;
    // The list, when the tab shows without it.
    QCoro::Task<> ensureLoaded(int tabId) override;
    bool installedAppsEmpty() const { return _installedApps.isEmpty(); }
    QCoro::Task<> _loadInstalledApps();

    // --- The list, as the view reads it ---
    const QList<InstalledAppInfo>& installedApps() const { return _installedApps; }
    bool installedAppsLoading() const { return _installedAppsLoading; }
    // A reading of the list has ended (read or refused) since the screen opened: before, an empty list
    // is no reading.
    bool installedAppsRead() const { return _installedAppsRead; }
    // Why the last inventory could not be read, in the user's words; none when it was. The list is then
    // empty: what is installed is unknown, which the tab says instead of "no program".
    std::optional<QString> installedAppsError() const {
        return _installedAppsFailure ? std::optional(_installedAppsFailure->why) : std::nullopt;
    }
    const std::optional<ReadFailure>& installedAppsFailure() const { return _installedAppsFailure; }
    const QSet<QString>& selectedIds() const { return _selectedInstalledAppIds; }
    const InstalledAppFilter& filter() const { return _filter; }
    const QHash<QString, QString>& icons() const { return _installedAppIcons; }
    bool iconsLoading() const { return _installedAppIconsLoading; }
    // Computed once per change of the inventory, search, drive or sort; every reader shares it.
    const QList<InstalledAppInfo>& _visibleInstalledApps() const;
    QStringList _installedAppDrives() const { return _index.drives(); }
    // The program's icon at 28 x 28 with rounded corners: its PNG, decoded once per file, else the
    // fallback icon.
    QPixmap appIcon(const InstalledAppInfo& app, qreal devicePixelRatio) const;
    static QPixmap _letterIcon(qreal devicePixelRatio);

    // --- List actions ---
    void setSearch(const QString& text);
    void setDriveFilter(const QString& drive);
    void setSortField(InstalledAppSortField field);
    void toggleSortDirection();
    void toggleSelected(const QString& id);
    void toggleSelectAllVisible();
    QCoro::Task<> _extractInstalledAppIcons(QList<InstalledAppInfo> apps);
    // The floating button: every selected program of the inventory, hidden ones included, in the
    // inventory's order.
    QCoro::Task<> launchSelectedUninstall();

    // --- The queue ---
    QCoro::Task<> _confirmAndLaunchUninstall(QList<InstalledAppInfo> apps);
    bool uninstallRunning() const { return _uninstallRunning; }
    bool uninstallFinished() const { return _uninstallFinished; }
    const QList<InstalledAppInfo>& uninstallQueue() const { return _uninstallQueue; }
    int uninstallCurrentIndex() const { return _uninstallCurrentIndex; }
    const QList<std::optional<UninstallOutcome>>& uninstallResults() const { return _uninstallResults; }
    bool uninstallCancelRequested() const { return _uninstallCancelRequested; }
    bool residualAutoCleaning() const { return _residualAutoCleaning; }
    const std::optional<ResidualScanResult>& residualScan() const { return _residualScan; }
    // The removed programs whose leftovers could not be looked for, each as "Name : reason": their
    // uninstall is not known to be clean.
    const QStringList& residualUnscanned() const { return _residualUnscanned; }
    bool residualCleaning() const { return _residualCleaning; }
    int residualCleanedCount() const { return _residualCleanedCount; }
    // The leftovers of the automatic removal Windows did not let go, each as "<item> : <why>". They stay
    // in the panel, ticked, for "Nettoyer".
    const QStringList& residualRefusals() const { return _residualRefusals; }
    // The items of the residual panel that "Nettoyer" removes. At first only the services, whose program
    // file lies in the removed program's folder; what was found by its name alone is the user's to tick.
    const ResidualScanResult& residualChosen() const { return _residualChosen; }
    // The leftovers Windows only marked for deletion (a service that still runs): they stay in the
    // panel, unticked and marked, until the next start of Windows removes them.
    const ResidualScanResult& residualAtRestart() const { return _residualAtRestart; }
    bool isResidualChosen(ResidualKind kind, const QString& item) const;
    void setResidualChosen(ResidualKind kind, const QString& item, bool chosen);
    // "Annuler" of the running queue: it stops after the current program.
    void requestUninstallCancel();
    // "Fermer" of the finished queue: back to the list.
    void closeUninstallView();
    // "Nettoyer" of the residual panel: removes the ticked items only.
    QCoro::Task<> _cleanResidualPanel();

signals:
    // The inventory, the search, the drive filter or the sort changed: the visible list is new.
    void listChanged();
    void selectionChanged();
    void iconsChanged();
    // The loading flag, the queue or the leftover phase changed.
    void queueChanged();
    // A leftover was ticked or unticked: the panel stays as it is, only what "Nettoyer" removes changed.
    void residualChoiceChanged();

private:
    QCoro::Task<> runQueue(QList<InstalledAppInfo> queue, QList<InstalledAppInfo> listed);
    QCoro::Task<> removeLeftovers(QList<InstalledAppInfo> removed, QList<InstalledAppInfo> listed);
    QWidget* dialogParent() const;

    UninstallServices _services;

    QList<InstalledAppInfo> _installedApps;
    InstalledAppIndex _index;
    bool _installedAppsLoading = false;
    bool _installedAppsRead = false;
    std::optional<ReadFailure> _installedAppsFailure;
    QSet<QString> _selectedInstalledAppIds;
    InstalledAppFilter _filter;
    mutable std::optional<QList<InstalledAppInfo>> _visible;
    QHash<QString, QString> _installedAppIcons;
    bool _installedAppIconsLoading = false;
    mutable QHash<QString, QPixmap> _decodedIcons;  // by PNG path and pixel ratio

    bool _uninstallRunning = false;
    bool _uninstallFinished = false;
    QList<InstalledAppInfo> _uninstallQueue;
    int _uninstallCurrentIndex = -1;
    QList<std::optional<UninstallOutcome>> _uninstallResults;
    bool _uninstallCancelRequested = false;
    bool _residualAutoCleaning = false;
    std::optional<ResidualScanResult> _residualScan;
    QStringList _residualUnscanned;
    bool _residualCleaning = false;
    int _residualCleanedCount = 0;
    QStringList _residualRefusals;
    ResidualScanResult _residualChosen;
    ResidualScanResult _residualAtRestart;
};

std::unique_ptr<BoostTabModule> makeUninstallModule(const BoostModuleContext& context);

// "3 éléments supprimés." after "Nettoyer".
QString residualRemovedText(int count);
// The leftover removals Windows refused, each "<item> : <why>", and that they stay offered.
QString residualRefusedText(const QStringList& reasons);
// The leftovers Windows removes at its next start, each "<item> : <why>", and that a restart finishes.
QString residualAtRestartText(const QStringList& notes);

}  // namespace vantrel::boosttabs
