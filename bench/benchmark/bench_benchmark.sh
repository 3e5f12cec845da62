#!/usr/bin/env bash
# Builds bench_benchmark in Release and runs it. Installs Debian's mbw, fio and sysbench first when
# they are missing, the references the figures are printed beside; CI never runs this and never
# installs them.
#
#   bench/benchmark/bench_benchmark.sh [runs=5] [--skip-run] [--only=memory,disk,cpu,mapping,run]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

missing=()
for tool in mbw fio sysbench; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ -n "${CI:-}" ]; then
        echo "bench_benchmark: ${missing[*]} missing; benchmarks install nothing under CI" >&2
        exit 1
    fi
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    # Another apt may hold the lock for a while: wait for it.
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        if "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then break; fi
        [ "$attempt" -eq 10 ] && exit 1
        echo "bench_benchmark: apt busy, retrying in 30 s" >&2
        sleep 30
    done
fi

build="$root/build/release"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target bench_benchmark
exec "$build/bin/bench_benchmark" "$@"
