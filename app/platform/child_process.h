#pragma once

#include "app/platform/process_launcher.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace vantrel {

// A child that goes on running after it started (a companion program holding a system request). Unlike
// ProcessLauncher::run, its output arrives while it runs, and the caller decides when it ends.
class ChildProcess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ChildProcess() override = default;

    // Ends the process; `finished` follows once it is gone. Never raises.
    virtual void kill() = 0;
    // Writes to the standard input of a child started with ChildOutput::CaptureOutputAndInput; false when
    // it has none, or it is closed or gone. Never raises.
    virtual bool write(const QByteArray& /*bytes*/) { return false; }
    // Closes that standard input: the child reads its end. Never raises.
    virtual void closeInput() {}

signals:
    void standardOutputReady(const QByteArray& chunk);
    void standardOutputClosed();
    // The process has ended: its exit code, or -1 when it crashed or was killed.
    void finished(int exitCode);
};

enum class ChildOutput {
    CaptureStandardOutput,  // standard output arrives through the signal; standard error is dropped
    // The same, and standard input is a pipe the caller writes (write, closeInput): a reader that
    // answers each request it reads there, and ends when that pipe closes, also when this process dies.
    CaptureOutputAndInput,
    DiscardAll,  // both streams go nowhere
};

// Every long-lived child starts through this seam, so tests can play the companion programs.
class ChildProcessStarter {
public:
    virtual ~ChildProcessStarter() = default;

    // Raises ProcessStartError when the program cannot be started. The object outlives the process
    // for as long as a pointer to it is held. Once the last one is dropped and the event loop runs, a
    // process still running is killed, without waiting for it there and without `finished`; it is
    // reaped in the background.
    virtual QCoro::Task<std::shared_ptr<ChildProcess>> start(QString program, QStringList arguments,
                                                             ChildOutput output) = 0;

    static ChildProcessStarter& current();
    // Installs a starter (not owned); nullptr restores the real one.
    static void install(ChildProcessStarter* starter);
};

inline ChildProcessStarter& childProcessStarter() {
    return ChildProcessStarter::current();
}

// The first line of the child's standard output (text before the first "\n", trimmed), decoded as UTF-8
// with malformed sequences replaced. None when the stream ends first or `timeout` runs out.
QCoro::Task<std::optional<QString>> readFirstLine(std::shared_ptr<ChildProcess> process,
                                                  std::chrono::milliseconds timeout);

// How a line reader takes bytes that are not UTF-8.
enum class LineDecoding {
    StopAtInvalid,   // the reading ends at such a line: neither it nor anything after it is given
    ReplaceInvalid,  // each bad sequence becomes U+FFFD and the reading goes on
};

// Reads a running child's standard output line by line, as the lines arrive. Each line is decoded as
// UTF-8 and comes without its line end ("\n" or "\r\n"); a last line without one still counts. The
// reading ends when the output closes or the process finishes, and, by default, at the first line that
// is not valid UTF-8. Make it right after the start, before the event loop runs again, so no output is
// missed. The reader does not keep the process alive.
class ChildLineReader : public QObject {
    Q_OBJECT
public:
    explicit ChildLineReader(const std::shared_ptr<ChildProcess>& process,
                             LineDecoding decoding = LineDecoding::StopAtInvalid);
    ~ChildLineReader() override;

    // The next line, or none once the reading has ended or when no line came within `silenceLimit`
    // (negative: no limit); outputEnded() tells the two apart.
    QCoro::Task<std::optional<QString>> nextLine(
        std::chrono::milliseconds silenceLimit = std::chrono::milliseconds(-1));
    // True once the output closed or the process finished (the reading may still hold lines).
    bool outputEnded() const { return _outputEnded; }
    // True when the reading stopped at bytes that are not UTF-8.
    bool invalidEncoding() const { return _invalid; }
    // The exit code once the process has finished (-1 after a crash or a kill).
    std::optional<int> exitCode() const { return _exitCode; }
    // Waits at most `limit` (negative: no limit) for the process to finish; its exit code, or none.
    QCoro::Task<std::optional<int>> exited(std::chrono::milliseconds limit = std::chrono::milliseconds(-1));

signals:
    void arrived();

private:
    void feed(const QByteArray& chunk);
    void close();
    void processFinished(int exitCode);
    void take(QByteArrayView line);

    LineDecoding _decoding;
    QByteArray _pending;
    std::deque<QString> _lines;
    bool _outputEnded = false;
    bool _invalid = false;
    std::optional<int> _exitCode;
};

}  // namespace vantrel
