#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/driver_records.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/screens/boost/tabs/drivers/driver_tab_services.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QVariantAnimation;

namespace vantrel::boosttabs {

class DriverInstallSession;

// Tab 12, "Drivers": a full driver analysis behind the orb, the updates found as cards, and their
// installation one at a time or all together, each after a restore-point question and with a restart
// question when a driver needs one. A graphics driver's install hides the window while the display
// resets, and leaves the tab and a success text in the settings so that an interface restarted by the
// reset can still announce it.
//
// The fields live as long as the boost screen (views come and go with tab switches). Rows are held by
// shared pointer: an install changes its row in place while a new analysis may replace the list, and a
// run that outlives the screen still holds its row.
//
// Operations keep their design names; the public ones with a leading underscore are public so the view
// and the tests reach them.
class DriversModule final : public BoostTabModule {
    Q_OBJECT
public:
    using Row = std::shared_ptr<DriverUpdateInfo>;

    // `window` none: the boost screen's own window, looked up when an install needs it.
    explicit DriversModule(const BoostModuleContext& context,
                           DriverTabServices services = DriverTabServices::live(),
                           DriverTabTimings timings = {},
                           std::shared_ptr<DriverInstallWindow> window = nullptr);
    ~DriversModule() override;

    QList<int> tabIds() const override { return {kDriversTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    // --- Hooks of the shell ---
    // The list, when the tab shows without it.
    QCoro::Task<> ensureLoaded(int tabId) override;
    QCoro::Task<> warmUp(int tabId) override;
    // The orb stops with the screen.
    void screenClosing(int tabId) override;

    // Reads the installed drivers; raises what the engine raises (the shell swallows it).
    QCoro::Task<> _loadDrivers();
    // The graphics-driver report (the screen asks through DriverInstallReport); ends when closed, at
    // once when the screen is gone.
    QCoro::Task<> _showGpuInstallSuccessDialog(QString message);

    // --- Analysis ---
    // Ignored while one runs. Never raises: a failure is the "Échec de l'analyse" state.
    QCoro::Task<> _checkDriverUpdates();
    void _cancelDriverAnalysis();

    // --- Installation ---
    // Ignored while another install runs.
    QCoro::Task<> _installDriverUpdate(Row update);
    QCoro::Task<> _installAllDriverUpdates();
    // The "Point de restauration" button; allowed at any time, installs included.
    QCoro::Task<> _createRestorePointNow();
    // true: create a point; false: go on without; none: dismissed.
    QCoro::Task<std::optional<bool>> _askRestorePoint(int count, bool batch, QString name);
    QCoro::Task<> _promptRestartIfNeeded();
    // Installs one row with its staged progress and, for a graphics driver, the hand-off around the
    // display reset. Never raises: an installer that raises is a failed result.
    QCoro::Task<DriverInstallResult> _runDriverInstall(Row update, bool showSuccessSnack, int batchCount = 1);

    // --- State the view reads ---
    const QList<DriverInfo>& installedDrivers() const { return _installedDrivers; }
    const QList<Row>& driverUpdates() const { return _driverUpdates; }
    bool driverAnalysisRunning() const { return _driverAnalysisRunning; }
    double driverAnalysisProgress() const { return _driverAnalysisProgress; }
    bool driverAnalysisDone() const { return _driverAnalysisDone; }
    QString driverAnalysisStatus() const { return _driverAnalysisStatus; }
    // The last analysis ended in an error (the status says why).
    bool driverAnalysisFailed() const { return _driverAnalysisFailed; }
    // The sources the last analysis could not read (French, one per source), its rows being the others'.
    const QStringList& driverAnalysisUnread() const { return _driverAnalysisUnread; }
    int driverAnalysisGeneration() const { return _driverAnalysisGeneration; }
    bool showDriverAnalysisView() const { return _showDriverAnalysisView; }
    bool installingAllDrivers() const { return _installingAllDrivers; }
    int installAllDone() const { return _installAllDone; }
    int installAllTotal() const { return _installAllTotal; }
    // An install is under way (here or from an earlier screen): the install buttons are inert.
    bool installRunning() const;
    // The orb's animation: one per screen, so a view built again finds the analysis where it is.
    QVariantAnimation* orbController() const;

private:
    QCoro::Task<> _loadDriversLogged();
    QCoro::Task<> _gpuFollowUp(Row update, DriverInstallResult result, QString successText, int gpuInstall);
    void _setFinalRowState(const Row& update, bool ok);
    void _snack(const QString& message);
    DriverInstallSession& installSession() const;
    std::shared_ptr<DriverInstallWindow> installWindow();
    void startOrb();
    void stopOrb();

    DriverTabServices _services;
    DriverTabTimings _timings;
    std::shared_ptr<DriverInstallWindow> _window;
    QVariantAnimation* _orbController = nullptr;  // a child of the module

    QList<DriverInfo> _installedDrivers;
    QList<Row> _driverUpdates;
    bool _driverAnalysisRunning = false;
    double _driverAnalysisProgress = 0.0;
    bool _driverAnalysisDone = false;
    bool _driverAnalysisFailed = false;
    QStringList _driverAnalysisUnread;
    QString _driverAnalysisStatus = QStringLiteral("Prêt à vérifier");
    int _driverAnalysisGeneration = 0;
    bool _showDriverAnalysisView = true;
    bool _installingAllDrivers = false;
    int _installAllDone = 0;
    int _installAllTotal = 0;
};

std::unique_ptr<BoostTabModule> makeDriversModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
