#pragma once

#include "app/models/benchmark_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// The local benchmark history: "vantrel_benchmark_history.json" in Documents/Vantrel, one compact JSON
// array of results, newest first, at most 50, no two with one id. Every operation reads and rewrites the
// whole file, one after the other: they queue on one lock, so a save never overtakes a deletion.
namespace vantrel::BenchmarkService {

inline constexpr int kHistoryCap = 50;
extern const QString kHistoryFileName;

// The file's path; creates Documents/Vantrel when missing (not the file). Raises std::runtime_error
// when the Documents folder is not available or the folder cannot be made.
QString _historyFile();

// Newest first; never fails: anything wrong gives an empty list. Entries that are not results (not
// objects, or objects without the shape of one: BenchmarkResult::fromEntryJson) are dropped and the
// file is rewritten without them; when objects are among them, a copy of the file is kept first as
// "<file>.bad-<local time>".
QCoro::Task<QList<BenchmarkResult>> loadHistory();
// One load for the screen: the same list, and why the file could not be read when it could not (the
// list is then empty and no reading of it: the file is kept aside at the next save).
struct HistoryLoad {
    QList<BenchmarkResult> entries;
    QString unread;   // empty when the file was read (or there is none); else the cause, in French
    int leftOut = 0;  // entries of the file that are not results, left out (and out of the file now)
    QString keptAs;   // the copy of the file kept before they went, when some were objects
};
QCoro::Task<HistoryLoad> loadHistoryForScreen();
// What the history says of entries a load left out: "1 résultat de l'historique de cet ordinateur est
// illisible et n'est pas affiché." (plural for more), then where the copy of the file is kept, if any.
QString _localLeftOutText(int leftOut, const QString& keptAs);
// Puts the result first, replacing an entry with its id, and keeps 50. A file that exists but could
// not be read or decoded is first kept aside as "<file>.bad-<local time>", so nothing of it is lost.
// Raises std::runtime_error when the folder or the file cannot be written.
QCoro::Task<> saveResult(BenchmarkResult result);
// Replaces the entry with the result's id where it stands, for a changed label or comparison address;
// true when the file held it. A result the file does not hold (one of the account's online list, or a
// local one deleted meanwhile) is not added: only a run of this machine takes a place among the 50, so
// an online result never pushes out a local one, which may exist nowhere else. An unreadable file is
// left as it is. Raises std::runtime_error when the file cannot be written.
QCoro::Task<bool> replaceResult(BenchmarkResult result);
// Removes every entry with this id; the same rules as saveResult.
QCoro::Task<> deleteResult(QString id);

}  // namespace vantrel::BenchmarkService
