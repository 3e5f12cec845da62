/*
 * Runs the quick centre measurement, the guided centre wizard and the range wizard, and keeps
 * their state for the views. The quick measurement is a coroutine that waits for a ticker to
 * collect samples; the guided wizard moves through its steps on a second ticker; the range wizard
 * is fed by each published controller state. Results go to the host's settings first, then to
 * storage, and the wizards also run a firmware sequence with live polling stopped. Device paths
 * noted at the start of a wizard or a sampling keep readings of two controllers apart. changed()
 * announces new state, wizardChanged() only a move to another step.
 */
#include "app/screens/boost/tabs/controller/controller_calibration.h"

#include "app/common/async.h"
#include "app/common/exception_text.h"
#include "app/common/signal_wait.h"
#include "app/services/controller_calibration_service.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vantrel::boosttabs {

namespace {

// Ticks averaged by the quick measurement; its progress is counted against this, so 21 samples are
// 0.5.
constexpr int kRestSamples = 42;

const QString kWizardControllerReplaced = QStringLiteral(
    "Une autre manette a été connectée : calibration interrompue. Relancez-la pour cette manette.");

}  // namespace

ControllerCalibration::ControllerCalibration(CalibHost host, CalibClock clock, CalibTimings timings,
                                             QObject* parent)
    : QObject(parent), _host(std::move(host)), _clock(std::move(clock)), _timings(timings) {
    // The tickers must come from the member: the parameter `clock` has already been moved from
    // here.
    _centerRestTimer = _clock.makeTicker(this);
    _cwTimer = _clock.makeTicker(this);
    connect(_centerRestTimer, &CalibTicker::ticked, this, &ControllerCalibration::_onRestTick);
    connect(_cwTimer, &CalibTicker::ticked, this, &ControllerCalibration::_onCwTick);
}

ControllerCalibration::~ControllerCalibration() {
    _centerRestTimer->stop();
    _cwTimer->stop();
    // A quick measurement waiting for its sampler ends now, without touching this object.
    if (_centerRestBusy) emit restSamplingEnded();
}

bool ControllerCalibration::connected() const {
    return _host.controllerInfo().has_value();
}

// The sign does not matter and one axis is enough: -0.004 on a single axis with zeros elsewhere
// gives 0.004, above the limit of 0.001. After _cwReset() the maximum is 0 and the answer is
// false.
bool ControllerCalibration::centerCalibrated() const {
    const ManetteReglages r = reglages();
    return std::max({std::abs(r.calibCenterLX), std::abs(r.calibCenterLY), std::abs(r.calibCenterRX),
                     std::abs(r.calibCenterRY)}) > kCenterCalibratedAbove;
}

// Either stick is enough; the 1.0 that _rwReset() stores counts as not calibrated.
bool ControllerCalibration::rangeCalibrated() const {
    const ManetteReglages r = reglages();
    return r.stickRangeL < kRangeCalibratedBelow || r.stickRangeR < kRangeCalibratedBelow;
}

// --- Quick measurement and resets ----------------------------------------------------------------

void ControllerCalibration::_quickCenterCalib() {
    fireAndForget(_runCenterRestCalibration(), "[CALIB]");
}

// Waits for the pause, lets _onRestTick() fill the sums, and goes on once restSamplingEnded() is
// emitted. The object may be destroyed during a wait, so `self` is tested after each co_await
// before a member is touched.
QCoro::Task<> ControllerCalibration::_runCenterRestCalibration() {
    QPointer self(this);
    // A second call during a measurement does nothing; otherwise it would clear the sums of the
    // first.
    if (!_host.controllerInfo() || _centerRestBusy) co_return;
    _centerRestTimer->stop();
    _centerRestBusy = true;
    _centerRestProgress = 0.0;
    emit changed();

    co_await _clock.wait(_timings.restPause);
    if (!self) co_return;
    // The controller may have gone during the pause. Busy is taken back so that the card's button
    // returns.
    if (!_host.controllerInfo()) {
        _centerRestBusy = false;
        emit changed();
        co_return;
    }

    _restSamples = 0;
    _restSums = {};
    // Noted after the pause, so the controller measured is the one connected when sampling begins.
    _sampledDevice = _host.controllerInfo()->devicePath;
    _restCancelled = false;
    // The wait is set up before the ticker starts, so that a sampling which ends on its first tick
    // is still noticed.
    auto ended = nextSignal(this, &ControllerCalibration::restSamplingEnded);
    _centerRestTimer->start(_timings.sample);
    co_await std::move(ended);
    if (!self || _restCancelled) co_return;

    // A sampling cut short still counts: if the controller goes after 10 ticks, the mean is taken
    // over those 10. Only a run without any sample is reported as having no data.
    if (_restSamples > 0) {
        const double n = _restSamples;
        ManetteReglages r = reglages();
        // The mean of the normalised axis is itself the offset: an axis resting at raw 132 gives
        // (132 - 128) / 128 = 0.03125.
        r.calibCenterRX = std::clamp(_restSums.rx / n, -1.0, 1.0);
        r.calibCenterRY = std::clamp(_restSums.ry / n, -1.0, 1.0);
        r.calibCenterLX = std::clamp(_restSums.lx / n, -1.0, 1.0);
        r.calibCenterLY = std::clamp(_restSums.ly / n, -1.0, 1.0);
        // Set before _setReglages(), whose changed() redraws the cards: they then show the new
        // result rather than the progress.
        _centerRestBusy = false;
        _centerRestProgress = 1.0;
        _setReglages(r);
        co_await _saveManetteReglages();
        if (!self) co_return;
        _host.snack(QStringLiteral("Centre rapide enregistré — correction logicielle moins précise"));
    } else {
        _centerRestBusy = false;
        emit changed();
        _host.snack(QStringLiteral("Aucune donnée manette reçue pour la calibration du centre"));
    }
}

// Samples by time, taking the host's latest state on each tick. No usable state ends the sampling
// at once instead of waiting for the controller.
void ControllerCalibration::_onRestTick() {
    const std::optional<ControllerState> state = _stateOfSampledDevice();
    if (!state) {
        _finishRestSampling();
        return;
    }
    _restSums.add(*state);
    ++_restSamples;
    _centerRestProgress = double(_restSamples) / kRestSamples;
    emit changed();
    if (_restSamples >= kRestSamples) _finishRestSampling();
}

// The ticker stops before the signal, so no further tick alters the sums while the waiting
// coroutine reads them.
void ControllerCalibration::_finishRestSampling() {
    _centerRestTimer->stop();
    emit restSamplingEnded();
}

// Only a different device path counts. With no controller linked the answer is false, so a wizard
// survives an unplugging and goes on when the same path returns.
bool ControllerCalibration::_wizardControllerReplaced() const {
    // Past its last capture (the done views) a wizard has nothing left to mix.
    const bool capturing = (_cwStep >= 1 && _cwStep <= kCwSteps) || (_rwStep >= 1 && _rwStep <= 3);
    if (!capturing) return false;
    const std::optional<ControllerInfo> info = _host.controllerInfo();
    return info && info->devicePath != _wizardDevice;
}

// Puts both wizards back to step 0, as they share _wizardDevice. With no step left in the
// capturing range, _wizardControllerReplaced() turns false and the message is not repeated on the
// next state.
void ControllerCalibration::_interruptWizard() {
    // The range mode begun on the first controller cannot be ended on it from here: it is not linked.
    _cwCancel();
    _rwRight = {};
    _rwLeft = {};
    if (_rwStep != 0) _setRwStep(0);
    _host.snack(kWizardControllerReplaced);
}

// Empty without a controller, with another one than the sampling began on, or while the host has
// no state yet.
std::optional<ControllerState> ControllerCalibration::_stateOfSampledDevice() const {
    const std::optional<ControllerInfo> info = _host.controllerInfo();
    if (!info || info->devicePath != _sampledDevice) return std::nullopt;
    return _host.latestState();
}

void ControllerCalibration::_setReglages(const ManetteReglages& reglages) {
    _host.setReglages(reglages);
    emit changed();
}

// Starts from the current settings, so the ranges stay as they are. It serves the quick
// calibration too, which stores its result in the same four values.
void ControllerCalibration::_cwReset() {
    ManetteReglages r = reglages();
    r.calibCenterLX = 0.0;
    r.calibCenterLY = 0.0;
    r.calibCenterRX = 0.0;
    r.calibCenterRY = 0.0;
    _setReglages(r);
    fireAndForget(_saveManetteReglages(), "[CALIB]");
    _host.snack(QStringLiteral("Calibration du centre réinitialisée"));
}

// 1.0 is the full reach, so no correction remains; the centre values are not touched.
void ControllerCalibration::_rwReset() {
    ManetteReglages r = reglages();
    r.stickRangeL = 1.0;
    r.stickRangeR = 1.0;
    _setReglages(r);
    fireAndForget(_saveManetteReglages(), "[CALIB]");
    _host.snack(QStringLiteral("Calibration de portée réinitialisée"));
}

// Writes what reglages() returns when it runs, so callers hand the new values to the host first.
// It writes every text of the settings, not just the calibration values.
QCoro::Task<> ControllerCalibration::_saveManetteReglages() {
    // The settings writes are queued by the environment, one after the other, in this order.
    for (const auto& [key, text] : manetteReglagesTexts(reglages())) _host.writeSetting(key, text);
    co_return;
}

// --- Guided centre wizard ------------------------------------------------------------------------

void ControllerCalibration::_setCwStep(int step) {
    // Compared before the step is overwritten. changed() goes out even for the same step because
    // callers have altered other fields, such as the countdown.
    const bool moved = step != _cwStep;
    _cwStep = step;
    emit changed();
    if (moved) emit wizardChanged();
}

// Empties all earlier captures, so that a restarted wizard cannot mix them with new ones, and
// binds the run to the controller linked now.
void ControllerCalibration::_cwStart() {
    if (!_host.controllerInfo()) return;
    _wizardDevice = _host.controllerInfo()->devicePath;
    _cwRX = {};
    _cwRY = {};
    _cwLX = {};
    _cwLY = {};
    _cwCaptured = {};
    _cwCountingDown = false;
    _cwCapturing = false;
    _cwCountdown = 0;
    _cwSampleCount = 0;
    _setCwStep(1);
}

// A press during a countdown or capture is ignored, as is one outside the capture steps. The
// controller is checked before anything starts, because the earlier captures belong to
// _wizardDevice.
void ControllerCalibration::_cwBeginCapture() {
    if (_cwCountingDown || _cwCapturing || _cwStep < 1 || _cwStep > kCwSteps) return;
    if (_wizardControllerReplaced()) {
        _interruptWizard();
        return;
    }
    _cwCountingDown = true;
    _cwCapturing = false;
    _cwCountdown = kCwCountdownStart;
    _cwSampleCount = 0;
    _cwSums = {};
    emit changed();
    _cwTimer->stop();
    // One ticker serves both phases: with the countdown's interval here, with the sampling
    // interval after _cwStartCaptureSampling().
    _cwTimer->start(_timings.countdown);
}

// Counts down first, then samples. From 3, the first two ticks show 2 and 1, and the third starts
// the sampling; 0 is never shown as a countdown step.
void ControllerCalibration::_onCwTick() {
    if (_cwCountingDown) {
        if (_cwCountdown - 1 > 0) {
            --_cwCountdown;
            emit changed();
        } else {
            _cwTimer->stop();
            _cwStartCaptureSampling();
        }
        return;
    }
    if (!_cwCapturing) {
        _cwTimer->stop();
        return;
    }
    const std::optional<ControllerState> state = _stateOfSampledDevice();
    if (!state) {
        // The controller went (or another was linked): the step's button comes back, nothing is kept.
        _cwTimer->stop();
        _cwCapturing = false;
        emit changed();
        return;
    }
    _cwSums.add(*state);
    ++_cwSampleCount;
    // The last sample sends no changed() of its own: _cwFinishCapture() moves the step, which
    // announces it.
    if (_cwSampleCount < kCwSamples) {
        emit changed();
    } else {
        _cwTimer->stop();
        _cwFinishCapture();
    }
}

// Without a controller the noted path is empty, so the first sampling tick gets no state and gives
// the step back to the user.
void ControllerCalibration::_cwStartCaptureSampling() {
    const std::optional<ControllerInfo> info = _host.controllerInfo();
    _sampledDevice = info ? info->devicePath : QString();
    _cwCountingDown = false;
    _cwCapturing = true;
    _cwCountdown = 0;
    _cwSampleCount = 0;
    _cwSums = {};
    emit changed();
    _cwTimer->stop();
    _cwTimer->start(_timings.sample);
}

// Stores the mean of the samples under index step - 1: step 3 fills index 2. The order matters, as
// guidedCenter() tells rest and diagonal captures apart by their index.
void ControllerCalibration::_cwFinishCapture() {
    const int s = _cwStep;
    if (s < 1 || s > kCwSteps || _cwSampleCount <= 0) return;
    const double n = _cwSampleCount;
    const auto index = std::size_t(s - 1);
    _cwRX[index] = _cwSums.rx / n;
    _cwRY[index] = _cwSums.ry / n;
    _cwLX[index] = _cwSums.lx / n;
    _cwLY[index] = _cwSums.ly / n;
    _cwCaptured[index] = true;
    if (s >= kCwSteps) {
        _cwFinalize();
        return;
    }
    _cwCapturing = false;
    _cwSampleCount = 0;
    _setCwStep(s + 1);
}

void ControllerCalibration::_cwFinalize() {
    ManetteReglages r = reglages();
    r.calibCenterRX = guidedCenter(_cwRX);
    r.calibCenterRY = guidedCenter(_cwRY);
    r.calibCenterLX = guidedCenter(_cwLX);
    r.calibCenterLY = guidedCenter(_cwLY);
    _host.setReglages(r);
    _cwCapturing = false;
    _cwSampleCount = 0;
    _setCwStep(7);
    // Said before the firmware step starts, whose own message (at once for a model it does not know)
    // comes after it.
    _host.snack(QStringLiteral("Calibration du centre enregistrée"));
    fireAndForget(_saveManetteReglages(), "[CALIB]");
    fireAndForget(_cwDoFirmware(), "[CALIB]");
}

// Carries a record type, so _runFirmware() stores the outcome in the history and tells the user
// about it.
QCoro::Task<> ControllerCalibration::_cwDoFirmware() {
    return _runFirmware(
        {.logName = "cwDoFirmware",
         .settle = _timings.centerFirmware,
         .sequence = &ControllerCalibrationService::calibrateCenter,
         .record = CalibType::center,
         .doneText = QStringLiteral("Firmware centre calibré ✔ — débranchez/rebranchez pour appliquer"),
         .failedText = QStringLiteral("Calibration firmware échouée — offset logiciel sauvé uniquement"),
         .errorPrefix = QStringLiteral("Erreur firmware calib centre : "),
         .unsupportedText = QStringLiteral(
             "Calibration firmware non prise en charge pour ce modèle — offset logiciel sauvé uniquement"),
         .device = _wizardDevice});
}

// The ticker stops before the state is cleared. Averages already taken stay in their arrays until
// _cwStart() empties them.
void ControllerCalibration::_cwCancel() {
    _cwTimer->stop();
    _cwCountingDown = false;
    _cwCapturing = false;
    _cwCountdown = 0;
    _cwSampleCount = 0;
    _setCwStep(0);
}

void ControllerCalibration::_cwClose() {
    _setCwStep(0);
}

// --- Range wizard --------------------------------------------------------------------------------

void ControllerCalibration::_setRwStep(int step) {
    const bool moved = step != _rwStep;
    _rwStep = step;
    emit changed();
    if (moved) emit wizardChanged();
}

// The device is noted before the firmware step starts, since that step compares it with the linked
// controller. The captures fill through sampleRange(), without a ticker.
void ControllerCalibration::_rwStart() {
    if (!_host.controllerInfo()) return;
    _wizardDevice = _host.controllerInfo()->devicePath;
    _rwRight = {};
    _rwLeft = {};
    _setRwStep(1);
    fireAndForget(_rwDoBeginFirmware(), "[CALIB]");
}

// Goes from 1 (right stick) to 2 (left stick) to 3, where nothing is sampled any more; step 3 is
// left through _rwApply() or _rwCancel().
void ControllerCalibration::_rwNext() {
    if (_rwStep == 1 || _rwStep == 2) _setRwStep(_rwStep + 1);
}

// appliedReach() limits what is stored: a measured 0.87 stays, 0.3 becomes 0.5. The settings are
// with the host before the step changes, so the views redraw with the new reaches.
void ControllerCalibration::_rwApply() {
    ManetteReglages r = reglages();
    r.stickRangeL = appliedReach(_rwLeft.max);
    r.stickRangeR = appliedReach(_rwRight.max);
    _host.setReglages(r);
    _setRwStep(4);
    _host.snack(QStringLiteral("Calibration de portée appliquée"));
    fireAndForget(_saveManetteReglages(), "[CALIB]");
    fireAndForget(_rwDoFinishFirmware(false), "[CALIB]");
}

// The stored ranges stay as they were. The firmware is still told to finish, because _rwStart()
// asked it to begin.
void ControllerCalibration::_rwCancel() {
    _rwRight.max = 0.0;
    _rwLeft.max = 0.0;
    _setRwStep(0);
    fireAndForget(_rwDoFinishFirmware(true), "[CALIB]");
}

void ControllerCalibration::_rwClose() {
    _setRwStep(0);
}

// Without a record type, _runFirmware() only logs a failure and shows no message.
QCoro::Task<> ControllerCalibration::_rwDoBeginFirmware() {
    // Its answer changes nothing: the capture goes on either way.
    return _runFirmware({.logName = "rwBeginFirmware",
                         .settle = _timings.rangeFirmware,
                         .sequence = &ControllerCalibrationService::beginRange,
                         .device = _wizardDevice});
}

QCoro::Task<> ControllerCalibration::_rwDoFinishFirmware(bool cancelled) {
    FirmwareSequence finish{.logName = "rwFinishFirmware",
                            .settle = _timings.rangeFirmware,
                            .sequence = &ControllerCalibrationService::finishRange,
                            .device = _wizardDevice};
    // A cancelled wizard still ends the controller's sequence, silently and without a record.
    if (!cancelled) {
        finish.record = CalibType::range;
        finish.doneText = QStringLiteral("Firmware portée calibré ✔ — débranchez/rebranchez pour appliquer");
        finish.failedText =
            QStringLiteral("Calibration firmware portée échouée — plage logicielle sauvée uniquement");
        finish.errorPrefix = QStringLiteral("Erreur firmware calib portée : ");
        finish.unsupportedText = QStringLiteral(
            "Calibration firmware non prise en charge pour ce modèle — plage logicielle sauvée uniquement");
    }
    return _runFirmware(std::move(finish));
}

// Checks controller and model, stops polling, waits for the settle time, runs the sequence and
// starts polling again. The argument is taken by value because it must last across the waits, when
// the caller's own is long gone.
QCoro::Task<> ControllerCalibration::_runFirmware(FirmwareSequence firmware) {
    QPointer self(this);
    const std::optional<ControllerInfo> info = _host.controllerInfo();
    if (!info) co_return;
    // An empty device path skips this check and accepts whichever controller is linked.
    if (!firmware.device.isEmpty() && info->devicePath != firmware.device) {
        // Another controller than the wizard's: its captures say nothing of this one.
        qDebug().noquote() << QStringLiteral("[CALIB] %1: another controller is linked, nothing sent")
                                  .arg(QLatin1String(firmware.logName));
        co_return;
    }
    if (!ControllerCalibrationService::supportsFirmwareCalibration(info->type)) {
        // Nothing would reach the device: the live input goes on and no failure is recorded.
        qDebug().noquote() << QStringLiteral("[CALIB] %1: model not supported (PID 0x%2), nothing sent")
                                  .arg(QLatin1String(firmware.logName))
                                  .arg(info->pid, 4, 16, QLatin1Char('0'));
        if (firmware.record) _host.snack(firmware.unsupportedText);
        co_return;
    }
    // Copies: the steps below go on when the screen has closed meanwhile (the device is free then),
    // and only touch this object while it lives.
    const CalibClock clock = _clock;
    const CalibHost host = _host;
    host.stopPolling();
    co_await clock.wait(firmware.settle);
    // The exception is kept and handled after the block, so that success and failure meet again
    // before polling restarts.
    std::exception_ptr error;
    try {
        const bool ok = co_await firmware.sequence(info->type, info->devicePath);
        // A sequence that answers false is recorded too, with success false; one that throws
        // leaves no record. The record is written even if the screen has closed, while history and
        // messages need the object alive.
        if (firmware.record) {
            const CalibRecord record{.type = *firmware.record,
                                     .calibratedAt = clock.now(),
                                     .success = ok,
                                     .controllerType = info->type};
            co_await ControllerCalibrationService::addRecord(record);
            ControllerCalibrationService::CalibHistory history =
                ControllerCalibrationService::loadHistoryRead();
            if (self) {
                host.historyLoaded(std::move(history));
                host.snack(ok ? firmware.doneText : firmware.failedText);
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const QString text = exceptionText(error);
        qDebug().noquote()
            << QStringLiteral("[CALIB] %1 error: %2").arg(QLatin1String(firmware.logName), text);
        if (firmware.record && self) host.snack(firmware.errorPrefix + text);
    }
    if (self) host.startPolling();
}

// Compares the capture with a copy taken before, so a reading that brings nothing new returns
// false and causes no redraw. Raw (255, 128) deflects by 0.9921875 to the right: (0 + π) / 2π × 8
// = 4 marks sector 4.
bool ControllerCalibration::sampleRange(const ControllerState& state) {
    RangeCapture* capture = _rwStep == 1 ? &_rwRight : _rwStep == 2 ? &_rwLeft : nullptr;
    if (!capture) return false;
    const RangeCapture before = *capture;
    if (_rwStep == 1)
        capture->sample(state.rx, state.ry);
    else
        capture->sample(state.lx, state.ly);
    return capture->max != before.max || capture->sectors != before.sectors;
}

void ControllerCalibration::cancelTimers() {
    _cwTimer->stop();
    if (!_centerRestTimer->isActive()) return;
    // Set before the signal goes out, because the waiting coroutine reads it on waking and then
    // leaves without storing the partial means.
    _restCancelled = true;
    _finishRestSampling();
}

void ControllerCalibration::onLinkChanged() {
    if (_wizardControllerReplaced()) _interruptWizard();
}

// The controller is checked before the state is used, so a reading of a newly linked one does not
// enter a running range capture. statePublished() follows in either case.
void ControllerCalibration::onStatePublished() {
    if (_wizardControllerReplaced()) {
        _interruptWizard();
    } else if (const std::optional<ControllerState> state = latestState(); state && sampleRange(*state)) {
        emit changed();
    }
    emit statePublished();
}

}  // namespace vantrel::boosttabs
