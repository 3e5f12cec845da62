#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// How the benchmark starts the Windows programs it reads (WinSAT, PowerShell, the DX12 helper): every
// start of this folder goes through these two, so the way programs are run changes in one place.
namespace vantrel::BenchmarkService {

// The program's standard output, decoded with _decode. None, without starting anything, where Windows
// facilities are not available; none as well when the program cannot start or is still running when
// `limit` passes (it is then stopped). Exit code and standard error are not used.
QCoro::Task<std::optional<QString>> _runTool(QString program, QStringList arguments,
                                             std::chrono::milliseconds limit);
// The same run, with the program's exit code beside its output, for the programs whose code says
// whether their work was done.
struct ToolRun {
    int exitCode = -1;
    QString output;
};
QCoro::Task<std::optional<ToolRun>> _runToolWithCode(QString program, QStringList arguments,
                                                     std::chrono::milliseconds limit);
// A PowerShell script run by the one runner in its -Command form: its output, or none as _runTool
// gives it, and none for a PowerShell that ran nothing (no completion record).
QCoro::Task<std::optional<QString>> _runPsCommand(QString script, std::chrono::milliseconds limit);

// Process output as text: UTF-8, malformed sequences replaced; a text passes through unchanged.
QString _decode(const QByteArray& output);
inline QString _decode(const QString& output) {
    return output;
}

}  // namespace vantrel::BenchmarkService
