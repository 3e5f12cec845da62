#pragma once

#include "app/platform/child_process.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel::testing {

// A long-lived child the test plays: it says what the test makes it say, and ends when the test or a
// kill ends it (a kill ends it on the next turn of the event loop, as a real process would).
class FakeChild final : public ChildProcess {
public:
    void kill() override;
    // Standard input (a start with ChildOutput::CaptureOutputAndInput): each write is kept in `written`
    // and handed to `onInput` on the next turn of the event loop, as a process reads it; refused once
    // the input is closed or the child has ended.
    bool write(const QByteArray& bytes) override;
    void closeInput() override;
    QByteArrayList written;
    bool inputClosed = false;
    std::function<void(FakeChild&, const QByteArray&)> onInput;
    void say(const QByteArray& bytes);
    // Closes the output and ends with that exit code (a kill ends with -1). A PowerShell that ran its
    // script prints the runner's completion record first, as a real one does, even with a non-zero code.
    void end(int exitCode = 0);
    bool killed = false;
    bool ended = false;
    // The completion record of a PowerShell start's script (empty for other programs), and whether the
    // script "ran": false plays a PowerShell that stops without printing it.
    QString record;
    bool ranScript = true;

private:
    bool _midLine = false;
};

// Answers every start of a long-lived child while it lives (it installs itself). `behaviour` runs on
// the event loop right after each start: what the program does.
class FakeChildStarter final : public ChildProcessStarter {
public:
    FakeChildStarter();
    ~FakeChildStarter() override;

    struct Start {
        QString program;
        QStringList arguments;
        ChildOutput output;
        std::shared_ptr<FakeChild> child;
    };
    std::function<void(FakeChild&)> behaviour;
    // Given to every child it starts: what the program does with what it reads on its standard input.
    std::function<void(FakeChild&, const QByteArray&)> onInput;
    // Starts fail as the real starter says a start of that cause failed.
    bool failStart = false;
    StartFailureCause startFailure = StartFailureCause::Missing;
    // PowerShell starts run nothing: no output, no record, exit 0 at once; `behaviour` is not called.
    bool powerShellRunsNothing = false;
    std::vector<Start> starts;

    QCoro::Task<std::shared_ptr<ChildProcess>> start(QString program, QStringList arguments,
                                                     ChildOutput output) override;

    // The script a PowerShell start runs, decoded from its -EncodedCommand, without the runner's
    // completion wrap; empty for other starts.
    static QString scriptOf(const Start& start);
};

}  // namespace vantrel::testing
