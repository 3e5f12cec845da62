#!/usr/bin/env bash
# Configures and builds the Linux tree.
#
#   scripts/build.sh [--debug] [-DNAME=VALUE ...] [build arguments, e.g. a target]
#
# build/linux is the tested build, the one scripts/test.sh and CI run and scripts/run.sh starts:
# RelWithDebInfo, optimised as the Windows release is (NDEBUG included), with line tables
# (cmake/VantrelCompiler.cmake). --debug builds build/debug instead, unoptimised, for stepping through
# code in a debugger (add -DVANTREL_DEBUG_INFO=full for the locals); each tree keeps its own type, so
# switching between them never rebuilds either.
# Leading -D options are cache settings: the tree is configured again with them before the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/linux"
type=RelWithDebInfo
if [[ "${1:-}" == "--debug" ]]; then
    build="$root/build/debug"
    type=Debug
    shift
fi

settings=()
while (($# > 0)) && [[ "$1" == -D* ]]; do
    settings+=("$1")
    shift
done

# A tree configured before build/linux became the optimised one still says Debug: it is turned over once.
configured=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [[ ! -f "$build/build.ninja" || ${#settings[@]} -gt 0 || "$configured" != "$type" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=$type "${settings[@]}"
fi
cmake --build "$build" "$@"
