#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vantrel {

// What a finished child process left behind.
struct ProcessResult {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    bool crashed = false;   // ended by a signal / unhandled exception rather than exiting
    bool timedOut = false;  // killed because ProcessOptions::timeoutMs ran out
};

struct ProcessOptions {
    QString workingDirectory;  // empty: inherit
    int timeoutMs = -1;        // -1: wait as long as it takes
    QByteArray standardInput;  // written and closed right after start
};

// What the user is told when a program could not be started: "Impossible de lancer PowerShell : <reason>".
// The reason is a cause in the user's words (startFailureReason), or Windows' own words for a start
// Windows refused; never QProcess's or the C library's text ("execvp: ...").
QString startFailureText(const QString& program, const QString& reason);

// Why a start failed, as far as the file the start looked for tells.
enum class StartFailureCause {
    Missing,  // no such program where the start looked for it
    Denied,   // it is there, but this account may not run it (not executable, access refused)
    Refused,  // it is there and runnable as far as can be seen, yet the system did not start it
};
// The cause as the reason of startFailureText: "le programme est introuvable.", ...
QString startFailureReason(StartFailureCause cause);
// The one translation of a start QProcess reported as failed into the reason the user reads. The file is
// looked for the way the start looked for it (`program` as a path against `workingDirectory`, a bare
// name along PATH). On Windows a start the file does not explain keeps Windows' words from
// `systemText` (QProcess's errorString, without Qt's English lead); elsewhere that text only goes to the
// log.
QString _explainStartFailure(const QString& program, const QString& workingDirectory,
                             const QString& systemText);

// Raised when the program could not be started at all (missing, not executable, denied). Screens show
// what() as it is, so it is startFailureText; reason() is the bare cause, for callers that keep it and
// raise again later.
class ProcessStartError : public std::runtime_error {
public:
    ProcessStartError(const QString& program, const QString& reason);
    QString program() const { return _program; }
    QString reason() const { return _reason; }

private:
    QString _program;
    QString _reason;
};

// Every child process of the application starts through this seam, so tests can answer in place of
// Windows tools and assert on the exact command line.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Runs the program to its end and collects its output. Raises ProcessStartError when it cannot start.
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                           ProcessOptions options = {}) = 0;

    // Starts the program without waiting for it. False when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory = {}) = 0;
    // startDetached that says why a start failed: `failure` gets the reason of startFailureText (Windows'
    // own words for a start Windows refused). This default knows no more than startDetached's false.
    virtual bool startDetachedWithCause(const QString& program, const QStringList& arguments,
                                        const QString& workingDirectory, QString& failure);

    // The launcher in use: the one installed last, else the real QProcess-based one.
    static ProcessLauncher& current();
    // Installs a launcher (not owned) for the life of the caller; nullptr restores the real one.
    static void install(ProcessLauncher* launcher);
};

inline ProcessLauncher& processLauncher() {
    return ProcessLauncher::current();
}

// The real launcher, on QProcess.
class QProcessLauncher final : public ProcessLauncher {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                   ProcessOptions options = {}) override;
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = {}) override;
    bool startDetachedWithCause(const QString& program, const QStringList& arguments,
                                const QString& workingDirectory, QString& failure) override;
};

}  // namespace vantrel
