/*
 * Plays long-lived child processes on the test's event loop. A start is logged if it is
 * PowerShell, then either throws or gives a child kept in `starts`; what the program does is
 * queued as a zero-delay timer, so nothing is emitted from inside start(). Kills and input travel
 * the same way, and end() is the one place where a child's output closes.
 */
#include "tests/support/fake_child_process.h"

#include "tests/support/fake_process_launcher.h"
#include "tests/support/script_log.h"

#include "app/services/boost/runner.h"

#include "app/platform/process_launcher.h"

#include <QTimer>

namespace vantrel::testing {

namespace {
QString rawScriptOf(const QStringList& arguments) {
    return FakeProcessLauncher::decodeEncodedCommand(arguments);
}
}  // namespace

void FakeChild::kill() {
    if (killed || ended) return;
    killed = true;
    // The child is the timer's context, so a child destroyed first drops the call.
    QTimer::singleShot(0, this, [this] { end(-1); });
}

bool FakeChild::write(const QByteArray& bytes) {
    if (killed || ended || inputClosed) return false;
    written.append(bytes);
    QTimer::singleShot(0, this, [this, bytes] {
        // Checked again because the child may have ended or been killed since the write was
        // queued.
        if (!ended && !killed && onInput) onInput(*this, bytes);
    });
    return true;
}

void FakeChild::closeInput() {
    inputClosed = true;
}

void FakeChild::say(const QByteArray& bytes) {
    if (!bytes.isEmpty()) _midLine = !bytes.endsWith('\n');
    emit standardOutputReady(bytes);
}

void FakeChild::end(int exitCode) {
    // A kill's queued end can come after the child has ended by itself; the signals must go out
    // once.
    if (ended) return;
    ended = true;
    // After "abc" with no line end, the record still starts on its own line.
    if (!killed && ranScript && !record.isEmpty())
        say((_midLine ? QByteArray("\r\n") : QByteArray()) + record.toLatin1() + "\r\n");
    emit standardOutputClosed();
    emit finished(exitCode);
}

FakeChildStarter::FakeChildStarter() {
    ChildProcessStarter::install(this);
}

FakeChildStarter::~FakeChildStarter() {
    ChildProcessStarter::install(nullptr);
}

QCoro::Task<std::shared_ptr<ChildProcess>> FakeChildStarter::start(QString program, QStringList arguments,
                                                                   ChildOutput output) {
    // Streamed runs (a search that reports as it goes) hand their script over here, not to the launcher:
    // the syntax check reads those too.
    const bool powerShell = isPowerShellProgram(program);
    // Logged before the failure check, so starts that throw are logged too.
    if (powerShell) scriptlog::recordCall(program, arguments);
    if (failStart) throw ProcessStartError(program, startFailureReason(startFailure));
    auto child = std::make_shared<FakeChild>();
    child->onInput = onInput;
    starts.push_back({program, arguments, output, child});
    if (powerShell) {
        if (const auto split = BoostService::_splitCompletionRecord(rawScriptOf(arguments)))
            child->record = split->record;
    }
    if (powerShell && powerShellRunsNothing) {
        child->ranScript = false;
        FakeChild* raw = child.get();
        QTimer::singleShot(0, raw, [raw] { raw->end(0); });
    } else if (behaviour) {
        FakeChild* raw = child.get();
        QTimer::singleShot(0, raw, [this, raw] { behaviour(*raw); });
    }
    co_return child;
}

QString FakeChildStarter::scriptOf(const Start& start) {
    const QString raw = rawScriptOf(start.arguments);
    const auto split = BoostService::_splitCompletionRecord(raw);
    return split ? split->script : raw;
}

}  // namespace vantrel::testing
