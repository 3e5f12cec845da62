#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// The display adapters Windows lists, as the NVIDIA and AMD tabs read them. Both vendors may be present
// on one machine (an NVIDIA card beside AMD integrated graphics).
//
// A list that could not be read is not an empty one: `failure` then says why, in the user's words, and
// the tabs show the detection as impossible rather than "no card found".
struct NvidiaGpuSupportInfo {
    QStringList names;  // in the order Windows lists them
    bool hasNvidia = false;
    bool hasAmd = false;
    std::optional<QString> failure = {};
    // Whether detecting again can help: not after a PowerShell that could not start, nor off Windows.
    bool retryHelps = true;

    bool unreadable() const { return failure.has_value(); }
    // The names joined with " + ", or "GPU non détecté" without any ("GPU inconnu" when unreadable).
    QString primaryLabel() const;
    // What the detection means for the NVIDIA presets, in French.
    QString statusLabel() const;

    bool operator==(const NvidiaGpuSupportInfo&) const = default;
};

enum class NvidiaOptimizationPreset { performance, esport };
enum class AmdOptimizationPreset { balanced, performance, esport };

// The outcome of an apply or a restore. `message` is French and shown as it is; `backupPath` is the
// backup folder that was written or restored, when there is one. `partial`: the run confirmed some of
// its parts and not others (`success` is then false and the message names what failed), so the system is
// neither as it was nor as asked.
struct NvidiaOptimizationResult {
    bool success = false;
    QString message;
    std::optional<QString> backupPath;
    // An apply imported the preset's driver profile; without it only the registry was changed.
    bool profileImported = false;
    bool partial = false;
};

struct AmdOptimizationResult {
    bool success = false;
    QString message;
    std::optional<QString> backupPath;
    bool partial = false;
};

}  // namespace vantrel
