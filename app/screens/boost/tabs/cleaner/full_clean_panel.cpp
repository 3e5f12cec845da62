#include "app/screens/boost/tabs/cleaner/full_clean_panel.h"

#include "app/common/byte_format.h"
#include "app/services/boost/full_clean.h"

#include <algorithm>
#include <cmath>

namespace vantrel::boosttabs {

QString cleanDurationText(std::chrono::milliseconds duration) {
    const qint64 seconds = std::max<qint64>(0, duration.count() / 1000);
    const qint64 minutes = seconds / 60;
    if (minutes < 1) return QString::number(seconds) + QLatin1Char('s');
    return QString::number(minutes) + QLatin1Char('m') + QString::number(seconds % 60) + QLatin1Char('s');
}

FullCleanPanelTexts fullCleanPanelTexts(const FullCleanProgress& p, const QDateTime& now) {
    FullCleanPanelTexts t;
    const int total = p.stepCount == 0 ? 1 : p.stepCount;
    t.title = QStringLiteral("Nettoyage en cours • étape ") +
              QString::number(std::clamp(p.stepIndex + 1, 1, total)) + QStringLiteral(" / ") +
              QString::number(total);
    t.label = p.stepLabel;
    t.freed = formatBytes(p.freed) + QStringLiteral(" libérés");
    const bool finished = p.status == QLatin1String(BoostService::kStepDone) ||
                          p.status == QLatin1String(BoostService::kStepNothing);
    const int reached = p.stepIndex + (finished ? 1 : 0);
    t.progress = std::clamp(double(reached) / double(total), 0.0, 1.0);

    const std::chrono::milliseconds elapsed(p.startedAt ? std::max<qint64>(0, p.startedAt->msecsTo(now)) : 0);
    t.elapsed = QStringLiteral("Écoulé : ") + cleanDurationText(elapsed);
    const qint64 done = p.log.size();
    const qint64 left = std::clamp<qint64>(p.stepCount - done, 0, p.stepCount);
    if (done >= 1 && left >= 1) {
        const auto estimate =
            std::chrono::milliseconds(std::llround(double(elapsed.count()) / double(done) * double(left)));
        t.remaining = QStringLiteral("Restant estimé : ") + cleanDurationText(estimate);
    } else {
        t.remaining = QStringLiteral("Estimation en cours…");
    }
    return t;
}

}  // namespace vantrel::boosttabs
