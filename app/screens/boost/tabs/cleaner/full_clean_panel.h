#pragma once

#include "app/screens/boost/tabs/cleaner/cleaner_module.h"

#include <QDateTime>
#include <QString>

#include <chrono>

namespace vantrel::boosttabs {

// What the full clean's progress panel says for the last report, at the time `now`.
struct FullCleanPanelTexts {
    QString title;      // "Nettoyage en cours • étape 3 / 13"
    QString label;      // the step's label
    QString freed;      // "12,5 Mo libérés"
    double progress;    // the bar, 0..1: a step counts once it is done, an error does not advance it
    QString elapsed;    // "Écoulé : 1m30s"
    QString remaining;  // "Restant estimé : 2m5s", or "Estimation en cours…" until a step is done
};

FullCleanPanelTexts fullCleanPanelTexts(const FullCleanProgress& progress, const QDateTime& now);

// "45s" below a minute, "2m5s" from one minute on: whole minutes and seconds, no leading zero.
QString cleanDurationText(std::chrono::milliseconds duration);

}  // namespace vantrel::boosttabs
