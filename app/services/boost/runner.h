#pragma once

#include "app/common/read_failure.h"
#include "app/platform/process_launcher.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vantrel {
class ChildProcess;
}

// BoostService is the one place through which the application does its Windows work. Its operations
// are grouped by feature in the headers of this folder; all of them share this namespace.
namespace vantrel::BoostService {

// --- The one PowerShell runner ---
//
// Every PowerShell the application starts goes through runPowerShell: one program name ("powershell",
// found through the search path), one argument list per form, one preference prefix, one decoder. What a
// run did is its status; callers decide from it, never from the first characters of the output.

enum class PsStatus {
    Ok,          // ran to its end (direct: exit code 0 and the completion record; elevated: the status
                 // file says "OK")
    Error,       // ran and failed: a non-zero exit code, no completion record (PowerShell ran nothing),
                 // or the elevated script's terminating error
    Declined,    // elevated: the user refused the elevation prompt
    NotStarted,  // PowerShell, or the elevation folder it needs, could not be had: nothing ran
    TimedOut,    // the time limit ran out and the process was ended
};

enum class PsForm {
    EncodedCommand,  // the script as Base64 of its UTF-16LE bytes: any character arrives unchanged
    Command,         // the script as one "-Command" argument: it must hold no double quote
};

struct PsOptions {
    // One elevation prompt; the script runs in the elevated wrapper (error action "Stop", all output
    // streams into a file, a status file beside it; see elevated_script.h).
    bool elevated = false;
    PsForm form = PsForm::EncodedCommand;
    // Negative: no limit. An elevated run applies it to the wait for the elevated process.
    std::chrono::milliseconds timeLimit{-1};
    // Direct runs only: each line of standard output as it arrives (UTF-8, without its line end); false
    // stops the run, which then ends with PsStatus::Error. The lines are not collected into the output.
    std::function<bool(const QString& line)> onLine;
    // With onLine: the running process, so a caller can end it from outside (a cancel button).
    std::function<void(const std::shared_ptr<ChildProcess>&)> onStarted;
    // With onLine: standard input is a pipe the caller writes through that process (a reader that answers
    // each request it reads there) and closes to end it; otherwise nothing can be written there.
    bool standardInput = false;
};

struct PsResult {
    PsStatus status = PsStatus::NotStarted;
    // Decoded and cleaned standard output; for an elevated run what the script wrote, errors merged.
    QString output;
    // Why, when the status is not Ok: the terminating error's message, the refused prompt's, the last
    // line of standard error, or why nothing could start (the bare cause: a caller shows it through
    // startFailureText or a ProcessStartError). Empty on success.
    QString error;
    // Elevated runs: the status file's text as the elevated process wrote it ("OK", "ERROR:…"), empty
    // when it wrote none. Kept apart from the output so that no script text can pass for it.
    QString verdict;
    int exitCode = -1;
    // PowerShell ran the script: a direct run's completion record came back (whatever the exit code),
    // an elevated run's wrapper wrote its status file. False for a PowerShell that exited without
    // running it (Wine's stand-in, one a security product blocks), a run that was killed or timed out,
    // and one that never started: what such a run printed is nobody's answer.
    bool completed = false;

    bool ok() const { return status == PsStatus::Ok; }
    // The error as the runner's "ERROR:" status text, for the callers that show or pass on one.
    QString errorText() const;
};

// Runs a composed script. Never raises: whatever happened is in the status.
QCoro::Task<PsResult> runPowerShell(QString script, PsOptions options = {});
// The options of a plain elevated run.
inline PsOptions _elevatedOptions() {
    PsOptions options;
    options.elevated = true;
    return options;
}

// What the elevation launcher's own run (see _elevationLauncher) says of the elevated start: Ok only when
// it printed its "OK" and ended well, Declined for a refused prompt, Error for anything else (its error
// text), a launcher without its completion record included, whatever it printed; a launcher that could
// not start or ran out of time keeps its status.
PsResult _launcherOutcome(const PsResult& launcher);

// The program every run starts.
extern const QString kPowerShellProgram;

// --- The completion record ---
//
// A PowerShell that runs nothing prints nothing and exits with 0, and so does a script that ran and had
// nothing to say. So every direct run's script is wrapped to print, as its last line, a record that only
// that run knows ("try { <script> } catch { <message>; exit 1 } finally { '<record>' }": "exit N" inside
// keeps its code N and still prints it). The runner takes it out of the output; a run that exits with 0
// without it ran nothing and is an Error.
//
// The wrap changes one thing inside the script: an error that ends a statement (a .NET method that
// throws, "throw" itself, a cmdlet under "-ErrorAction Stop") ends the whole script with exit code 1 and
// its message as the one line of standard error, where a bare script under "SilentlyContinue" would go
// on with its next statement. A script that must go on past such an error catches it itself.

// A record no script text can hold in advance: "VANTREL-RAN:" and 32 random hexadecimal digits.
QString _newCompletionRecord();
// The caller's script wrapped to print `record` last (the preference prefix goes in front of this).
QString _withCompletionRecord(const QString& script, const QString& record);
// A direct run's full text (prefix, then the wrapped script) taken apart: the text as it would have been
// without the wrap (prefix and script) and the record. None for a text the runner did not wrap.
struct RecordedScript {
    QString script;
    QString record;
};
std::optional<RecordedScript> _splitCompletionRecord(const QString& fullScript);
// The message of a run that exited with 0 without its record.
extern const QString kRanNothingMessage;
// The arguments of a run in that form, the script as given (the caller has put the prefix in front).
QStringList _powerShellArguments(const QString& fullScript, PsForm form);

// A run that did not succeed, for the callers that take a raised error as "unknown" (a reading) or "not
// applied" (a write): the runner's status and message.
class PsRunError : public std::runtime_error {
public:
    explicit PsRunError(const PsResult& result);
    PsStatus status() const { return _status; }
    // The runner's message alone, without the "ERROR:" of what(): for a line the user reads.
    QString reason() const { return _reason; }
    // False for a PowerShell that ended without running the script (no completion record): nothing of
    // it can be in Windows.
    bool ranScript() const { return _ranScript; }

private:
    PsStatus _status;
    QString _reason;
    bool _ranScript = true;
};

// The cleaned output of a run that succeeded (direct: PowerShell exited with 0; elevated: the status
// file said "OK"). Raises ProcessStartError when nothing could start and PsRunError for any other
// failure, whatever the output looks like.
QCoro::Task<QString> _runPsChecked(QString script, bool elevated = false);
// The cleaned output of a direct reading that ran to its end; none when it ran and failed (a non-zero
// exit code, a crash, a time-out), whatever it printed. Raises ProcessStartError when PowerShell cannot
// start. For the callers that show one part of a reading as unknown and go on with the others.
QCoro::Task<std::optional<QString>> _runPsReading(QString script);

// A reading that has no value: what Windows holds is unknown, never empty. Its message says why in the
// user's words ("PowerShell n'a pas pu être lancé (le programme est introuvable)", "Windows n'a pas
// répondu à temps", "la lecture a échoué : <reason>", "disponible uniquement sous Windows", or what the
// caller's parser could not read).
using vantrel::ReadFailure;
// The failure of a run that did not succeed; a PowerShell that could not start with the start's cause
// (_notStartedFailure).
ReadFailure _readFailure(const PsResult& result);
// The words of a reading of this kind that exists only on Windows (retrying does not help).
ReadFailure _windowsOnlyFailure();
// A reading whose PowerShell could not start, with the start's cause (the bare reason a
// ProcessStartError or a NotStarted run holds): "PowerShell n'a pas pu être lancé (le programme est
// introuvable)". Retrying does not help.
ReadFailure _notStartedFailure(const QString& reason);

class ReadingUnavailable : public std::runtime_error {
public:
    explicit ReadingUnavailable(const QString& why);
    explicit ReadingUnavailable(ReadFailure failure);
    QString why() const { return QString::fromUtf8(what()); }
    bool retryHelps() const { return _retryHelps; }
    ReadFailure failure() const { return {why(), _retryHelps}; }

private:
    bool _retryHelps = true;
};
// Why a run that did not succeed gave no reading, in the user's words (_readFailure's text).
QString _unreadReason(const PsResult& result);
// The cleaned output of a direct reading that ran to its end (exit code 0); raises ReadingUnavailable
// for anything else, a PowerShell that could not start included (or one that passed the options' limit).
QCoro::Task<QString> _readPs(QString script, PsOptions options = {});

QString _buildPsScript(const QString& script, const QString& errorAction);
QByteArray _utf16LeBytes(const QString& text);
// The one decoder of what PowerShell and the tools it runs print. Text passes unchanged. Bytes are read
// as UTF-8 (the prefix makes PowerShell write it) and a leading byte-order mark is dropped. A line that
// is not UTF-8 came from a console tool writing in the console's OEM code page straight to the inherited
// handle; where the platform has that code page (Windows) the line is decoded with it, elsewhere its
// malformed sequences become U+FFFD. Decoding never fails.
QString _decodePsOutput(const QVariant& output);
// What PowerShell wrote on standard error, as the user reads it: Windows' own message, or empty when it
// said nothing. Started with -EncodedCommand and a redirected standard error, PowerShell (5.1 and 7)
// writes its error stream as CLIXML: a "#< CLIXML" line, then an XML document whose S="Error" strings
// hold the error records as its host prints them, each character it cannot put in XML as "_xHHHH_", and
// in 7 the terminal's colour codes. Those strings are decoded and the first record's message taken out of
// its printed form (5.1's "<command> : <message>" then "At line:…", 7's "<command>: " then a "Line |"
// block ending in "| <message>"); progress and the other streams are left out. Text a script wrote to
// [Console]::Error arrives as it is, before or inside the document, and a plain stream stays as it is
// (its first line that says something). A stream whose markup cannot be read gives
// kUnreadableErrorMessage, never markup.
QString _psErrorMessage(const QString& standardError);
// The words shown for a PowerShell error stream that cannot be decoded.
extern const QString kUnreadableErrorMessage;
// An error text as the user may read it: markup that reached it ("#<…", "<Objs…") is replaced by
// kUnreadableErrorMessage.
QString _shownErrorText(const QString& error);
QString _cleanPsOutput(const QString& text);
// Puts a value between single quotes safely: doubles ' and the typographic single quotes PowerShell
// also ends a quoted string at (U+2018..U+201B). script_values.h builds on it: the quoted form, and the
// strict checks that identifiers pass before they go into a script.
QString _escapePsSingleQuoted(const QString& text);

// Whether this process holds an administrator's token. Raises ReadingUnavailable when that could not be
// checked (PowerShell could not start, the check failed, or it answered neither True nor False).
QCoro::Task<bool> isRunningAsAdmin();
// The same, given up as unchecked (ReadingUnavailable) when PowerShell has not answered within `limit`.
QCoro::Task<bool> isRunningAsAdminWithin(std::chrono::milliseconds limit);
QCoro::Task<bool> restartComputerNow();

}  // namespace vantrel::BoostService
