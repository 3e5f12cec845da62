#pragma once

#include "app/models/boost_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Many junk cleaners in a row: the staged full clean of the cleaner tab, with a report before and
// after each step, and the maintenance run's junk step.
namespace vantrel::BoostService {

// One step of the full clean: its French name, its cleaner and, for a cleaner of places on disk, the
// places it empties (read when the step comes: a step none of whose places exists has nothing to clean
// and does not run; a blank place, one that could not be resolved, is not known to be absent).
struct CleanStep {
    QString label;
    std::function<QCoro::Task<BoostResult>()> action;
    std::function<QStringList()> places = {};
};

// The status word of a progress report.
inline constexpr char kStepRunning[] = "running";
inline constexpr char kStepDone[] = "done";
inline constexpr char kStepError[] = "error";
// None of the step's places exists: nothing was cleaned, nothing failed.
inline constexpr char kStepNothing[] = "nothing";

// One progress report: the step's index from 0, the number of steps of this run, its label, its
// status ("running", then "done", "error" or "nothing"), the sum of the bytes gone with the steps finished
// so far and, for an "error", what failed or stayed in the system's words (empty otherwise).
using CleanProgress = std::function<void(int index, int count, const QString& label, const QString& status,
                                         qint64 freedTotal, const QString& detail)>;

// The staged full clean: 13 steps, or 15 with `deep` (the old event logs, then Windows.old). Each step
// is reported "running", then "done", "error" or (none of its places exists) "nothing"; a failing step
// adds nothing and the run goes on. A step that freed part of its places and left the rest (Windows
// kept a file in use, a folder could not be listed) is an "error" naming what stayed, whose bytes gone
// stay counted, as is one whose report of "done" raises. Raises only
// what the callback raises during a "running" or "error" report. The time is the whole run's; the
// result is partial when a step's was.
QCoro::Task<BoostResult> cleanAllJunkWithProgress(bool deep, CleanProgress onProgress);

// The maintenance run's junk step: the user's and Windows' temporary files. The recycle bin, browser
// caches, thumbnails and Windows Update cache are steps of that run of their own, which the user ticks
// or not: this one never touches them. A cleaner that fails adds nothing and goes into failedParts as
// "<its label> : <why, in the words of Windows or of the cleaner>"; one that left part of its places goes
// there too, with what stayed. Never raises.
QCoro::Task<BoostResult> cleanMaintenanceJunk();

// --- Exposed for their tests ---
// The full clean's steps, in running order: the rows of the cleaning table (cleaning_table.h) the run
// does, under their names.
QList<CleanStep> _fullCleanSteps(bool deep);
// The full clean over any steps.
QCoro::Task<BoostResult> _runCleanSteps(QList<CleanStep> steps, CleanProgress onProgress);

}  // namespace vantrel::BoostService
