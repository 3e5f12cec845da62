#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/gpu_presets.h"
#include "app/screens/boost/boost_tab_module.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vantrel::boosttabs {

// How a tab's last flow ended, as its message line marks it: only a flow whose every part was confirmed
// is `confirmed`; one that changed some things and not others (or, for NVIDIA, only the registry) is
// `partial`.
enum class GpuFlowOutcome { none, confirmed, partial, failed };

// What the GPU tabs ask of the presets service (BoostService); tests answer in its place.
struct GpuPresetServices {
    std::function<QCoro::Task<NvidiaGpuSupportInfo>()> getNvidiaGpuSupport;
    std::function<QCoro::Task<std::optional<QString>>()> latestNvidiaBackupPath;
    std::function<QCoro::Task<std::optional<QString>>()> latestAmdBackupPath;
    std::function<QCoro::Task<std::optional<NvidiaOptimizationPreset>>()> currentNvidiaPreset;
    std::function<QCoro::Task<std::optional<AmdOptimizationPreset>>()> currentAmdPreset;
    std::function<QCoro::Task<NvidiaOptimizationResult>(NvidiaOptimizationPreset)> applyNvidia;
    std::function<QCoro::Task<AmdOptimizationResult>(AmdOptimizationPreset)> applyAmd;
    std::function<QCoro::Task<NvidiaOptimizationResult>()> restoreNvidia;
    std::function<QCoro::Task<AmdOptimizationResult>()> restoreAmd;
    static GpuPresetServices live();
};

// Tabs 20, "Optimisation NVIDIA", and 28, "Optimisation AMD": the driver presets of each vendor. The two
// tabs share the adapter detection; each has its own busy flag, so an NVIDIA and an AMD flow may run at
// once. A tab locks its presets when only the other vendor's card is present.
//
// The state lives as long as the screen: a flow started in one tab goes on while the user visits others.
// Loaders store what they read only while the screen lives. A failed detection ends as an unreadable
// one (the service never raises there): no tab waits for ever on "Détection en cours...", and none
// shows "no card found" for a list it could not read.
class GpuPresetsModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit GpuPresetsModule(const BoostModuleContext& context,
                              GpuPresetServices services = GpuPresetServices::live());

    QList<int> tabIds() const override { return {kNvidiaTab, kAmdTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    // The screen's start reads both tabs' support; the AMD tab reads its own again when it shows
    // before the detection is known.
    QCoro::Task<> startReadings(int tabId) override;
    QCoro::Task<> ensureLoaded(int tabId) override;

    // Detection, newest NVIDIA backup and its preset. The detection is stored as soon as it is in, so
    // a backup folder that cannot be read leaves the tabs with their adapters shown.
    QCoro::Task<> _loadNvidiaSupport();
    bool gpuSupportKnown() const { return _gpuSupport.has_value(); }
    // Newest AMD backup and its preset; no detection.
    QCoro::Task<> _loadAmdSupport();
    // The AMD tab's "Re-détecter": the adapters read again, then its backup and preset.
    QCoro::Task<> _redetectAmd();

    // --- What the views read ---
    const std::optional<NvidiaGpuSupportInfo>& gpuSupport() const { return _gpuSupport; }
    bool nvidiaPresent() const { return _gpuSupport && _gpuSupport->hasNvidia; }
    bool amdOnly() const { return _gpuSupport && _gpuSupport->hasAmd && !_gpuSupport->hasNvidia; }
    bool amdPresent() const { return _gpuSupport && _gpuSupport->hasAmd; }
    bool nvidiaOnly() const { return _gpuSupport && _gpuSupport->hasNvidia && !_gpuSupport->hasAmd; }

    bool nvidiaBusy() const { return _nvidiaBusy; }
    const QString& nvidiaMessage() const { return _nvidiaMessage; }
    GpuFlowOutcome nvidiaOutcome() const { return _nvidiaOutcome; }
    const std::optional<QString>& nvidiaBackupPath() const { return _nvidiaBackupPath; }
    std::optional<NvidiaOptimizationPreset> nvidiaSelectedPreset() const { return _nvidiaSelectedPreset; }
    std::optional<NvidiaOptimizationPreset> nvidiaCurrentPreset() const { return _nvidiaCurrentPreset; }

    bool amdBusy() const { return _amdBusy; }
    const QString& amdMessage() const { return _amdMessage; }
    GpuFlowOutcome amdOutcome() const { return _amdOutcome; }
    const std::optional<QString>& amdBackupPath() const { return _amdBackupPath; }
    std::optional<AmdOptimizationPreset> amdSelectedPreset() const { return _amdSelectedPreset; }
    std::optional<AmdOptimizationPreset> amdCurrentPreset() const { return _amdCurrentPreset; }

    // --- What the views do ---
    // A tap on a preset card; nothing while the tab's flow runs.
    void selectNvidiaPreset(NvidiaOptimizationPreset preset);
    // As above; the Esport card also warns about heat (the selection is made whatever the answer). The
    // dialog ends with `dialogParent`.
    QCoro::Task<> selectAmdPreset(AmdOptimizationPreset preset, QWidget* dialogParent);

    // Public under their design names: the apply and restore flows of each tab. Each ends at once while
    // its tab's flow runs, holds the tab's busy flag to its end, and shows its outcome under the buttons
    // and in the snackbar.
    QCoro::Task<> _applyNvidiaOptimization(NvidiaOptimizationPreset preset);
    QCoro::Task<> _applyAmdOptimization(AmdOptimizationPreset preset);
    QCoro::Task<> _restoreNvidiaOptimizationBackup();
    QCoro::Task<> _restoreAmdOptimizationBackup();

private:
    // The adapters read again; the tabs show the detection as pending meanwhile.
    QCoro::Task<> detectAdapters();

    GpuPresetServices _services;

    std::optional<NvidiaGpuSupportInfo> _gpuSupport;
    int _amdLoads = 0;  // readings of the AMD backup and preset under way
    bool _nvidiaBusy = false;
    QString _nvidiaMessage;
    GpuFlowOutcome _nvidiaOutcome = GpuFlowOutcome::none;
    std::optional<QString> _nvidiaBackupPath;
    std::optional<NvidiaOptimizationPreset> _nvidiaSelectedPreset;
    std::optional<NvidiaOptimizationPreset> _nvidiaCurrentPreset;
    bool _amdBusy = false;
    QString _amdMessage;
    GpuFlowOutcome _amdOutcome = GpuFlowOutcome::none;
    std::optional<QString> _amdBackupPath;
    std::optional<AmdOptimizationPreset> _amdSelectedPreset;
    std::optional<AmdOptimizationPreset> _amdCurrentPreset;
};

std::unique_ptr<BoostTabModule> makeGpuPresetsModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
