#!/usr/bin/env bash
# Configures and builds the Linux tree (build/linux). Extra arguments go to the build (e.g. a target).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/linux"

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
fi
cmake --build "$build" "$@"
