// How fast the PowerShell output cleaner is on large outputs: it must stay linear, since a verbose
// script (a driver list, an event log dump) can print megabytes with serialisation blocks in between.
#include "app/services/boost/runner.h"

#include <benchmark/benchmark.h>

namespace {

// About `bytes` of typical output: text lines with a CLIXML error block every few lines.
QString sampleOutput(qsizetype bytes, bool withBlocks) {
    const QString line = QStringLiteral("Nom : Pilote réseau Intel(R) Ethernet — version 12.19.2.45\r\n");
    const QString block = QStringLiteral(
        "#< CLIXML\r\n<Objs Version=\"1.1.0.1\" xmlns=\"http://schemas.microsoft.com/powershell/2004/04\">"
        "<Obj S=\"progress\" RefId=\"0\"><TN RefId=\"0\"><T>System.Management.Automation.PSCustomObject</T>"
        "</TN><MS><I64 N=\"SourceId\">1</I64></MS></Obj></Objs>\r\n");
    QString out;
    out.reserve(bytes / 2 + block.size());
    int n = 0;
    while (out.size() * 2 < bytes) {
        out += line;
        if (withBlocks && ++n % 8 == 0) out += block;
    }
    return out;
}

// Many openers without a closer: the shape that makes a naive rescan quadratic.
QString unclosedOpeners(qsizetype bytes) {
    QString out;
    const QString piece = QStringLiteral("<Objs x ");
    out.reserve(bytes / 2);
    while (out.size() * 2 < bytes) out += piece;
    return out;
}

void cleanOutput(benchmark::State& state, QString input) {
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::BoostService::_cleanPsOutput(input));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.size() * 2);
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
// 1, 5 and 10 MB: a linear cleaner takes ten times as long for ten times the input.
BENCHMARK(BM_CleanPsOutput_Blocks)->Arg(kMB)->Arg(5 * kMB)->Arg(10 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanPsOutput_NoBlocks)->Arg(10 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanPsOutput_Unclosed)->Arg(kMB)->Arg(10 * kMB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
