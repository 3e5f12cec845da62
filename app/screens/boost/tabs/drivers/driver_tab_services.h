#pragma once

#include "app/models/driver_records.h"
#include "app/services/boost/drivers.h"
#include "app/services/boost/restore_point.h"
#include "app/services/driver_scanner_service.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

// What the drivers tab uses outside itself: the driver engine and the system operations, its waits, and
// the main window it hides while a graphics driver installs. The real ones by default; tests pass fakes
// and short waits.
namespace vantrel::boosttabs {

// The operations the tab calls. What each raises is what the engine's own declaration says; the tab
// reads a raised isRunningAsAdmin as "not administrator" (it then only warns that a Windows prompt may
// appear, which holds when the rights are unknown too) and a raised createRestorePoint as "not
// created" (PowerShell could not be started).
struct DriverTabServices {
    std::function<QCoro::Task<QList<DriverInfo>>()> getInstalledDrivers;
    std::function<QCoro::Task<BoostService::DriverAnalysis>(DriverScannerService::ProgressCallback)>
        checkAllDriverUpdates;
    std::function<QCoro::Task<DriverInstallResult>(DriverUpdateInfo)> installDriverUpdate;
    std::function<QCoro::Task<bool>()> isRunningAsAdmin;
    std::function<QCoro::Task<BoostService::RestorePointOutcome>(QString)> createRestorePoint;
    std::function<QCoro::Task<bool>()> restartComputerNow;

    static DriverTabServices live();
};

// Every wait of the tab, in one place.
struct DriverTabTimings {
    // From the tap to the scan, so the orb is seen starting; and from the full ring to the results.
    std::chrono::milliseconds analysisStart{180};
    std::chrono::milliseconds resultsShown{320};
    // Progress texts of a row while its installer runs (it reports nothing itself).
    std::chrono::milliseconds stageDownloading{1000};
    std::chrono::milliseconds stageInstalling{2500};
    std::chrono::milliseconds stageStillWorking{4000};
    // Graphics driver: the snack is read before the window goes; the display settles before it comes
    // back; the one-pixel widening forces a fresh surface; the report waits for the driver to settle.
    std::chrono::milliseconds beforeHide{1200};
    std::chrono::milliseconds beforeRestore{2000};
    std::chrono::milliseconds resizeNudge{150};
    std::chrono::milliseconds followUp{6000};
};

// The main window, as a graphics-driver install hides and restores it. Each call may raise; the
// install run ignores what they raise.
class DriverInstallWindow {
public:
    virtual ~DriverInstallWindow() = default;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual QSize size() const = 0;
    virtual void setSize(const QSize& size) = 0;
};

// The top-level window of `anyWidget`, through Qt (the same on every system). The window is followed by
// a guarded pointer: once it is gone, every call raises.
std::shared_ptr<DriverInstallWindow> makeQtDriverInstallWindow(QWidget* anyWidget);

}  // namespace vantrel::boosttabs
