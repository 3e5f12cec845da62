// How fast the PowerShell output cleaner is on large outputs: it must stay linear, since a verbose
// script (a driver list, an event log dump) can print megabytes with serialisation blocks in between.
#include "app/services/boost/runner.h"

#include <benchmark/benchmark.h>

namespace {

// About `bytes` characters (as many bytes of mostly ASCII output) of typical output: text lines with a CLIXML
// error block every few lines.
QString sampleOutput(qsizetype bytes, bool withBlocks) {
    const QString line = QStringLiteral("Nom : Pilote réseau Intel(R) Ethernet — version 12.19.2.45\r\n");
    const QString block = QStringLiteral(
        "#< CLIXML\r\n<Objs Version=\"1.1.0.1\" xmlns=\"http://schemas.microsoft.com/powershell/2004/04\">"
        "<Obj S=\"progress\" RefId=\"0\"><TN RefId=\"0\"><T>System.Management.Automation.PSCustomObject</T>"
        "</TN><MS><I64 N=\"SourceId\">1</I64></MS></Obj></Objs>\r\n");
    QString out;
    out.reserve(bytes + block.size());
    int n = 0;
    while (out.size() < bytes) {
        out += line;
        if (withBlocks && ++n % 8 == 0) out += block;
    }
    return out;
}

// Many openers without a closer: the shape that makes a naive rescan quadratic.
QString unclosedOpeners(qsizetype bytes) {
    QString out;
    const QString piece = QStringLiteral("<Objs x ");
    out.reserve(bytes);
    while (out.size() < bytes) out += piece;
    return out;
}

void cleanOutput(benchmark::State& state, QString input) {
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::BoostService::_cleanPsOutput(input));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.size());
}

void BM_CleanPsOutput_Blocks(benchmark::State& state) {
    cleanOutput(state, sampleOutput(state.range(0), true));
}
void BM_CleanPsOutput_NoBlocks(benchmark::State& state) {
    cleanOutput(state, sampleOutput(state.range(0), false));
}
void BM_CleanPsOutput_Unclosed(benchmark::State& state) {
    cleanOutput(state, unclosedOpeners(state.range(0)));
}

constexpr int64_t kMB = 1024 * 1024;
// 1 to 10 MB: a linear cleaner takes ten times as long for ten times the input. At least a second per
// size, so one slow first allocation on a busy machine does not pass for the figure.
BENCHMARK(BM_CleanPsOutput_Blocks)
    ->Arg(kMB)
    ->Arg(2 * kMB)
    ->Arg(4 * kMB)
    ->Arg(6 * kMB)
    ->Arg(8 * kMB)
    ->Arg(10 * kMB)
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanPsOutput_NoBlocks)->Arg(10 * kMB)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanPsOutput_Unclosed)->Arg(kMB)->Arg(10 * kMB)->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
