#pragma once

// BenchmarkService: the system benchmark and its history. Its operations are grouped by feature in the
// headers of this folder; all of them share the namespace vantrel::BenchmarkService.
#include "app/services/benchmark/benchmark_gpu.h"
#include "app/services/benchmark/benchmark_history.h"
#include "app/services/benchmark/benchmark_history_merge.h"
#include "app/services/benchmark/benchmark_run.h"
#include "app/services/benchmark/benchmark_scores.h"
#include "app/services/benchmark/benchmark_workloads.h"
#include "app/services/benchmark/winsat_parser.h"
