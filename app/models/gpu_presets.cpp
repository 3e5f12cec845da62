/*
 * Words the GPU detection for display, testing for a failed reading first because the name list
 * alone cannot tell it from a PC without a card.
 */
#include "app/models/gpu_presets.h"

namespace vantrel {

QString NvidiaGpuSupportInfo::primaryLabel() const {
    if (failure) return QStringLiteral("GPU inconnu");
    return names.isEmpty() ? QStringLiteral("GPU non détecté") : names.join(QStringLiteral(" + "));
}

QString NvidiaGpuSupportInfo::statusLabel() const {
    if (failure) return QStringLiteral("Détection du GPU impossible : ") + *failure;
    // NVIDIA comes before AMD, so a PC with both reads as supported.
    if (hasNvidia) return QStringLiteral("Carte NVIDIA détectée");
    if (hasAmd) return QStringLiteral("Carte AMD détectée : optimisation NVIDIA indisponible");
    if (!names.isEmpty()) return QStringLiteral("Aucune carte NVIDIA détectée");
    return QStringLiteral("Aucune carte graphique détectée");
}

}  // namespace vantrel
