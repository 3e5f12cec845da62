#!/usr/bin/env bash
# Configures and builds the Linux tree (build/linux).
#
#   scripts/build.sh [-DNAME=VALUE ...] [build arguments, e.g. a target]
#
# Leading -D options are cache settings: the tree is configured again with them before the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/linux"

settings=()
while (($# > 0)) && [[ "$1" == -D* ]]; do
    settings+=("$1")
    shift
done

if [[ ! -f "$build/build.ninja" || ${#settings[@]} -gt 0 ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${settings[@]}"
fi
cmake --build "$build" "$@"
