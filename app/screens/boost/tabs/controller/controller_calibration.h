#pragma once

#include "app/models/calib_record.h"
#include "app/models/controller.h"
#include "app/screens/boost/tabs/controller/controller_calib_clock.h"
#include "app/screens/boost/tabs/controller/controller_calib_keys.h"
#include "app/screens/boost/tabs/controller/controller_calib_math.h"
#include "app/services/controller_calibration_service.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace vantrel::boosttabs {

// What the calibrations ask of the controller link and of the screen around them.
struct CalibHost {
    // The linked controller (none: not connected) and its latest published state.
    std::function<std::optional<ControllerInfo>()> controllerInfo;
    std::function<std::optional<ControllerState>()> latestState;
    // The live input worker, stopped around a firmware sequence so no input report is read meanwhile.
    std::function<void()> stopPolling;
    std::function<void()> startPolling;
    // The screen's short message.
    std::function<void(const QString&)> snack;
    // One settings write of a text value (not awaited).
    std::function<void(const QString& key, const QString& value)> writeSetting;
    // The calibration history as read again after a firmware calibration, newest first.
    std::function<void(ControllerCalibrationService::CalibHistory)> historyLoaded;
    // The software correction, kept by the owner (the live test draws with it): read, and replaced
    // by a calibration or a reset.
    std::function<ManetteReglages()> reglages;
    std::function<void(const ManetteReglages&)> setReglages;
};

// The stick calibrations of the controller tab, for as long as the boost screen lives: the software
// correction (centre offsets and reaches) and the three ways to set it: the quick measurement at rest,
// the guided centre wizard (six captures) and the range wizard (a full turn of each stick). The
// correction itself is the owner's (CalibHost::reglages); the steps of the three are kept here. The
// wizards also drive the controller's own firmware calibration through the by-type entries of
// ControllerCalibrationService, which pick the sequence for the model. A model it does not know gets
// nothing sent, its live input is not paused, no history row is written (the controller refused
// nothing) and the user is told the model is not supported; the software correction stays saved.
//
// Every state change is one changed(); wizardChanged() comes when a wizard opens, moves to another
// step or closes (the screen lays or removes the overlay). Everything runs on the UI thread. Work
// still pending when the object is destroyed ends without touching it (no message, no poller
// restart). Names with a leading underscore are the design's operations, public for the module, the
// views and the tests.
class ControllerCalibration final : public QObject {
    Q_OBJECT
public:
    explicit ControllerCalibration(CalibHost host, CalibClock clock = CalibClock::real(),
                                   CalibTimings timings = {}, QObject* parent = nullptr);
    ~ControllerCalibration() override;

    // --- The correction and the settings sub-tab
    ManetteReglages reglages() const { return _host.reglages(); }
    bool connected() const;
    // One centre offset larger than 0.001 / one reach below 0.99.
    bool centerCalibrated() const;
    bool rangeCalibrated() const;

    bool centerRestBusy() const { return _centerRestBusy; }
    double centerRestProgress() const { return _centerRestProgress; }
    // The quick card's action.
    void _quickCenterCalib();
    // The quick measurement: 350 ms to let go, then 42 samples 16 ms apart; the averages become the
    // offsets and are saved. Ends at once without a controller or while one runs. Never raises.
    QCoro::Task<> _runCenterRestCalibration();
    // Resets of the centre offsets (both centre cards) and of the reaches; no controller needed.
    void _cwReset();
    void _rwReset();
    // Writes the seven keys in order.
    QCoro::Task<> _saveManetteReglages();

    // --- Guided centre wizard: step 0 closed, 1 to 6 captures, 7 done
    static constexpr int kCwSteps = 6;
    static constexpr int kCwSamples = 36;
    static constexpr int kCwCountdownStart = 4;
    int cwStep() const { return _cwStep; }
    bool cwCountingDown() const { return _cwCountingDown; }
    bool cwCapturing() const { return _cwCapturing; }
    int cwCountdown() const { return _cwCountdown; }
    int cwSampleCount() const { return _cwSampleCount; }
    bool cwCaptured(int index) const { return _cwCaptured.at(std::size_t(index)); }
    // Averages of each capture, index = step - 1.
    const std::array<double, 6>& cwRX() const { return _cwRX; }
    const std::array<double, 6>& cwRY() const { return _cwRY; }
    const std::array<double, 6>& cwLX() const { return _cwLX; }
    const std::array<double, 6>& cwLY() const { return _cwLY; }

    void _cwStart();
    // The step's "Préparer la capture": a 4-3-2-1 countdown, then the capture; ignored while one runs.
    void _cwBeginCapture();
    void _cwStartCaptureSampling();
    void _cwFinishCapture();
    void _cwFinalize();
    // Stops the poller, lets the device settle, runs the firmware centre calibration, adds its record,
    // reads the history again and restarts the poller. Never raises.
    QCoro::Task<> _cwDoFirmware();
    // Closes from a capture step: nothing saved.
    void _cwCancel();
    // "Fermer" and the close button of the done view.
    void _cwClose();

    // --- Range wizard: step 0 closed, 1 right stick, 2 left stick, 3 summary, 4 done
    int rwStep() const { return _rwStep; }
    double rwMaxR() const { return _rwRight.max; }
    double rwMaxL() const { return _rwLeft.max; }
    const SectorFlags& rwSectorsR() const { return _rwRight.sectors; }
    const SectorFlags& rwSectorsL() const { return _rwLeft.sectors; }

    void _rwStart();
    void _rwNext();
    void _rwApply();
    void _rwCancel();
    // "Fermer" and the close button of the done view: no firmware step.
    void _rwClose();
    // The firmware steps around the capture: the range mode begun, then ended; a cancelled wizard
    // ends it without a record or a message.
    QCoro::Task<> _rwDoBeginFirmware();
    QCoro::Task<> _rwDoFinishFirmware(bool cancelled);
    // The overlay's capture: while the range wizard captures a stick, one published state is sampled
    // into that stick's maximum and sectors. True when it changed them.
    bool sampleRange(const ControllerState& state);

    // The link published a new state: the range capture samples it (changed() when it moved), then
    // statePublished() lets the stick views follow.
    void onStatePublished();
    // The link took or let go of a controller: a wizard still capturing ends if it is another one.
    void onLinkChanged();
    std::optional<ControllerState> latestState() const { return _host.latestState(); }

    // The screen closes: the guided wizard's timer and the quick sampler stop; what waits on them
    // ends without a message.
    void cancelTimers();

    // A wizard is open: the overlay is shown.
    bool wizardActive() const { return _cwStep > 0 || _rwStep > 0; }

signals:
    void changed();
    void wizardChanged();
    void statePublished();
    // The quick sampler ended; its measurement goes on from there.
    void restSamplingEnded();

private:
    // One firmware sequence on the linked controller.
    struct FirmwareSequence {
        const char* logName = "";
        // How long the device settles once its poller stopped.
        std::chrono::milliseconds settle{};
        QCoro::Task<bool> (*sequence)(ControllerType, QString) = nullptr;
        // Set: the result is recorded, the history read again and the result told (the error too).
        // Unset: the answer changes nothing, an error is only logged.
        std::optional<CalibType> record{};
        QString doneText{};
        QString failedText{};
        QString errorPrefix{};
        // Told instead of the result when the model's reports are unknown (nothing is sent).
        QString unsupportedText{};
        // Set: the controller the wizard began with; the step reaches no other one.
        QString device{};
    };
    // The frame every firmware step shares: the poller stopped, the device let settle, the sequence,
    // then the poller restarted. Never raises; a step outliving this object touches nothing of it.
    QCoro::Task<> _runFirmware(FirmwareSequence firmware);

    void _setCwStep(int step);
    void _setRwStep(int step);
    void _onRestTick();
    void _finishRestSampling();
    void _onCwTick();
    void _setReglages(const ManetteReglages& reglages);
    // The latest state while the controller a sampling began with is still the linked one; none once
    // it went or another one was linked, so one measurement never mixes two controllers.
    std::optional<ControllerState> _stateOfSampledDevice() const;
    // A wizard still capturing, and another controller than the one it began with is linked (none
    // linked: the wizard waits for its own to come back).
    bool _wizardControllerReplaced() const;
    // Closes the open wizard without a firmware step and says why: its captures and its firmware steps
    // belong to the controller it began with, which is not the linked one any more.
    void _interruptWizard();

    CalibHost _host;
    CalibClock _clock;
    CalibTimings _timings;

    bool _centerRestBusy = false;
    double _centerRestProgress = 0.0;
    CalibTicker* _centerRestTimer = nullptr;
    int _restSamples = 0;
    bool _restCancelled = false;
    StickSums _restSums;
    // The controller the running quick measurement or capture samples.
    QString _sampledDevice;
    // The controller the open wizard began with.
    QString _wizardDevice;

    int _cwStep = 0;
    bool _cwCountingDown = false;
    bool _cwCapturing = false;
    int _cwCountdown = 0;
    int _cwSampleCount = 0;
    StickSums _cwSums;
    std::array<double, 6> _cwRX{};
    std::array<double, 6> _cwRY{};
    std::array<double, 6> _cwLX{};
    std::array<double, 6> _cwLY{};
    std::array<bool, 6> _cwCaptured{};
    CalibTicker* _cwTimer = nullptr;

    int _rwStep = 0;
    RangeCapture _rwRight;
    RangeCapture _rwLeft;
};

}  // namespace vantrel::boosttabs
