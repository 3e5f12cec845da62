#!/usr/bin/env bash
# What a cold build costs: CPU time (user + system), wall time, the ten costliest files, the costliest
# targets and any precompiled header, so that a regression shows before CI meets it.
#
#   scripts/build_cost.sh [-j N] [--windows] [build folder]
#
# Without --windows: the Linux tree as scripts/build.sh builds it (default folder build/cost). With
# --windows: the Windows build as scripts/test_windows.sh makes it with the Windows SDK kit (default
# folder build/cost-windows; the kit as that script finds it). The folder is configured afresh and
# built with the compiler cache off; the usual build folders and the cache are left alone.
# `taskset -c 0,1 scripts/build_cost.sh -j 2` gives the figure of a 2-core machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

jobs=$(nproc)
windows=
while [[ "${1:-}" == -* ]]; do
    case $1 in
        -j) jobs=$2; shift 2 ;;
        --windows) windows=1; shift ;;
        *) echo "build_cost: unknown option $1" >&2; exit 2 ;;
    esac
done

"$root/scripts/setup.sh"
if [[ -n "$windows" ]]; then
    build=${1:-$root/build/cost-windows}
    kit=$("$root/scripts/winkit_path.sh")
    [[ -n "$kit" ]] || { echo "build_cost: no Windows SDK kit (VANTREL_WINKIT, ../shared/winkit)" >&2; exit 1; }
    rm -rf "$build"
    # The configuration of scripts/test_windows.sh.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_BENCH=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$kit/toolchain.cmake" -DVANTREL_WINKIT="$kit" -DWINKIT_USE_WINE=OFF >/dev/null
else
    build=${1:-$root/build/cost}
    rm -rf "$build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi

timing=$(mktemp)
trap 'rm -f "$timing"' EXIT
CCACHE_DISABLE=1 /usr/bin/time -f '%e %U %S' -o "$timing" ninja -C "$build" -j "$jobs" >/dev/null
read -r wall user sys <"$timing"

awk -v wall="$wall" -v user="$user" -v sys="$sys" -v jobs="$jobs" 'BEGIN {
    printf "Cold build with %d jobs: %.1f CPU-minutes (user %.0f s + system %.0f s), %.1f minutes of wall time\n",
        jobs, (user + sys) / 60, user, sys, wall / 60
}'

# The Ninja log holds one line per edge: start and end in ms, then the output. Edges sharing one
# command (moc's several outputs) appear once per output; count each command once.
log="$build/.ninja_log"
echo
echo "Ten costliest files (seconds of wall time each, at $jobs jobs):"
awk 'NR > 1 && $4 ~ /\.o(bj)?$/ && !seen[$5]++ { printf "%7.1f  %s\n", ($2 - $1) / 1000, $4 }' "$log" |
    sort -rn | head -10

echo
echo "Costliest targets (sum over their files and link, seconds):"
awk 'NR > 1 && !seen[$5]++ {
        out = $4; d = ($2 - $1) / 1000
        if (match(out, /CMakeFiles\/[^\/]+\.dir\//)) {
            t = substr(out, RSTART + 11, RLENGTH - 16)
        } else if (out ~ /^bin\// || out ~ /\.(so|dll|exe)$/) {
            n = split(out, parts, "/"); t = parts[n]; sub(/\.(so|dll|exe)$/, "", t)
        } else next
        cost[t] += d
     }
     END { for (t in cost) printf "%7.1f  %s\n", cost[t], t }' "$log" | sort -rn | head -10

echo
pch=$(find "$build" -name '*.gch' -printf '%s %p\n' | awk '{ printf "%7.1f MB  %s\n", $1 / 1048576, $2 }')
if [[ -n "$pch" ]]; then
    echo "Precompiled headers:"
    echo "$pch"
else
    echo "Precompiled headers: none"
fi
