#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/calib_record.h"
#include "app/models/controller.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/screens/boost/shared/controller_link.h"
#include "app/screens/boost/tabs/controller/controller_picture.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel::boosttabs {

// What the controller tab asks of the system, live by default; tests and the benchmark pass their own.
struct ControllerServices {
    // The scan itself: blocks in the HID stack, so the module always runs it on a worker thread.
    std::function<QList<ControllerInfo>()> scanDevices;
    // The calibration history file: read (blocking, run on a worker thread) and replaced whole.
    std::function<QList<CalibRecord>()> loadHistory;
    std::function<QCoro::Task<>(QList<CalibRecord>)> saveHistory;
    // The automatic scan's period while tab 21 is shown and nothing is linked.
    std::chrono::milliseconds autoScanInterval{3000};
    // The clock of the live input's 8 ms spacing; empty: the monotonic clock.
    std::function<qint64()> nowMs;

    static ControllerServices live();
};

// The software calibration keys, in the order they are written; each holds a decimal text.
inline constexpr const char* kManetteStickRangeLKey = "manette_stick_range_l";
inline constexpr const char* kManetteStickRangeRKey = "manette_stick_range_r";
inline constexpr const char* kManettePollingRateKey = "manette_polling_rate";
inline constexpr const char* kManetteCalibCenterRXKey = "manette_calib_center_rx";
inline constexpr const char* kManetteCalibCenterRYKey = "manette_calib_center_ry";
inline constexpr const char* kManetteCalibCenterLXKey = "manette_calib_center_lx";
inline constexpr const char* kManetteCalibCenterLYKey = "manette_calib_center_ly";

// The shortest decimal text that reads back to the same double, always with a point or an exponent
// ("1.0", "-0.046875", "1e-07" below 0.000001).
QString manetteSettingText(double value);
// A stored centre offset (-1..1) or stick reach (0.5..1.0); nullopt for a text that does not parse or a
// value outside its range, so the caller keeps the start value.
std::optional<double> parseManetteOffset(const QString& text);
std::optional<double> parseManetteReach(const QString& text);
// A stored report rate: a positive whole number.
std::optional<int> parseManettePollingRate(const QString& text);

// The raw centre byte of a centre offset: o x 128 + 128 to the nearest integer (halves away from zero),
// within 0..255.
int centreByte(double offset);

// Tab 21, "Manette": finding, linking and watching a wired PlayStation controller, its software and
// firmware stick calibration, and the firmware calibration history. The link itself (service, live
// worker, the state and rate notifiers) is the screen's ControllerLink, so the polling-rate tab pauses
// it without this folder; everything else lives here, with the screen, so a linked controller and its
// worker go on while the user visits other tabs.
//
// The fields keep their design names and are public: the views, the calibration sub-tab and the
// wizards read and write them, then call changed() (or wizardStepChanged() for the two wizard steps).
class ControllerModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit ControllerModule(const BoostModuleContext& context,
                              ControllerServices services = ControllerServices::live());
    ~ControllerModule() override;

    QList<int> tabIds() const override { return {kControllerTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    // --- Hooks ---
    // The automatic scan runs while tab 21 is shown; a linked controller and its worker stay.
    void firstFrameOn(int tabId) override;
    void tabShown(int tabId) override;
    void tabHidden(int tabId) override;
    // The screen closes: worker, link, timers, notifiers, in that order.
    void stopWork(int tabId) override;
    // The calibration wizards lie over the whole screen while one of them runs.
    bool overlayShown() const override { return calibrationWizardActive(); }
    QWidget* buildOverlay(QWidget* parent) override;

    // --- The link ---
    ControllerLink& link() const { return shared<ControllerLink>(); }
    bool linked() const { return link().linked(); }

    // --- Flows, public under their design names ---
    // One scan at a time: none found says so, one is linked at once, two or more wait for the user.
    QCoro::Task<> _scanController();
    // Links this controller after its open test, unlinking the one linked before.
    QCoro::Task<> _connectTo(ControllerInfo info);
    void _disconnectController();
    void _startAutoControllerScan();
    void _stopAutoControllerScan();
    void _startControllerPolling() { link()._startControllerPolling(); }
    void _stopControllerPolling() { link()._stopControllerPolling(); }
    // Removes one history row and writes the rest to the file (not awaited).
    void _deleteCalibRecord(int index);
    // Reads the history file again into _calibRecords (after a firmware calibration).
    QCoro::Task<> reloadCalibRecords();
    // The closing steps, each also a step of stopWork.
    void disconnectController();
    void cancelControllerTimers();
    void releaseControllerNotifiers();

    // --- For the views, the calibration sub-tab and the wizards ---
    void selectSubTab(int index);
    // The screen's snackbar.
    void snack(const QString& text) const { host().showMessage(text); }
    bool calibrationWizardActive() const { return _cwStep > 0 || _rwStep > 0; }
    // _cwStep or _rwStep changed: the screen lays its overlay anew and the views rebuild.
    void wizardStepChanged();
    // Writes the seven "manette_*" keys in their order, as text.
    QCoro::Task<> _saveManetteReglages();
    int currentTab() const { return host().currentTab(); }
    const ControllerServices& services() const { return _services; }
    // The controller pictures, read once for the engine's whole session.
    ControllerSvgCache& sessionSvgCache() const { return session().get<ControllerSvgCache>(); }

    // --- Tab state (fields of the screen state, with their start values) ---
    int _manetteSubTab = 0;  // 0 "Connexion", 1 "Contrôles", 2 "Réglages", 3 "Historique"
    bool _controllerScanning = false;
    QList<ControllerInfo> _detectedControllers;
    QPointer<QTimer> _controllerAutoScanTimer;
    // The firmware calibration history, newest first; read from the file when the screen opens.
    QList<CalibRecord> _calibRecords;

    // Software calibration: centre offsets (-1..1) and stick reaches (0.5..1.0), restored from the
    // settings when the screen opens.
    double _calibCenterLX = 0.0;
    double _calibCenterLY = 0.0;
    double _calibCenterRX = 0.0;
    double _calibCenterRY = 0.0;
    double _stickRangeL = 1.0;
    double _stickRangeR = 1.0;
    int _pollingRate = 60;

    // Quick centre calibration.
    bool _centerRestBusy = false;
    double _centerRestProgress = 0.0;
    QPointer<QTimer> _centerRestTimer;

    // Guided centre wizard.
    int _cwStep = 0;
    bool _cwCountingDown = false;
    bool _cwCapturing = false;
    int _cwCountdown = 0;
    int _cwSampleCount = 0;
    double _cwSumRX = 0.0;
    double _cwSumRY = 0.0;
    double _cwSumLX = 0.0;
    double _cwSumLY = 0.0;
    QList<double> _cwRX = QList<double>(6, 0.0);
    QList<double> _cwRY = QList<double>(6, 0.0);
    QList<double> _cwLX = QList<double>(6, 0.0);
    QList<double> _cwLY = QList<double>(6, 0.0);
    QList<bool> _cwCaptured = QList<bool>(6, false);
    QPointer<QTimer> _cwTimer;

    // Stick range wizard.
    int _rwStep = 0;
    double _rwMaxR = 0.0;
    double _rwMaxL = 0.0;
    QList<bool> _rwSectorsR = QList<bool>(8, false);
    QList<bool> _rwSectorsL = QList<bool>(8, false);

private:
    void _readManetteReglages();
    QCoro::Task<> _loadCalibRecordsAtStart();
    void _onLinkLost();

    ControllerServices _services;
};

std::unique_ptr<BoostTabModule> makeControllerModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
