#include "app/platform/process_launcher.h"

#include "app/common/signal_wait.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace vantrel {

namespace {

// The name a user knows the program by: "powershell.exe" or a full path to it read as "PowerShell".
QString startFailureProgramName(const QString& program) {
    QString name = program.mid(
        std::max(program.lastIndexOf(QLatin1Char('/')), program.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) name.chop(4);
    if (name.compare(QLatin1String("powershell"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("pwsh"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("PowerShell");
    }
    return name.isEmpty() ? program : name;
}

}  // namespace

QString startFailureText(const QString& program, const QString& reason) {
    const QString why = reason.trimmed();
    const QString lead = QStringLiteral("Impossible de lancer ") + startFailureProgramName(program);
    if (why.isEmpty()) return lead + QLatin1Char('.');
    return lead + QStringLiteral(" : ") + why;
}

ProcessStartError::ProcessStartError(const QString& program, const QString& reason)
    : std::runtime_error(startFailureText(program, reason).toStdString()),
      _program(program),
      _reason(reason) {}

namespace {
ProcessLauncher* gInstalled = nullptr;
}

ProcessLauncher& ProcessLauncher::current() {
    if (gInstalled) return *gInstalled;
    static QProcessLauncher real;
    return real;
}

void ProcessLauncher::install(ProcessLauncher* launcher) {
    gInstalled = launcher;
}

QCoro::Task<ProcessResult> QProcessLauncher::run(QString program, QStringList arguments,
                                                 ProcessOptions options) {
    auto proc = std::make_unique<QProcess>();
    proc->setProgram(program);
    proc->setArguments(arguments);
    if (!options.workingDirectory.isEmpty()) proc->setWorkingDirectory(options.workingDirectory);

    // QCoro's start() waits for `started` only, which never comes after a failed start; watch the state.
    proc->start(QIODevice::ReadWrite);
    while (proc->state() == QProcess::Starting) co_await nextSignal(proc.get(), &QProcess::stateChanged);
    if (proc->state() == QProcess::NotRunning && proc->error() == QProcess::FailedToStart) {
        throw ProcessStartError(program, proc->errorString());
    }
    if (!options.standardInput.isEmpty()) proc->write(options.standardInput);
    proc->closeWriteChannel();

    ProcessResult result;
    QTimer guard;
    if (options.timeoutMs >= 0) {
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, proc.get(), [&result, p = proc.get()] {
            result.timedOut = true;
            p->kill();
        });
        guard.start(options.timeoutMs);
    }
    co_await qCoro(*proc).waitForFinished(-1);
    guard.stop();

    result.standardOutput = proc->readAllStandardOutput();
    result.standardError = proc->readAllStandardError();
    result.crashed = proc->exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : proc->exitCode();
    co_return result;
}

bool QProcessLauncher::startDetached(const QString& program, const QStringList& arguments,
                                     const QString& workingDirectory) {
    return QProcess::startDetached(program, arguments, workingDirectory);
}

}  // namespace vantrel
