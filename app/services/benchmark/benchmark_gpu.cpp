/*
 * Gathers the GPU figures by falling from one source to the next. _resolveGpuMetrics awaits the
 * scene first; without usable frames, _gpu3dStress runs WinSAT twice, passes each output through
 * _parseWinSatFps and merges the readings, then turns to PowerShell if the scored average is still
 * 0. Two readings travel side by side the whole way, and estimates enter only the scored one. In a
 * reading 0 means "not known", which the merging and gap filling rely on. The DX12 helper is a
 * separate path, from locating the program to reading its JSON, and feeds nothing into the others.
 */
#include "app/services/benchmark/benchmark_gpu.h"

#include "app/common/async.h"
#include "app/platform/windows_facilities.h"
#include "app/services/benchmark/benchmark_tools.h"
#include "app/services/boost/runner.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vantrel::BenchmarkService {

namespace {

using namespace std::chrono_literals;

const QString kWinSat = QStringLiteral("winsat");

// A figure of a pattern's group; one that does not parse counts as 0. A trailing dot ("60.") is allowed
// by the patterns, and is the same number.
double figure(QString text) {
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A run of digits too large for a double also ends as 0, so no infinity reaches the maxima and
    // averages built from these figures.
    return ok && std::isfinite(value) ? value : 0.0;
}

// None means the pattern is not in the text; a match whose number cannot be used still gives 0.
// Every pattern passed here must have the number as its first group.
std::optional<double> firstFigure(const QRegularExpression& pattern, const QString& text) {
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return figure(m.captured(1));
}

// Merges a later WinSAT reading into what an earlier one gave: the larger average and highest, the
// smaller lowest of those above 0, the frames added.
void mergeReading(FpsReading& into, const FpsReading& more) {
    into.average = std::max(into.average, more.average);
    into.highest = std::max(into.highest, more.highest);
    if (more.lowest > 0 && (into.lowest == 0 || into.lowest >= more.lowest)) into.lowest = more.lowest;
    into.frames += more.frames;
}

Gpu3dStress fromDwm(const QString& output) {
    Gpu3dStress stress;
    // The callback runs before _parseWinSatFps returns, so capturing the local by reference holds.
    // When nothing was found it is not called, and the stress stays all zeros.
    _parseWinSatFps(output, [&stress](const FpsReading& scored, const FpsReading& measured) {
        stress.scored = scored;
        stress.measured = measured;
    });
    return stress;
}

Gpu3dStress withD3d(Gpu3dStress stress, const QString& output) {
    _parseWinSatFps(output, [&stress](const FpsReading& scored, const FpsReading& measured) {
        // Gaps were filled per run, before this merge, so an estimate can win in the scored
        // reading: a dwm average of 60 alone gives a lowest of 39, which stays when d3d prints a
        // lowest of 45, while the measured reading takes 45.
        mergeReading(stress.scored, scored);
        mergeReading(stress.measured, measured);
    });
    // The assessment's score stands in for a rate it did not print: for the score only.
    const double score = _parseD3dScore(output);
    // With a score of 12, an average of 50 is lifted to 96. One of 100 passes the test too, being
    // under 120, but max keeps it at 100: the score can raise the average, never lower it.
    if (score > 0 && stress.scored.average < 10 * score)
        stress.scored.average = std::max(stress.scored.average, 8 * score);
    return stress;
}

GpuVisualMetrics asMetrics(const FpsReading& reading) {
    // The frame time is in milliseconds, so an average of 50 gives 20. Without an average it stays
    // 0, as the division would give infinity.
    return GpuVisualMetrics{reading.average,
                            reading.highest,
                            reading.lowest,
                            reading.frames,
                            reading.average > 0 ? 1000.0 / reading.average : 0.0,
                            0.0,
                            QString()};
}

bool isAbsentOrNull(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it == map.end() || it->is_null();
}

bool isNumberOrNothing(const Json& map, const char* key) {
    // The order of the two tests matters: at() throws on a missing key, and the first test keeps
    // such a key from reaching it.
    return isAbsentOrNull(map, key) || map.at(key).is_number();
}

}  // namespace

// One line for -Command. A runspace per processor: Windows PowerShell 5.1 has no parallel loop of its
// own. The figure is written with a dot whatever the user's language. A loop that failed (a runspace
// refused, an error inside one) ends the run with an error: a time taken over loops that did not all run
// measures nothing.
QString _gpuComputeScript(int steps) {
    // The count goes in twice: as $steps for the final rate, and as a plain number in the loop's
    // text. That text is single-quoted, so PowerShell expands no variable in it, and the runspaces
    // that run it do not see the outer $steps.
    const QString count = QString::number(steps);
    // EndInvoke waits for each loop in turn, so the stopwatch stops only after the slowest. With
    // 2,000,000 steps on 8 processors in 40 s, the figure is 16,000,000 / 40 / 1000 = 400.
    return QStringLiteral("$threads = [System.Environment]::ProcessorCount; $steps = ") % count %
           QStringLiteral(
               "; "
               "try { "
               "$sw = [System.Diagnostics.Stopwatch]::StartNew(); "
               "$pool = [runspacefactory]::CreateRunspacePool(1, $threads); $pool.Open(); "
               "$loop = '$x = 1.0; for ($i = 0; $i -lt ") %
           count %
           QStringLiteral(
               "; $i++) { $x = [Math]::Sin($x) * [Math]::Cos($x) + [Math]::Sqrt([Math]::Abs($x) + 1) }; $x'; "
               "$tasks = @(); "
               "for ($t = 0; $t -lt $threads; $t++) { $ps = [powershell]::Create(); $ps.RunspacePool = "
               "$pool; "
               "[void]$ps.AddScript($loop); $tasks += [pscustomobject]@{ Shell = $ps; Handle = "
               "$ps.BeginInvoke() "
               "} }; "
               "foreach ($task in $tasks) { [void]$task.Shell.EndInvoke($task.Handle); "
               "if ($task.Shell.HadErrors) { throw 'a compute loop failed' }; $task.Shell.Dispose() }; "
               "$pool.Close(); $sw.Stop() "
               "} catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }; "
               "$elapsed = $sw.Elapsed.TotalSeconds; "
               "if ($elapsed -gt 0) { ([math]::Round($steps * $threads / $elapsed / 1000, 1)).ToString("
               "[System.Globalization.CultureInfo]::InvariantCulture) } else { '0' }");
}

// Built during static initialisation, so the initialiser of a global in another source file must
// not count on it being filled yet.
const QString kGpuComputeScript = _gpuComputeScript(2000000);

void _parseWinSatFps(const QString& text, const FpsCallback& callback) {
    // The labelled rate patterns want the number after "fps", as in "average fps: 60.5". For
    // "average 60 fps" this one finds nothing, and the bare pattern below picks up the 60.
    static const QRegularExpression average(
        QStringLiteral(R"((?:avg|average).*?fps[^0-9]*([0-9]+\.?[0-9]*))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression highest(QStringLiteral(R"((?:max|peak).*?fps[^0-9]*([0-9]+\.?[0-9]*))"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lowest(QStringLiteral(R"((?:min|low).*?fps[^0-9]*([0-9]+\.?[0-9]*))"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression frames(QStringLiteral(R"(frames[^0-9]*([0-9]+))"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bare(QStringLiteral(R"(([0-9]+\.?[0-9]*)\s*fps)"),
                                         QRegularExpression::CaseInsensitiveOption);

    FpsReading found;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return that a Windows line end leaves after the
        // split.
        const QString line = rawLine.toLower().trimmed();
        if (const auto v = firstFigure(average, line)) found.average = std::max(found.average, *v);
        if (const auto v = firstFigure(highest, line)) found.highest = std::max(found.highest, *v);
        // A printed 0 is skipped because 0 marks a lowest rate not yet found; storing it as a
        // minimum would be lost on the next line anyway.
        if (const auto v = firstFigure(lowest, line); v && *v > 0) {
            if (found.lowest == 0 || *v < found.lowest) found.lowest = *v;
        }
        if (const QRegularExpressionMatch m = frames.match(line); m.hasMatch()) {
            bool ok = false;
            const qlonglong count = m.captured(1).toLongLong(&ok);
            // A count too long for 64 bits is taken as 0, so the maximum keeps what an earlier
            // line gave.
            found.frames = std::max<std::int64_t>(found.frames, ok ? count : 0);
        }
        // An unlabelled rate serves only while no average is known, and the labelled pattern has
        // already had its try at this line. A labelled average further down can still replace it
        // if larger.
        if (found.average == 0) {
            if (const auto v = firstFigure(bare, line)) found.average = *v;
        }
    }
    if (found.average <= 0 && found.frames <= 0) return;

    // Work on a copy, so that the estimates stay out of the measured reading. An average of 60
    // alone becomes highest 75, lowest 39 and 300 frames; a frame count alone gets no estimates,
    // having no average to derive them from.
    FpsReading scored = found;
    if (scored.average > 0) {
        if (scored.highest == 0) scored.highest = 1.25 * scored.average;
        if (scored.lowest == 0) scored.lowest = 0.65 * scored.average;
        if (scored.frames == 0) scored.frames = std::llround(5 * scored.average);
    }
    callback(scored, found);
}

double _parseD3dScore(const QString& output) {
    // The search covers the whole output, not single lines, so the number may stand on a line
    // after the word. The word boundaries keep longer words such as "scores" from matching.
    static const QRegularExpression score(QStringLiteral(R"(\bscore\b[^0-9]*([0-9]+\.?[0-9]*))"),
                                          QRegularExpression::CaseInsensitiveOption);
    return firstFigure(score, output).value_or(0.0);
}

QCoro::Task<Gpu3dStress> _gpu3dStress() {
    Gpu3dStress stress;
    const QStringList dwm{QStringLiteral("dwm"),       QStringLiteral("-totalobj"), QStringLiteral("200"),
                          QStringLiteral("-totaltex"), QStringLiteral("150"),       QStringLiteral("-frames"),
                          QStringLiteral("500")};
    const std::optional<QString> dwmOutput = co_await _runTool(kWinSat, dwm, 120s);
    // A run without output leaves the zeros in place, and the d3d run below is still made.
    if (dwmOutput) stress = fromDwm(*dwmOutput);

    const QStringList d3d{QStringLiteral("d3d"),        QStringLiteral("-totalobj"), QStringLiteral("300"),
                          QStringLiteral("-totaltex"),  QStringLiteral("200"),       QStringLiteral("-objs"),
                          QStringLiteral("C(500)"),     QStringLiteral("-objs"),     QStringLiteral("T(500)"),
                          QStringLiteral("-texw"),      QStringLiteral("256"),       QStringLiteral("-texh"),
                          QStringLiteral("256"),        QStringLiteral("-frames"),   QStringLiteral("600"),
                          QStringLiteral("-noaliasing")};
    const std::optional<QString> d3dOutput = co_await _runTool(kWinSat, d3d, 120s);
    if (d3dOutput) stress = withD3d(stress, *d3dOutput);

    // The scored average is tested, not the measured one: a Direct3D score alone has already
    // lifted it above 0 and so spares the compute loop.
    if (stress.scored.average == 0) {
        // Loop steps per second are no frame rate: they stand in for one in the score only.
        const double steps = co_await _gpuComputeStress();
        // A figure of 100 gives highest 115, lowest 75 and 300 frames. The whole scored reading is
        // replaced, including a frame count WinSAT may have given; the measured one is left as it
        // was.
        if (steps > 0) stress.scored = FpsReading{steps, 1.15 * steps, 0.75 * steps, std::llround(3 * steps)};
    }
    co_return stress;
}

QCoro::Task<GpuMeasurement> _resolveGpuMetrics(OneShotValue<GpuVisualMetrics> pending,
                                               std::chrono::milliseconds limit) {
    std::optional<GpuVisualMetrics> scene;
    try {
        scene = co_await waitAtMost(pending.wait(), limit, "[Benchmark]");
    } catch (const std::exception& e) {
        // The fallback cannot start here, since C++ forbids co_await inside a handler. The scene
        // just stays empty, and the code after the handler treats that like a scene without
        // frames.
        qDebug().noquote() << "[Benchmark] the GPU scene gave no result:" << e.what();
    }
    // The scene's frames are real, so the same metrics serve as scored and measured.
    if (scene && scene->hasFrames()) co_return GpuMeasurement{*scene, *scene, true};
    const Gpu3dStress stress = co_await _gpu3dStress();
    co_return GpuMeasurement{asMetrics(stress.scored), asMetrics(stress.measured)};
}

double _parseComputeOutput(const QString& output) {
    bool ok = false;
    const double value = output.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) && value > 0 ? value : 0.0;
}

QCoro::Task<double> _gpuComputeStress() {
    co_return co_await _gpuComputeStress(kGpuComputeScript);
}

// The script is taken by value, so the coroutine owns its text across suspensions, even when the
// caller passed a temporary.
QCoro::Task<double> _gpuComputeStress(QString script) {
    if (!platform::windowsFacilitiesAvailable()) co_return 0.0;
    BoostService::PsOptions options;
    options.form = BoostService::PsForm::Command;
    options.timeLimit = 60s;
    const BoostService::PsResult run = co_await BoostService::runPowerShell(std::move(script), options);
    // Only a loop that ran to its end measured anything, whatever a failed one printed first.
    if (!run.ok()) {
        qDebug().noquote() << "[Benchmark] the compute loop gave no figure:" << run.error;
        co_return 0.0;
    }
    co_return _parseComputeOutput(run.output);
}

std::optional<Dx12Result> Dx12Result::fromJson(const Json& map) {
    if (!map.is_object()) return std::nullopt;
    if (!isAbsentOrNull(map, "gpuName") && !map.at("gpuName").is_string()) return std::nullopt;
    // The memory figures are checked but not kept: a wrong kind in either rejects the whole reply.
    // All kinds are tested before the first get, which would throw on a mismatch.
    if (!isNumberOrNothing(map, "vramTotalMb") || !isNumberOrNothing(map, "vramUsedMb")) return std::nullopt;
    if (!isNumberOrNothing(map, "computeGflops")) return std::nullopt;
    Dx12Result result;
    if (!isAbsentOrNull(map, "computeGflops")) result.computeGflops = map.at("computeGflops").get<double>();
    if (!isAbsentOrNull(map, "gpuName")) {
        const QString adapter = toQ(map.at("gpuName").get<std::string>());
        // A software renderer does not void the result: its throughput is kept, and a caller that
        // wants only graphics cards must look at softwareAdapter.
        if (isSoftwareRenderer(adapter)) result.softwareAdapter = adapter;
    }
    return result;
}

std::optional<Dx12Result> _parseDx12Output(const QString& output) {
    const QString trimmed = output.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const std::optional<Json> json = parseJson(trimmed);
    // The object test comes first, so that the "success" lookup is made only on an object.
    if (!json || !json->is_object() || jsonBool(*json, "success") != true) return std::nullopt;
    return Dx12Result::fromJson(*json);
}

std::optional<QString> _gpuBenchExePath(std::optional<QString> programFolder) {
    if (!platform::windowsFacilitiesAvailable()) return std::nullopt;
    const QString folder = programFolder.value_or(QCoreApplication::applicationDirPath());
    // An empty folder must stop here: QDir takes an empty path as the current directory, which
    // would make the working folder's copy count. An empty programFolder therefore gives none
    // rather than falling back to the program's own folder.
    if (folder.isEmpty()) return std::nullopt;
    const QString path = QDir(folder).filePath(QStringLiteral("gpu_bench/VantrelGpuBench.exe"));
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return QDir::toNativeSeparators(path);
}

QCoro::Task<std::optional<Dx12Result>> _runDx12Bench(std::optional<QString> programFolder) {
    const std::optional<QString> exe = _gpuBenchExePath(std::move(programFolder));
    // The helper is optional, so its absence ends the run quietly before any process is started.
    if (!exe) co_return std::nullopt;
    const QStringList arguments{QStringLiteral("--duration"), QStringLiteral("24")};
    const std::optional<QString> output = co_await _runTool(*exe, arguments, 90s);
    if (!output) co_return std::nullopt;
    co_return _parseDx12Output(*output);
}

}  // namespace vantrel::BenchmarkService
