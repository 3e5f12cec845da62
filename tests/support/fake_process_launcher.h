#pragma once

#include "app/platform/process_launcher.h"

#include <functional>
#include <vector>

namespace vantrel::testing {

// Stands in for every child process while it lives: answers by program and arguments, records every
// call, and decodes PowerShell's -EncodedCommand so tests can assert on the exact script text.
class FakeProcessLauncher final : public ProcessLauncher {
public:
    struct Call {
        QString program;
        QStringList arguments;
        ProcessOptions options;
        bool detached = false;
        // The script of a "powershell ... -EncodedCommand <b64>" call, else the empty text.
        QString script() const;
        // The text after "-Command", when the call passed the script that way.
        QString commandText() const;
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
    // Calls of this program fail to start (ProcessStartError / false for detached starts).
    void failToStart(const QString& program);
    // Matching calls never answer: they end when their ProcessOptions::timeoutMs runs out, killed as the
    // real launcher does (timedOut, no output). Without a time-out they hang for as long as the test.
    void hangUntilTimeout(Matcher matcher);
    // Unmatched calls answer this (exit 0, no output by default).
    void setDefault(ProcessResult result) { _default = std::move(result); }

    const std::vector<Call>& calls() const { return _calls; }
    // Decoded scripts of every PowerShell call so far, in order.
    QStringList scripts() const;
    void clearCalls() { _calls.clear(); }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                   ProcessOptions options = {}) override;
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = {}) override;

    static QString decodeEncodedCommand(const QStringList& arguments);

private:
    struct Rule {
        Matcher matcher;
        Responder responder;
        bool failStart = false;
        bool hang = false;
    };
    const Rule* match(const Call& call) const;

    std::vector<Rule> _rules;
    std::vector<Call> _calls;
    ProcessResult _default{0, {}, {}, false, false};
};

// A result with the given standard output and exit code.
ProcessResult output(QByteArray standardOutput, int exitCode = 0);

}  // namespace vantrel::testing
