#include "app/platform/process_launcher.h"

#include "app/common/signal_wait.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include "native/win32_text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// std::max below stays the standard one.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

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

QString startFailureReason(StartFailureCause cause) {
    switch (cause) {
        case StartFailureCause::Missing:
            return QStringLiteral("le programme est introuvable.");
        case StartFailureCause::Denied:
            return QStringLiteral(
                "l'accès au programme est refusé (il n'est pas exécutable pour votre compte).");
        case StartFailureCause::Refused:
            break;
    }
    return QStringLiteral("le système a refusé de le démarrer.");
}

namespace {

// The file a start of `program` runs, or none: a name with a folder part is a path (relative ones from
// the working folder), a bare name is looked for along PATH as the start does; the first file of that
// name counts, runnable or not, since that is the one the start tried.
std::optional<QFileInfo> startedFile(const QString& program, const QString& workingDirectory) {
#ifdef Q_OS_WIN
    const bool hasFolder = program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\'));
#else
    const bool hasFolder = program.contains(QLatin1Char('/'));
#endif
    if (hasFolder) {
        const QDir base(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
        const QFileInfo info(base.absoluteFilePath(program));
        if (info.exists()) return info;
        return std::nullopt;
    }
    const QString found = QStandardPaths::findExecutable(program);
    if (!found.isEmpty()) return QFileInfo(found);
    const QStringList folders = qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QFileInfo info(QDir(folder).filePath(program));
        if (info.exists()) return info;
    }
    return std::nullopt;
}

}  // namespace

QString _explainStartFailure(const QString& program, const QString& workingDirectory,
                             const QString& systemText) {
    qDebug().noquote() << "[Process]" << startFailureProgramName(program) << "not started:" << systemText;
#ifdef Q_OS_WIN
    // Windows' message is in the user's language and names the cause as Windows saw it; the file is
    // looked at only when Windows said nothing.
    static const QLatin1String kQtLead("Process failed to start:");
    // Qt's own sentence when it kept none of Windows' words: nothing a user should read.
    static const QLatin1String kQtBare("Process failed to start");
    QString words = systemText.trimmed();
    if (words.startsWith(kQtLead)) words = words.mid(kQtLead.size()).trimmed();
    if (words == kQtBare) words.clear();
    if (!words.isEmpty()) return words;
#endif
    // Elsewhere the C library's text arrives behind the name of the call that failed ("execvp: ..."), in
    // whatever language the process runs: words for the log above, not for a user.
    const std::optional<QFileInfo> file = startedFile(program, workingDirectory);
    if (!file) return startFailureReason(StartFailureCause::Missing);
    if (!file->isFile() || !file->isExecutable()) return startFailureReason(StartFailureCause::Denied);
    return startFailureReason(StartFailureCause::Refused);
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
        throw ProcessStartError(program,
                                _explainStartFailure(program, options.workingDirectory, proc->errorString()));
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

bool ProcessLauncher::startDetachedWithCause(const QString& program, const QStringList& arguments,
                                             const QString& workingDirectory, QString& failure) {
    if (startDetached(program, arguments, workingDirectory)) return true;
    failure = startFailureReason(StartFailureCause::Refused);
    return false;
}

bool QProcessLauncher::startDetached(const QString& program, const QStringList& arguments,
                                     const QString& workingDirectory) {
    return QProcess::startDetached(program, arguments, workingDirectory);
}

bool QProcessLauncher::startDetachedWithCause(const QString& program, const QStringList& arguments,
                                              const QString& workingDirectory, QString& failure) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    if (process.startDetached()) return true;
    QString systemText = process.errorString();
#ifdef Q_OS_WIN
    // Qt keeps none of Windows' words for a detached start (only "Process failed to start"); the error
    // its CreateProcess left is still this thread's last one.
    if (const DWORD code = ::GetLastError(); code != 0)
        systemText = QString::fromStdString(native::win32ErrorText(code));
#endif
    failure = _explainStartFailure(program, workingDirectory, systemText);
    return false;
}

}  // namespace vantrel
