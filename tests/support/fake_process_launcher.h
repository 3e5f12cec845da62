#pragma once

#include "app/platform/process_launcher.h"

#include <functional>
#include <vector>

namespace vantrel::testing {

// Stands in for every child process while it lives: answers by program and arguments, records every
// call, and decodes PowerShell's -EncodedCommand so tests can assert on the exact script text.
//
// A PowerShell call "runs" its script: the runner's completion record (runner.h) follows whatever the
// answer printed, as a real PowerShell prints it, unless the call was killed (a time-out, a crash). A
// PowerShell that runs nothing (Wine's stand-in, one a security product blocks) is asked for apart:
// runNothing for some calls, setPowerShellRunsNothing for all the others.
class FakeProcessLauncher final : public ProcessLauncher {
public:
    struct Call {
        QString program;
        QStringList arguments;
        ProcessOptions options;
        bool detached = false;
        // The script of a "powershell ... -EncodedCommand <b64>" call, else the empty text: the prefix
        // and the caller's script, without the runner's completion wrap (rawScript has it).
        QString script() const;
        // The text after "-Command", when the call passed the script that way (without the wrap too).
        QString commandText() const;
        // The script exactly as PowerShell gets it (encoded or "-Command"), the wrap included.
        QString rawScript() const;
        // The completion record the call's script prints last; empty when it has none.
        QString record() const;
        // The script as its caller composed it: the encoded or "-Command" text without the shared
        // runner's preference prefix.
        QString body() const;
    };
    using Matcher = std::function<bool(const Call&)>;
    using Responder = std::function<ProcessResult(const Call&)>;

    FakeProcessLauncher();            // installs itself
    ~FakeProcessLauncher() override;  // restores the real launcher

    // Rules are tried newest first; the first that matches answers.
    void on(Matcher matcher, Responder responder);
    void onProgram(const QString& program, ProcessResult result);
    void onProgram(const QString& program, QByteArray standardOutput, int exitCode = 0);
    // Any PowerShell call whose script (encoded or -Command) contains the needle.
    void onScript(const QString& needle, QByteArray standardOutput, int exitCode = 0);
    void onScript(const QString& needle, Responder responder);
    // Calls of this program fail to start (ProcessStartError with the reason the real launcher gives
    // for that cause / false for detached starts).
    void failToStart(const QString& program, StartFailureCause cause = StartFailureCause::Missing);
    // The same with the system's own words as the reason (Windows' message for a start it refused).
    void failToStartSaying(const QString& program, const QString& words);
    // Matching calls never answer: they end when their ProcessOptions::timeoutMs runs out, killed as the
    // real launcher does (timedOut, no output). Without a time-out they hang for as long as the test.
    void hangUntilTimeout(Matcher matcher);
    // Matching PowerShell calls answer as a PowerShell that runs nothing: exit 0, no output, no record.
    void runNothing(Matcher matcher);
    // Matching calls answer exactly what the responder gives: no record is added (the responder places
    // Call::record() itself, or leaves it out).
    void onRaw(Matcher matcher, Responder responder);
    // Every PowerShell call that no rule answers runs nothing (true), or runs its script (the default).
    void setPowerShellRunsNothing(bool ranNothing) { _psRunsNothing = ranNothing; }
    // Unmatched calls answer this (exit 0, no output by default); a PowerShell call adds its record.
    void setDefault(ProcessResult result) { _default = std::move(result); }

    const std::vector<Call>& calls() const { return _calls; }
    // Decoded scripts of every PowerShell call so far, in order.
    QStringList scripts() const;
    void clearCalls() { _calls.clear(); }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                   ProcessOptions options = {}) override;
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = {}) override;
    bool startDetachedWithCause(const QString& program, const QStringList& arguments,
                                const QString& workingDirectory, QString& failure) override;

    static QString decodeEncodedCommand(const QStringList& arguments);
    // The completion record of a PowerShell command line's script; empty when it has none.
    static QString recordOf(const QStringList& arguments);

private:
    struct Rule {
        Matcher matcher;
        Responder responder;
        bool failStart = false;
        bool hang = false;
        bool ranNothing = false;
        bool raw = false;
        StartFailureCause startFailure = StartFailureCause::Missing;
        QString startFailureWords;  // empty: the reason of startFailure
    };
    const Rule* match(const Call& call) const;

    std::vector<Rule> _rules;
    std::vector<Call> _calls;
    ProcessResult _default{0, {}, {}, false, false};
    bool _psRunsNothing = false;
};

// True for the program names a PowerShell call goes by ("powershell", "pwsh", with or without a folder
// or ".exe").
bool isPowerShellProgram(const QString& program);
// What a PowerShell that ran the script printed: `result` with the record as a line of its own after
// its output; unchanged when there is no record or the run was killed.
ProcessResult withRecord(ProcessResult result, const QString& record);

// A result with the given standard output and exit code.
ProcessResult output(QByteArray standardOutput, int exitCode = 0);

}  // namespace vantrel::testing
