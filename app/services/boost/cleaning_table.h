#pragma once

#include "app/models/boost_result.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// What the cleaner shows, asks and does, as one table: each row is one thing the cleaner can clean, under
// one name that the analysis shows, the full clean's question lists and its run reports. Whether a row is
// part of the full clean, how its size is measured (or why it is not) and what it runs are the row's, so
// the three can never say different things.
namespace vantrel::BoostService {

// The card of the cleaner tab a row belongs to.
enum class CleaningCard { TemporaryFiles, Caches, System };

// When a row runs: only by a click on its own row, also in the full clean, or in the full clean's deep
// mode only (then its row is shown in deep mode only).
enum class CleaningScope { ItemOnly, FullClean, DeepFullClean };

struct CleaningRow {
    QString key;       // stable: the estimate's key and the row's object name ("userTemp")
    QString label;     // its one name, in the analysis, the question and the run
    QString subtitle;  // what it covers, under its name in the analysis
    CleaningCard card = CleaningCard::System;
    CleaningScope scope = CleaningScope::FullClean;
    // Why its size is never measured, in French; empty when the analysis measures it.
    QString unmeasured = {};
    // False when its result's bytes are no figure (a flush, a rebuild, logs Windows clears without a count):
    // what it did is then said by `done`.
    bool sized = true;
    QString done = {};
    // False for work that frees no disk space at all (a flush, a rebuild): leaving it unmeasured leaves
    // no estimate incomplete.
    bool freesSpace = true;
    // A long deletion: the tab keeps the other cleanings off while it runs on its own.
    bool guarded = true;
    // What it runs, on its own and as a step of the full clean.
    std::function<QCoro::Task<BoostResult>()> clean = {};
    // The places it empties, read when its step comes: a step none of whose places exists has nothing to
    // clean (see CleanStep). None: the step always runs.
    std::function<QStringList()> places = {};

    bool inFullClean(bool deep) const {
        return scope == CleaningScope::FullClean || (deep && scope == CleaningScope::DeepFullClean);
    }
};

// Every row, in the full clean's running order.
const QList<CleaningRow>& cleaningRows();
// The row of that key; nullptr for a key no row has.
const CleaningRow* cleaningRow(const QString& key);

// What one analysis measured. A file is counted once however many places reach it; each row's size is
// what cleaning that row alone frees, and `shared` says which bytes several rows would each free, so a
// sum over rows counts them once.
struct CleaningEstimate {
    struct Shared {
        QStringList keys;  // the rows that reach the same files
        qint64 bytes = 0;
        bool operator==(const Shared&) const = default;
    };
    QMap<QString, qint64> sizes;      // each measured row
    QMap<QString, QString> failures;  // each row asked that has no size: why, in French, no closing stop
    QList<Shared> shared = {};

    // The bytes cleaning all these rows frees: the measured ones' sizes, each file once.
    qint64 totalOf(const QStringList& keys) const;
    bool operator==(const CleaningEstimate&) const = default;
};

// Measures the rows of these keys: the places on disk on one worker thread, every file once across them
// all (and a file with a name outside a row's places not counted for that row: deleting its names there
// frees nothing), and the recycle bin through PowerShell meanwhile. A row that cannot be measured whole
// (a place not resolved or not read, PowerShell refused) is a failure with its cause; a row that is never
// measured gives its own reason. Never raises.
QCoro::Task<CleaningEstimate> estimateCleaningRows(QStringList keys);

}  // namespace vantrel::BoostService
