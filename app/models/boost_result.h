#pragma once

#include "app/common/byte_format.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>

namespace vantrel {

// What one cleaning action freed and how long it took. The maintenance run reads only freedBytes.
struct BoostResult {
    qint64 freedBytes = 0;                 // counted as freed; 0 for actions that free no disk space
    std::chrono::microseconds elapsed{0};  // wall time of the whole action
    // Part of what was removed could not be measured (folders no one may list): freedBytes is then
    // only a lower bound.
    bool partial = false;
    // The parts of a bundle whose cleaner failed, by their French labels and, where the bundle knows
    // it, why ("<label> : <the system's words>"): what they hold is still there, so the bundle did not
    // do all its work. Empty when every part ran.
    QStringList failedParts = {};

    // "0 o", "1,5 Ko", ...
    QString freedFormatted() const { return formatBytes(freedBytes); }
    // The same, preceded by "au moins " when the figure is a lower bound.
    QString freedText() const {
        return partial ? QStringLiteral("au moins ") + freedFormatted() : freedFormatted();
    }
    bool operator==(const BoostResult&) const = default;
};

}  // namespace vantrel
