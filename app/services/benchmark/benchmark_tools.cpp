/*
 * Runs external programs and PowerShell scripts as coroutines and hands back their text. _runTool
 * is a thin layer over _runToolWithCode, while _runPsCommand goes through the boost runner; both
 * paths check for Windows facilities before launching. A timeout, a failed start or an incomplete
 * script becomes an empty optional plus a debug line, so callers test the result.
 */
#include "app/services/benchmark/benchmark_tools.h"

#include "app/platform/process_launcher.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/runner.h"

#include <QDebug>

namespace vantrel::BenchmarkService {

QCoro::Task<std::optional<ToolRun>> _runToolWithCode(QString program, QStringList arguments,
                                                     std::chrono::milliseconds limit) {
    if (!platform::windowsFacilitiesAvailable()) co_return std::nullopt;
    ProcessOptions options;
    // The launcher takes an int, so the limit must fit in one as milliseconds.
    options.timeoutMs = int(limit.count());
    try {
        const ProcessResult result = co_await processLauncher().run(program, arguments, options);
        // Checked before the output is used, so text printed before the timeout is dropped.
        if (result.timedOut) {
            qDebug().noquote() << "[Benchmark]" << program << "stopped after" << limit.count() << "ms";
            co_return std::nullopt;
        }
        co_return ToolRun{result.exitCode, _decode(result.standardOutput)};
    } catch (const ProcessStartError& e) {
        // Only a failed start is turned into none; other exceptions reach the awaiting caller.
        qDebug().noquote() << "[Benchmark]" << program << "did not start:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> _runTool(QString program, QStringList arguments,
                                             std::chrono::milliseconds limit) {
    const std::optional<ToolRun> run =
        co_await _runToolWithCode(std::move(program), std::move(arguments), limit);
    // A program that ran but printed nothing gives an empty string, not none.
    if (!run) co_return std::nullopt;
    co_return run->output;
}

QCoro::Task<std::optional<QString>> _runPsCommand(QString script, std::chrono::milliseconds limit) {
    if (!platform::windowsFacilitiesAvailable()) co_return std::nullopt;
    BoostService::PsOptions options;
    options.form = BoostService::PsForm::Command;
    options.timeLimit = limit;
    const BoostService::PsResult result = co_await BoostService::runPowerShell(std::move(script), options);
    // What the script printed counts whatever its exit code; a run that did not happen, or ran nothing
    // (no completion record), gives none.
    if (!result.completed) {
        qDebug().noquote() << "[Benchmark] PowerShell gave nothing:" << result.error;
        co_return std::nullopt;
    }
    co_return result.output;
}

QString _decode(const QByteArray& output) {
    return QString::fromUtf8(output);
}

}  // namespace vantrel::BenchmarkService
