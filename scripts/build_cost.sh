#!/usr/bin/env bash
# What CI's run (.ci/run, scripts/test.sh) costs, stage by stage, from a clean clone with the compiler
# cache off: wall time, CPU time (user + system) and the load of the machine while each stage ran, and
# from the CPU time an estimate for CI's machine (2 cores, empty cache). Then the ten costliest files
# and targets of each build.
#
#   scripts/build_cost.sh [options] [folder]       (default folder: build/cost)
#
#   -j N                 build jobs (default: one per core); the tests run as scripts/test.sh runs them
#   --cores N            cores of the machine the estimate is for (default 2, CI's)
#   --linux-only         leave out the Windows stages
#   --no-tests           build only: leave out both test runs
#   --no-windows-tests   leave out the Windows test run (Wine)
#   --ctest-args "..."   extra arguments for the Linux test run (e.g. -E 'runner_e2e|windows_smoke')
#
# The folder receives src/ (a clone of the committed HEAD: uncommitted changes are not measured),
# linux/ and windows/ (build folders, configured afresh) and cost.log. Every compile and link goes
# through cmake/VantrelCostProbe.cmake's probe, which records its CPU time; the rest of a build's time
# (configure checks, moc, rcc, layer checks) is the generators' row.
#
# Wall time on a shared, loaded machine says little about CI: a 2-core machine runs the build stages
# as fast as two cores get through their CPU time, so the estimate divides it by the cores. The test
# stages mostly wait (timers, child programs, Wine creating windows), so theirs is the larger of that
# and their wall time here at the same parallelism, which leans high under load.
# `taskset -c 0,1 scripts/build_cost.sh -j 2` measures a 2-core machine directly, on a quiet one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

jobs=$(nproc)
cores=2
windows=1
tests=1
windows_tests=1
ctest_args=()
while [[ "${1:-}" == -* ]]; do
    case $1 in
        -j) jobs=$2; shift 2 ;;
        --cores) cores=$2; shift 2 ;;
        --linux-only) windows=; shift ;;
        --no-tests) tests=; windows_tests=; shift ;;
        --no-windows-tests) windows_tests=; shift ;;
        --ctest-args) read -r -a ctest_args <<<"$2"; shift 2 ;;
        *) echo "build_cost: unknown option $1" >&2; exit 2 ;;
    esac
done
out=${1:-$root/build/cost}
mkdir -p "$out"
out=$(cd "$out" && pwd)

kit=
if [[ -n "$windows" ]]; then
    kit=$("$root/scripts/winkit_path.sh")
    [[ -n "$kit" ]] || { echo "build_cost: no Windows SDK kit (VANTREL_WINKIT, ../shared/winkit); use --linux-only" >&2; exit 1; }
fi

"$root/scripts/setup.sh" >/dev/null
rm -rf "$out/src" "$out/linux" "$out/windows" "$out/cost.log" "$out/load.log"
git clone --quiet --no-hardlinks "$root" "$out/src"
git -C "$out/src" checkout --quiet --detach "$(git -C "$root" rev-parse HEAD)"
src=$out/src
log=$out/cost.log
export CCACHE_DISABLE=1
# The clone has no PowerShell 7 of its own; the tests use this tree's, as scripts/test.sh does.
export VANTREL_PWSH="$root/build/tools/pwsh/pwsh"

# The load average every 5 s, for the load column.
(while true; do echo "$(date +%s) $(cut -d' ' -f1 /proc/loadavg)"; sleep 5; done) >"$out/load.log" &
sampler=$!
trap 'kill "$sampler" 2>/dev/null || true' EXIT

# stage NAME command...: runs the command, logging "NAME start end user sys" (user and system time of
# the command and every process it waited for).
stage() {
    local name=$1 start times
    shift
    start=$(date +%s)
    times=$(mktemp)
    /usr/bin/time -f '%U %S' -o "$times" "$@"
    echo "$name $start $(date +%s) $(cat "$times")" >>"$log"
    rm -f "$times"
}

probe=(-DCMAKE_PROJECT_INCLUDE="$root/cmake/VantrelCostProbe.cmake")
stage format "$src/scripts/check_format.sh"
stage configure cmake -S "$src" -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTREL_WARNINGS_AS_ERRORS=ON "${probe[@]}" >/dev/null
stage build ninja -C "$out/linux" -j "$jobs" >/dev/null
if [[ -n "$tests" ]]; then
    stage tests ctest --test-dir "$out/linux" -j "$jobs" --timeout 300 "${ctest_args[@]}" >"$out/linux-tests.txt" || true
fi
if [[ -n "$windows" ]]; then
    # The configuration of scripts/test_windows.sh.
    win=$out/windows
    stage windows-build bash -c '
        cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_BENCH=OFF \
            -DVANTREL_WINEPREFIX="$2/wineprefix" -DCMAKE_TOOLCHAIN_FILE="$3/toolchain.cmake" \
            -DVANTREL_WINKIT="$3" "$4" \
            -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v env);WINEPREFIX=$2/wineprefix;$3/wine-run.sh" >/dev/null &&
        echo "kit $3" >"$2/.vantrel-build-kind" &&
        ninja -C "$2" -j "$5" >/dev/null && "$1/scripts/package_windows.sh" "$2" >/dev/null' \
        _ "$src" "$win" "$kit" "${probe[0]}" "$jobs"
    if [[ -n "$windows_tests" ]]; then
        stage windows-tests "$src/scripts/test_windows.sh" "$win" >"$out/windows-tests.txt" 2>&1 || true
    fi
fi
kill "$sampler" 2>/dev/null || true

# Per stage: wall and CPU seconds, mean load, estimate. The builds are split by what their probe saw.
awk -v cores="$cores" -v jobs="$jobs" -v load="$out/load.log" \
    -v linux_probe="$out/linux/cost_probe.log" -v windows_probe="$out/windows/cost_probe.log" '
    function mean_load(from, to,   n, s, line, f) {
        n = 0; s = 0
        while ((getline line < load) > 0) {
            split(line, f, " ")
            if (f[1] >= from && f[1] <= to) { n++; s += f[2] }
        }
        close(load)
        return n ? s / n : 0
    }
    # Reads a probe log into part[] (CPU seconds of the app libraries, tests and other compiles, links).
    function split_build(file,   line, f, out, what) {
        delete part
        while ((getline line < file) > 0) {
            split(line, f, " "); out = f[5]
            if (f[1] == "link") what = "link"
            else if (out ~ /^app\/CMakeFiles\/app(_core|_ui)?\.dir\//) what = "app libraries"
            else if (out ~ /^tests\/CMakeFiles\/test/ || out ~ /gtest|gmock/) what = "tests compile"
            else what = "other programs compile"
            part[what] += f[2] + f[3]
        }
        close(file)
    }
    function row(name, wall, cpu, l, est) {
        printf "%-40s %8.0f %8.0f %7.1f %10.0f\n", name, wall, cpu, l, est
        total_wall += wall; total_cpu += cpu; total_est += est
    }
    function build_rows(prefix, file, wall, cpu, l,   n, rest) {
        split_build(file)
        if (cpu <= 0) cpu = 0.001
        n = split("app libraries|tests compile|other programs compile|link", names, "|")
        rest = cpu
        for (i = 1; i <= n; i++) {
            c = part[names[i]] + 0; rest -= c
            row(prefix names[i], wall * c / cpu, c, l, c / cores)
        }
        row(prefix "generators, configure, packaging", wall * rest / cpu, rest, l, rest / cores)
    }
    BEGIN {
        printf "%-40s %8s %8s %7s %10s\n", "stage", "wall s", "CPU s", "load", cores "-core est s"
    }
    {
        name = $1; wall = $3 - $2; cpu = $4 + $5; l = mean_load($2, $3)
        if (name == "build") build_rows("linux ", linux_probe, wall, cpu, l)
        else if (name == "windows-build") build_rows("windows ", windows_probe, wall, cpu, l)
        else if (name == "tests" || name == "windows-tests") {
            est = cpu / cores; lat = wall * jobs / cores
            row(name == "tests" ? "linux tests" : "windows tests", wall, cpu, l, est > lat ? est : lat)
        } else row(name, wall, cpu, l, cpu)
    }
    END {
        printf "%-40s %8.0f %8.0f %7s %10.0f  (%.1f min)\n", "whole run", total_wall, total_cpu, "", total_est, total_est / 60
        print ""
        print "Wall times are this machine'\''s, at its load (mean load average per stage): not CI'\''s figure."
        print "The estimate is for " cores " cores with an empty cache: CPU seconds / " cores " for builds and the"
        print "single-threaded steps'\'' CPU seconds; for tests the larger of that and the wall time here"
        print "scaled from " jobs " to " cores " jobs at once (leans high under load)."
    }' "$log"

for b in linux windows; do
    [[ -f "$out/$b/.ninja_log" ]] || continue
    echo
    echo "Ten costliest compiles and links of the $b build (CPU seconds):"
    awk '{ printf "%7.1f  %s\n", $2 + $3, $5 }' "$out/$b/cost_probe.log" | sort -rn | head -10
done
[[ -n "$tests" ]] && echo && echo "Test results: $out/linux-tests.txt${windows_tests:+, $out/windows-tests.txt}"
exit 0
