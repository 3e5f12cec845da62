#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/calib_record.h"
#include "app/models/controller.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/screens/boost/shared/controller_link.h"
#include "app/screens/boost/tabs/controller/controller_calib_keys.h"
#include "app/screens/boost/tabs/controller/controller_calibration.h"
#include "app/screens/boost/tabs/controller/controller_picture.h"
#include "app/services/controller_calibration_service.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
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
    std::function<ControllerCalibrationService::CalibHistory()> loadHistory;
    std::function<QCoro::Task<>(QList<CalibRecord>)> saveHistory;
    // The automatic scan's period while tab 21 is shown and nothing is linked.
    std::chrono::milliseconds autoScanInterval{3000};
    // The clock of the live input's 8 ms spacing; empty: the monotonic clock.
    std::function<qint64()> nowMs;
    // The timers and pauses of the stick calibrations, and their pacing.
    CalibClock calibClock = CalibClock::real();
    CalibTimings calibTimings{};

    static ControllerServices live();
};

// Who asked for a scan or a link: the user (a button, a chip) always gets an answer; the automatic
// scan says a situation once, when it changes.
enum class ControllerAsk { user, automatic };

// What the tab says while no controller is linked: on the status card for as long as it holds, and in
// one snackbar when it starts. Two notices are the same situation when kind and subject match.
struct ControllerNotice {
    enum class Kind {
        none,              // linked, or nothing said yet
        noController,      // the scan found none
        several,           // two or more found: the user picks one
        cannotOpen,        // the one found does not open (no access, held by another program)
        userDisconnected,  // the one found was unlinked by the user and stays so
        scanFailed,        // the scan itself failed
    };
    Kind kind = Kind::none;
    // The device path (cannotOpen, userDisconnected) or the error (scanFailed).
    QString subject{};
    // The card's title and line, and the snackbar's text (empty: none).
    QString title{};
    QString line{};
    QString snackText{};

    bool sameSituation(const ControllerNotice& other) const {
        return kind == other.kind && subject == other.subject;
    }
};

// The raw centre byte of a centre offset: o x 128 + 128 to the nearest integer (halves away from zero),
// within 0..255.
int centreByte(double offset);

// Tab 21, "Manette": finding, linking and watching a wired PlayStation controller, its software and
// firmware stick calibration, and the firmware calibration history. The link itself (service, live
// worker, the state and rate notifiers) is the screen's ControllerLink, so the polling-rate tab pauses
// it without this folder; everything else lives here, with the screen, so a linked controller and its
// worker go on while the user visits other tabs.
//
// The fields keep their design names and are public: the views read them and call changed() after a
// change. The stick calibrations (the quick measurement, both wizards and their steps) are
// calibration(); they set the software correction held here, and wizardStepChanged() follows every
// opening, step and closing of a wizard.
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
    // An automatic scan says each situation once and leaves alone a controller the user unlinked.
    QCoro::Task<> _scanController(ControllerAsk ask = ControllerAsk::user);
    // Links this controller after its open test, unlinking the one linked before. Connects are
    // serialised by choice: a later one supersedes one still waiting for its open test, whose answer
    // is then dropped, so the link, its worker and every calibration follow the last choice.
    QCoro::Task<> _connectTo(ControllerInfo info, ControllerAsk ask = ControllerAsk::user);
    // The user's "Déconnecter": unlinks, and the automatic scan links that controller again only once
    // it was unplugged and plugged in again, or when the user links it.
    void _disconnectController();
    void _startAutoControllerScan();
    void _stopAutoControllerScan();
    void _startControllerPolling() { link()._startControllerPolling(); }
    void _stopControllerPolling() { link()._stopControllerPolling(); }
    // Removes one history row and writes the rest to the file (not awaited).
    void _deleteCalibRecord(int index);
    // Reads the history file again into _calibRecords (after a firmware calibration).
    QCoro::Task<> reloadCalibRecords();
    // The records of a read of the history file, and what it could not show.
    void takeCalibHistory(ControllerCalibrationService::CalibHistory history);
    // The closing steps, each also a step of stopWork.
    void disconnectController();
    void cancelControllerTimers();
    void releaseControllerNotifiers();

    // A connect runs that the card shows ("Connexion..."): not the automatic scan's quiet new try of a
    // controller the card already says cannot be opened.
    bool connectingShown() const;

    // --- For the views, the calibration sub-tab and the wizards ---
    void selectSubTab(int index);
    // The screen's snackbar.
    void snack(const QString& text) const { host().showMessage(text); }
    bool calibrationWizardActive() const { return _calibration->wizardActive(); }
    // The stick calibrations: the quick measurement and the two wizards, with their steps.
    ControllerCalibration& calibration() const { return *_calibration; }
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
    // A scan has ended since the screen opened: before, no controller found is no reading.
    bool _controllerScanned = false;
    QList<ControllerInfo> _detectedControllers;
    QPointer<QTimer> _controllerAutoScanTimer;
    // The firmware calibration history, newest first; read from the file when the screen opens.
    QList<CalibRecord> _calibRecords;
    // What the last read of the history file could not show (entries left out, a file unread); empty
    // when it read it all.
    QString _calibHistoryNotice;
    // The last choice while its open test runs: its chip is the current one and the card says so.
    std::optional<ControllerInfo> _connectingTo;
    ControllerAsk _connectingAsk = ControllerAsk::user;
    // What the card says while nothing is linked, and what the last snackbar said about it.
    ControllerNotice _notice;
    // Paths the user unlinked: the automatic scan leaves them alone until a scan no longer finds them
    // (unplugged) or the user links a controller.
    QSet<QString> _userDisconnected;

    // Software calibration: centre offsets (-1..1) and stick reaches (0.5..1.0), restored from the
    // settings when the screen opens.
    double _calibCenterLX = 0.0;
    double _calibCenterLY = 0.0;
    double _calibCenterRX = 0.0;
    double _calibCenterRY = 0.0;
    double _stickRangeL = 1.0;
    double _stickRangeR = 1.0;
    int _pollingRate = 60;

private:
    void _readManetteReglages();
    // The correction as the calibrations see it, read from and written to the fields above.
    ManetteReglages _reglages() const;
    void _setReglages(const ManetteReglages& reglages);
    CalibHost _calibrationHost();
    QCoro::Task<> _loadCalibRecordsAtStart();
    void _onLinkLost();
    // Stops the worker and forgets the link; starts no scan.
    void _unlink();
    // Shows the notice on the card; the snackbar comes when the user asked or the situation is new.
    void _tell(ControllerNotice notice, ControllerAsk ask);
    // The 3 s timer alone, without a scan now.
    void _startAutoScanTimer();

    // Each connect takes a number; an answer whose number is no longer the last is dropped.
    int _connectTicket = 0;

    ControllerServices _services;
    ControllerCalibration* _calibration = nullptr;  // a child of the module
};

std::unique_ptr<BoostTabModule> makeControllerModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
