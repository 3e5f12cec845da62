#include "app/services/boost/full_clean.h"

#include "app/services/boost/cleaners.h"

#include <QDebug>

#include <chrono>
#include <exception>

namespace vantrel::BoostService {

namespace {

using Clock = std::chrono::steady_clock;
using Cleaner = QCoro::Task<BoostResult> (*)();

std::chrono::microseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

CleanStep step(const char16_t* label, Cleaner cleaner) {
    return CleanStep{QString::fromUtf16(label), [cleaner] { return cleaner(); }};
}

// The maintenance bundle, also the full clean's first steps.
QList<CleanStep> maintenanceSteps() {
    return {
        step(u"Fichiers temporaires utilisateur", &cleanUserTemp),
        step(u"Fichiers temporaires Windows", &cleanWindowsTemp),
        step(u"Corbeille", &emptyRecycleBin),
        step(u"Caches navigateurs", &clearBrowserCaches),
        step(u"Cache des miniatures", &clearThumbnailCache),
        step(u"Cache Windows Update", &clearUpdateCache),
    };
}

}  // namespace

QList<CleanStep> _fullCleanSteps(bool deep) {
    // The Prefetch folder is left out on purpose: only the tab's "Cache système" item empties it.
    QList<CleanStep> steps = maintenanceSteps();
    steps << QList<CleanStep>{
        step(u"Rapports d'erreurs Windows (WER)", &clearWindowsErrorReports),
        step(u"Crash dumps et minidumps", &clearCrashDumps),
        step(u"Cache Delivery Optimization", &clearDeliveryOptimization),
        step(u"Caches applications (Discord, Spotify, Steam, Teams)", &clearAppCaches),
        step(u"Cache Microsoft Office", &clearOfficeCache),
        step(u"Cache Microsoft Store", &clearStoreCache),
        step(u"Vidage du cache DNS", &flushDnsCache),
    };
    if (deep) {
        steps << step(u"Anciens journaux d'événements", &clearOldEventLogs)
              << step(u"Dossier Windows.old (mise à jour majeure)", &clearWindowsOld);
    }
    return steps;
}

QCoro::Task<BoostResult> _runCleanSteps(QList<CleanStep> steps, CleanProgress onProgress) {
    const Clock::time_point start = Clock::now();
    const int count = int(steps.size());
    const QString running = QString::fromLatin1(kStepRunning);
    const QString done = QString::fromLatin1(kStepDone);
    const QString error = QString::fromLatin1(kStepError);
    qint64 total = 0;
    bool partial = false;
    for (int index = 0; index < count; ++index) {
        const QString& label = steps[index].label;
        onProgress(index, count, label, running, total);
        bool failed = false;
        // The step and its "done" report are one guarded block: a report that raises marks the step as
        // failed, and its bytes, already freed, stay counted.
        try {
            const BoostResult result = co_await steps[index].action();
            total += result.freedBytes;
            partial = partial || result.partial;
            onProgress(index, count, label, done, total);
        } catch (const std::exception& e) {
            qDebug().noquote() << "[BoostClean] step failed:" << label << "-" << e.what();
            failed = true;
        } catch (...) {
            failed = true;
        }
        if (failed) onProgress(index, count, label, error, total);
    }
    co_return BoostResult{total, since(start), partial};
}

QCoro::Task<BoostResult> cleanAllJunkWithProgress(bool deep, CleanProgress onProgress) {
    co_return co_await _runCleanSteps(_fullCleanSteps(deep), std::move(onProgress));
}

QCoro::Task<BoostResult> cleanMaintenanceJunk() {
    const Clock::time_point start = Clock::now();
    const QList<CleanStep> cleaners = maintenanceSteps();
    BoostResult result;
    for (const CleanStep& cleaner : cleaners) {
        try {
            const BoostResult part = co_await cleaner.action();
            result.freedBytes += part.freedBytes;
            result.partial = result.partial || part.partial;
        } catch (const std::exception& e) {
            qDebug().noquote() << "[BoostClean] maintenance cleaner failed:" << cleaner.label << "-"
                               << e.what();
            result.failedParts << cleaner.label;
        }
    }
    result.elapsed = since(start);
    co_return result;
}

}  // namespace vantrel::BoostService
