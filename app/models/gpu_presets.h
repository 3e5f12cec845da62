#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// The display adapters Windows lists, as the NVIDIA and AMD tabs read them. Both vendors may be present
// on one machine (an NVIDIA card beside AMD integrated graphics).
struct NvidiaGpuSupportInfo {
    QStringList names;  // in the order Windows lists them
    bool hasNvidia = false;
    bool hasAmd = false;

    // The names joined with " + ", or "GPU non détecté" without any.
    QString primaryLabel() const;
    // What the detection means for the NVIDIA presets, in French.
    QString statusLabel() const;

    bool operator==(const NvidiaGpuSupportInfo&) const = default;
};

enum class NvidiaOptimizationPreset { performance, esport };
enum class AmdOptimizationPreset { balanced, performance, esport };

// The outcome of an apply or a restore. `message` is French and shown as it is; `backupPath` is the
// backup folder that was written or restored, when there is one.
struct NvidiaOptimizationResult {
    bool success = false;
    QString message;
    std::optional<QString> backupPath;
    // An apply imported the preset's driver profile; without it only the registry was changed.
    bool profileImported = false;
};

struct AmdOptimizationResult {
    bool success = false;
    QString message;
    std::optional<QString> backupPath;
};

}  // namespace vantrel
