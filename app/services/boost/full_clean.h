#pragma once

#include "app/models/boost_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

// Many junk cleaners in a row: the staged full clean of the cleaner tab, with a report before and
// after each step, and the maintenance run's junk step.
namespace vantrel::BoostService {

// One step of the full clean: its French name and its cleaner.
struct CleanStep {
    QString label;
    std::function<QCoro::Task<BoostResult>()> action;
};

// The status word of a progress report.
inline constexpr char kStepRunning[] = "running";
inline constexpr char kStepDone[] = "done";
inline constexpr char kStepError[] = "error";

// One progress report: the step's index from 0, the number of steps of this run, its label, its
// status ("running", "done" or "error") and the sum of the bytes freed by the steps finished so far.
using CleanProgress =
    std::function<void(int index, int count, const QString& label, const QString& status, qint64 freedTotal)>;

// The staged full clean: 13 steps, or 15 with `deep` (the old event logs, then Windows.old). Each step
// is reported "running", then "done" or "error"; a failing step adds nothing and the run goes on. A
// report of "done" that raises counts as a failure of its step (its bytes stay counted). Raises only
// what the callback raises during a "running" or "error" report. The time is the whole run's; the
// result is partial when a step's was.
QCoro::Task<BoostResult> cleanAllJunkWithProgress(bool deep, CleanProgress onProgress);

// The maintenance run's junk step: user and Windows temporary files, recycle bin, browser caches,
// thumbnails, then the Windows Update cache (one elevation prompt). A cleaner that fails adds nothing
// and its label goes into failedParts. Never raises.
QCoro::Task<BoostResult> cleanMaintenanceJunk();

// --- Exposed for their tests ---
// The full clean's step table, in running order.
QList<CleanStep> _fullCleanSteps(bool deep);
// The full clean over any steps.
QCoro::Task<BoostResult> _runCleanSteps(QList<CleanStep> steps, CleanProgress onProgress);

}  // namespace vantrel::BoostService
