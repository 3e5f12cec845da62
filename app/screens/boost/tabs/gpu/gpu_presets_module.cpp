/*
 * Reads which graphics adapters are present, plus the newest backup and the preset in force for
 * each vendor, and runs the flows that apply a preset or restore a backup. Requests go out through
 * the function table in _services, answers land in the module's fields, and changed() tells the
 * views to read them again. A flow raises its vendor's busy flag, waits for the service, stores
 * message and outcome, tells the host and lowers the flag. The module can be destroyed during a
 * wait, so its members are used afterwards only once a QPointer has been checked.
 */
#include "app/screens/boost/tabs/gpu/gpu_presets_module.h"

#include "app/common/exception_text.h"
#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/tabs/gpu/gpu_preset_tabs.h"
#include "app/services/boost/gpu_presets.h"

#include <QPointer>

#include <exception>

namespace vantrel::boosttabs {

namespace {

// Success is tested first, so a result with both flags set counts as confirmed. For example
// (false, true) gives partial and (false, false) gives failed.
GpuFlowOutcome outcomeOf(bool success, bool partial) {
    if (success) return GpuFlowOutcome::confirmed;
    return partial ? GpuFlowOutcome::partial : GpuFlowOutcome::failed;
}

}  // namespace

// Every slot has to be filled, because calling an empty std::function throws
// std::bad_function_call. The lambdas capture nothing, so the table can be moved or copied and
// still outlive this call.
GpuPresetServices GpuPresetServices::live() {
    GpuPresetServices ops;
    ops.getNvidiaGpuSupport = [] { return BoostService::getNvidiaGpuSupport(); };
    ops.latestNvidiaBackupPath = [] { return BoostService::latestNvidiaOptimizationBackupPath(); };
    ops.latestAmdBackupPath = [] { return BoostService::latestAmdOptimizationBackupPath(); };
    ops.currentNvidiaPreset = [] { return BoostService::currentNvidiaPreset(); };
    ops.currentAmdPreset = [] { return BoostService::currentAmdPreset(); };
    ops.applyNvidia = [](NvidiaOptimizationPreset preset) {
        return BoostService::applyNvidiaOptimization(preset);
    };
    ops.applyAmd = [](AmdOptimizationPreset preset) { return BoostService::applyAmdOptimization(preset); };
    ops.restoreNvidia = [] { return BoostService::restoreLatestNvidiaOptimizationBackup(); };
    ops.restoreAmd = [] { return BoostService::restoreLatestAmdOptimizationBackup(); };
    return ops;
}

GpuPresetsModule::GpuPresetsModule(const BoostModuleContext& context, GpuPresetServices services)
    : BoostTabModule(context), _services(std::move(services)) {
    setObjectName(QStringLiteral("gpuPresetsModule"));
}

QWidget* GpuPresetsModule::buildTabView(int tabId, QWidget* parent) {
    // An id other than kAmdTab gets the NVIDIA view, so a further tab id would need its own case
    // here.
    return new GpuPresetsTab(*this, tabId == kAmdTab ? GpuVendor::amd : GpuVendor::nvidia, parent);
}

// --- Loaders ---

QCoro::Task<> GpuPresetsModule::startReadings(int tabId) {
    // The adapter detection hangs on this branch alone, although both tabs use its result; the AMD
    // branch reads just a backup and a preset. The loader's task is returned rather than awaited,
    // so the caller waits on the loader itself.
    if (tabId == kNvidiaTab) return _loadNvidiaSupport();
    if (tabId == kAmdTab) return _loadAmdSupport();
    return BoostTabModule::startReadings(tabId);
}

QCoro::Task<> GpuPresetsModule::ensureLoaded(int tabId) {
    // Not twice at once: the screen's readings start one, and a screen may open on this tab.
    if (tabId == kAmdTab && !gpuSupportKnown() && _amdLoads == 0) co_await _loadAmdSupport();
}

QCoro::Task<> GpuPresetsModule::detectAdapters() {
    QPointer self(this);
    // Dropping the old answer first puts the tabs back to pending while the service is asked. On
    // the first run there is nothing to drop, so no signal is sent.
    if (_gpuSupport) {
        _gpuSupport.reset();
        emit changed();
    }
    const NvidiaGpuSupportInfo support = co_await _services.getNvidiaGpuSupport();
    // The coroutine can outlive the module. QPointer turns null when its QObject is destroyed,
    // which ends the work here before a member is touched.
    if (!self) co_return;
    _gpuSupport = support;
    emit changed();
}

QCoro::Task<> GpuPresetsModule::_redetectAmd() {
    QPointer self(this);
    co_await detectAdapters();
    // detectAdapters also returns normally when the module went during its wait, so the pointer is
    // checked again before the next member call.
    if (!self) co_return;
    co_await _loadAmdSupport();
}

QCoro::Task<> GpuPresetsModule::_loadNvidiaSupport() {
    QPointer self(this);
    co_await detectAdapters();
    if (!self) co_return;
    const std::optional<QString> backup = co_await _services.latestNvidiaBackupPath();
    if (!self) co_return;
    const std::optional<NvidiaOptimizationPreset> current = co_await _services.currentNvidiaPreset();
    if (!self) co_return;
    // Both values are stored after both waits, so the views get them in one signal and do not see
    // a new path beside an old preset.
    _nvidiaBackupPath = backup;
    _nvidiaCurrentPreset = current;
    emit changed();
}

QCoro::Task<> GpuPresetsModule::_loadAmdSupport() {
    QPointer self(this);
    // Counted before the first wait, so that ensureLoaded sees a load under way. It is a count and
    // not a flag because a start reading and a re-detection can overlap.
    ++_amdLoads;
    const std::optional<QString> backup = co_await _services.latestAmdBackupPath();
    if (!self) co_return;
    const std::optional<AmdOptimizationPreset> current = co_await _services.currentAmdPreset();
    if (!self) co_return;
    --_amdLoads;
    _amdBackupPath = backup;
    _amdCurrentPreset = current;
    emit changed();
}

// --- Selection ---

void GpuPresetsModule::selectNvidiaPreset(NvidiaOptimizationPreset preset) {
    // Ignoring taps during a flow keeps the marked card from changing under it.
    if (_nvidiaBusy) return;
    _nvidiaSelectedPreset = preset;
    emit changed();
}

QCoro::Task<> GpuPresetsModule::selectAmdPreset(AmdOptimizationPreset preset, QWidget* dialogParent) {
    if (_amdBusy) co_return;
    _amdSelectedPreset = preset;
    // The signal goes out before the dialog opens, so the card is already marked while the warning
    // is on screen.
    emit changed();
    // Nothing of the module is used after the wait: the dialog ends with its view.
    if (preset == AmdOptimizationPreset::esport) co_await showGpuHeatWarningDialog(dialogParent);
}

// --- Flows ---

QCoro::Task<> GpuPresetsModule::_applyNvidiaOptimization(NvidiaOptimizationPreset preset) {
    QPointer self(this);
    if (_nvidiaBusy) co_return;
    // No wait lies between the test above and this line, so a second call on the same thread
    // cannot pass the test as well.
    _nvidiaBusy = true;
    _nvidiaMessage = QStringLiteral("Application du profil en cours...");
    // The last outcome is cleared so that the progress text is not marked with it.
    _nvidiaOutcome = GpuFlowOutcome::none;
    emit changed();
    // The exception is kept and dealt with after the try block, where one check of self serves
    // both paths. The handler touches no member, since the module may be gone when the service
    // throws.
    std::exception_ptr error;
    try {
        const NvidiaOptimizationResult result = co_await _services.applyNvidia(preset);
        if (!self) co_return;
        // Read before any result field is stored, so message, outcome, backup path and preset
        // change together for the views.
        const std::optional<NvidiaOptimizationPreset> current = co_await _services.currentNvidiaPreset();
        if (!self) co_return;
        _nvidiaMessage = result.message;
        // An apply that changed registry values only is partly done, though nothing in it failed.
        _nvidiaOutcome = result.success && !result.profileImported
                             ? GpuFlowOutcome::partial
                             : outcomeOf(result.success, result.partial);
        // A result without a backup path leaves the path known before in place.
        if (result.backupPath) _nvidiaBackupPath = result.backupPath;
        // The newest backup says which preset is in place: none after an apply that was not confirmed
        // whole, the previous one after an apply that changed nothing.
        _nvidiaCurrentPreset = current;
        // Without the driver profile only registry values changed: the snack says that, not "appliqué".
        host().showOutcome(result.success, result.success && result.profileImported
                                               ? QStringLiteral("Profil NVIDIA appliqué")
                                               : result.message);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        _nvidiaMessage = QStringLiteral("Erreur : ") + exceptionText(error);
        _nvidiaOutcome = GpuFlowOutcome::failed;
        host().showFailure(_nvidiaMessage);
    }
    // Reached after a success, a refusal and an exception alike. Once the flag is raised, the
    // returns that skip this line are those taken when the module is gone.
    _nvidiaBusy = false;
    emit changed();
}

QCoro::Task<> GpuPresetsModule::_applyAmdOptimization(AmdOptimizationPreset preset) {
    QPointer self(this);
    if (_amdBusy) co_return;
    _amdBusy = true;
    _amdMessage = QStringLiteral("Application du profil AMD en cours...");
    _amdOutcome = GpuFlowOutcome::none;
    emit changed();
    std::exception_ptr error;
    try {
        const AmdOptimizationResult result = co_await _services.applyAmd(preset);
        if (!self) co_return;
        const std::optional<AmdOptimizationPreset> current = co_await _services.currentAmdPreset();
        if (!self) co_return;
        _amdMessage = result.message;
        // There is no registry-only case for AMD, so success maps straight to confirmed.
        _amdOutcome = outcomeOf(result.success, result.partial);
        if (result.backupPath) _amdBackupPath = result.backupPath;
        _amdCurrentPreset = current;  // as for NVIDIA above
        host().showOutcome(result.success,
                           result.success ? QStringLiteral("Profil AMD appliqué") : result.message);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        _amdMessage = QStringLiteral("Erreur : ") + exceptionText(error);
        _amdOutcome = GpuFlowOutcome::failed;
        host().showFailure(_amdMessage);
    }
    _amdBusy = false;
    emit changed();
}

// Takes no preset, as the service picks the backup. It shares the busy flag with the NVIDIA apply,
// so the two exclude each other.
QCoro::Task<> GpuPresetsModule::_restoreNvidiaOptimizationBackup() {
    QPointer self(this);
    if (_nvidiaBusy) co_return;
    _nvidiaBusy = true;
    _nvidiaMessage = QStringLiteral("Restauration du backup NVIDIA...");
    _nvidiaOutcome = GpuFlowOutcome::none;
    emit changed();
    std::exception_ptr error;
    try {
        const NvidiaOptimizationResult result = co_await _services.restoreNvidia();
        if (!self) co_return;
        _nvidiaMessage = result.message;
        // Unlike the apply, a restore does not look at profileImported: success alone counts as
        // confirmed.
        _nvidiaOutcome = outcomeOf(result.success, result.partial);
        if (result.backupPath) _nvidiaBackupPath = result.backupPath;
        host().showOutcome(result.success,
                           result.success ? QStringLiteral("Backup NVIDIA restauré") : result.message);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        _nvidiaMessage = QStringLiteral("Erreur restauration : ") + exceptionText(error);
        _nvidiaOutcome = GpuFlowOutcome::failed;
        host().showFailure(_nvidiaMessage);
    }
    _nvidiaBusy = false;
    emit changed();
}

// Works on the AMD fields alone, so it can run beside an NVIDIA flow, while an AMD apply or
// restore in progress makes it end at once.
QCoro::Task<> GpuPresetsModule::_restoreAmdOptimizationBackup() {
    QPointer self(this);
    if (_amdBusy) co_return;
    _amdBusy = true;
    _amdMessage = QStringLiteral("Restauration du backup AMD...");
    _amdOutcome = GpuFlowOutcome::none;
    emit changed();
    std::exception_ptr error;
    try {
        const AmdOptimizationResult result = co_await _services.restoreAmd();
        if (!self) co_return;
        _amdMessage = result.message;
        _amdOutcome = outcomeOf(result.success, result.partial);
        if (result.backupPath) _amdBackupPath = result.backupPath;
        host().showOutcome(result.success,
                           result.success ? QStringLiteral("Backup AMD restauré") : result.message);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        _amdMessage = QStringLiteral("Erreur restauration : ") + exceptionText(error);
        _amdOutcome = GpuFlowOutcome::failed;
        host().showFailure(_amdMessage);
    }
    _amdBusy = false;
    emit changed();
}

// The services argument is left out, so the module is built on GpuPresetServices::live().
std::unique_ptr<BoostTabModule> makeGpuPresetsModule(const BoostModuleContext& context) {
    return std::make_unique<GpuPresetsModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_gpu_presets_module.cpp"
