#include "app/services/boost/full_clean.h"

#include "app/common/worker_task.h"
#include "app/services/boost/cleaners.h"
#include "app/services/boost/cleaning_table.h"
#include "app/services/boost/folder_routines.h"
#include "app/services/boost/junk_places.h"

#include <QDebug>

#include <chrono>
#include <exception>

namespace vantrel::BoostService {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::microseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

CleanStep stepOf(const CleaningRow& row) {
    return CleanStep{row.label, row.clean, row.places};
}

// The maintenance run's junk step: the temporary files, which no other step of that run empties.
QList<CleanStep> temporaryFileSteps() {
    QList<CleanStep> steps;
    for (const char* key : {"userTemp", "windowsTemp"}) steps << stepOf(*cleaningRow(QLatin1String(key)));
    return steps;
}

// Whether any of the places is there (a folder, a file or a link), or may be. A blank path is a place
// that could not be resolved: it may be there too, and the step's cleaner says it failed.
bool anyPlaceNow(platform::FileTree& files, const QStringList& places) {
    for (const QString& place : places) {
        if (place.trimmed().isEmpty()) return true;
        // A status that cannot be read may hide a place: the step runs and says what it found.
        const std::optional<platform::EntryStatus> status = files.status(_nativePath(place), nullptr);
        if (!status || status->kind != platform::EntryKind::Missing) return true;
    }
    return false;
}

// Not a coroutine: GCC 12 destroys a lambda's init-captures twice when the lambda is made inside a
// co_await expression.
QCoro::Task<bool> anyPlace(const QStringList& places) {
    return onWorker([files = &platform::FileTree::current(), places] { return anyPlaceNow(*files, places); });
}

// What a cleaner's failure says, as the user reads it: the runner's reason without its "ERROR:" mark,
// else the cleaner's own words, without a closing full stop (they go inside a sentence).
QString failureWords(const std::exception& error) {
    const auto* run = dynamic_cast<const PsRunError*>(&error);
    QString why = (run ? run->reason() : QString::fromUtf8(error.what())).trimmed();
    while (why.endsWith(QLatin1Char('.'))) why.chop(1);
    return why.isEmpty() ? QStringLiteral("cause non précisée") : why;
}

// True when the step has places and none of them exists. A check that fails lets the step run.
QCoro::Task<bool> nothingToClean(const CleanStep& cleanStep) {
    if (!cleanStep.places) co_return false;
    const QStringList places = cleanStep.places();
    try {
        co_return !co_await anyPlace(places);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostClean] places not checked:" << cleanStep.label << "-" << e.what();
    }
    co_return false;
}

}  // namespace

QList<CleanStep> _fullCleanSteps(bool deep) {
    // The rows the run does, by the names the analysis and the question give them.
    QList<CleanStep> steps;
    for (const CleaningRow& row : cleaningRows())
        if (row.inFullClean(deep)) steps << stepOf(row);
    return steps;
}

QCoro::Task<BoostResult> _runCleanSteps(QList<CleanStep> steps, CleanProgress onProgress) {
    const Clock::time_point start = Clock::now();
    const int count = int(steps.size());
    const QString running = QString::fromLatin1(kStepRunning);
    const QString done = QString::fromLatin1(kStepDone);
    const QString error = QString::fromLatin1(kStepError);
    const QString nothing = QString::fromLatin1(kStepNothing);
    qint64 total = 0;
    bool partial = false;
    for (int index = 0; index < count; ++index) {
        const QString& label = steps[index].label;
        onProgress(index, count, label, running, total, QString());
        // A step with nothing on disk to clean is said as such, never as a cleaning done.
        const bool nothingThere = co_await nothingToClean(steps[index]);
        if (nothingThere) {
            onProgress(index, count, label, nothing, total, QString());
            continue;
        }
        bool failed = false;
        QString detail;
        // The step and its "done" report are one guarded block: a report that raises marks the step as
        // failed, and its bytes, already freed, stay counted.
        try {
            const BoostResult result = co_await steps[index].action();
            total += result.freedBytes;
            partial = partial || result.partial;
            // Part of what the step was to remove is still there: its bytes count, but it is no ✓.
            if (!result.failedParts.isEmpty()) {
                qDebug().noquote() << "[BoostClean] step left parts:" << label << "-"
                                   << result.failedParts.join(QStringLiteral(", "));
                failed = true;
                detail = result.failedParts.join(QStringLiteral(" ; "));
            } else {
                onProgress(index, count, label, done, total, QString());
            }
        } catch (const std::exception& e) {
            qDebug().noquote() << "[BoostClean] step failed:" << label << "-" << e.what();
            failed = true;
            detail = QString::fromUtf8(e.what());
        } catch (...) {
            failed = true;
        }
        if (failed) onProgress(index, count, label, error, total, detail);
    }
    co_return BoostResult{total, since(start), partial};
}

QCoro::Task<BoostResult> cleanAllJunkWithProgress(bool deep, CleanProgress onProgress) {
    co_return co_await _runCleanSteps(_fullCleanSteps(deep), std::move(onProgress));
}

QCoro::Task<BoostResult> cleanMaintenanceJunk() {
    const Clock::time_point start = Clock::now();
    const QList<CleanStep> cleaners = temporaryFileSteps();
    BoostResult result;
    for (const CleanStep& cleaner : cleaners) {
        try {
            const BoostResult part = co_await cleaner.action();
            result.freedBytes += part.freedBytes;
            result.partial = result.partial || part.partial;
            // Part of its places left as they were (not resolved, kept by Windows): no confirmed step.
            if (!part.failedParts.isEmpty())
                result.failedParts << cleaner.label + QStringLiteral(" : ") +
                                          part.failedParts.join(QStringLiteral(" ; "));
        } catch (const std::exception& e) {
            qDebug().noquote() << "[BoostClean] maintenance cleaner failed:" << cleaner.label << "-"
                               << e.what();
            result.failedParts << cleaner.label + QStringLiteral(" : ") + failureWords(e);
        }
    }
    result.elapsed = since(start);
    co_return result;
}

}  // namespace vantrel::BoostService
