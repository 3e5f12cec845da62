#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One way to write a step of a composed script. The steps are PowerShell functions that each do one thing
// Windows can refuse, confirm it, and print one record that this file reads, whatever service composed
// the script:
//
//   PART|||<name>|||OK[|||<detail>]     done and confirmed (detail: the exit code, what was removed,
//                                       or how many values a reading gave)
//   PART|||<name>|||FAILED|||<why>      not done; why: Windows' own words, through Clean
//   PART|||<name>|||NONE                nothing there: the reading found nothing, the removal had
//                                       nothing to remove, the program said so by its code
//   PART|||<name>|||REFUSED|||<why>     a reading Windows refused: unread, never "nothing there"
//   VALUE|||<name>|||<text>             one value of a reading, before its PART record
//   PARTS|||<count>                     the last line: how many steps ran (kWritePartsEnd)
//
// The records are those of confirmed_parts.h, which the registry value setter Set-VantrelValue prints
// too: _parseWriteParts reads its writes through _parseStepRecords.
namespace vantrel::BoostService {

// The functions, after Clean, the step counter and Set-VantrelValue (kWritePartsFunctions):
//
//   Invoke-VantrelProgram <part> { <program> <arguments> } [<codes>]
//       runs the Windows program of the script block to its end; <codes> is a hashtable of its exit
//       codes' meanings, each 'OK' or 'NONE' (@{ 0 = 'OK' } when not given); any other code is FAILED
//       with "<program> : code <n> : <the lines it wrote>". A program that cannot be found is FAILED
//       with PowerShell's words.
//   Remove-VantrelPath <part> <path>
//       removes a file or a registry key with what it holds (never through a folder's links: folders of
//       the file system go through Directory.Delete), then looks: OK with how many items went, NONE
//       when it was not there, FAILED with Windows' words and the count when anything is left.
//   Set-VantrelService <part> <name> <startup type or ''> <'Stopped', 'Running' or ''>
//       sets a service's start-up type and state, then reads both back.
//   Read-VantrelValue <part> <script block>
//       runs a reading with every error stopping it: VALUE records and OK with their count; NONE when it
//       gave nothing or Windows said the object is not there (category ObjectNotFound); REFUSED with
//       Windows' words for any other error.
extern const QString kStepFunctions;

enum class StepOutcome { Ok, Failed, None, Refused };

struct StepRecord {
    QString name;
    StepOutcome outcome = StepOutcome::Failed;
    QString detail;      // OK's detail, or the why of FAILED and REFUSED
    QStringList values;  // a reading's VALUE records, in order
};

struct StepRecords {
    QList<StepRecord> steps;   // in the order the script printed them
    std::optional<int> count;  // the PARTS line; absent when the run stopped before its end

    // The first record of that step; null when the script printed none.
    const StepRecord* find(const QString& name) const;
    // Every step printed and the count line matches: the run went to its end.
    bool complete() const { return count && *count == steps.size(); }
};

// The one reader of the records above. Lines that are no record (a program's own output, an error
// text) are passed over; a malformed record is no record.
StepRecords _parseStepRecords(const QString& output);

// "<why>" of a step that did not confirm, for the user: its own words, or what stands for them.
QString _stepFailure(const StepRecords& records, const QString& name);

}  // namespace vantrel::BoostService
