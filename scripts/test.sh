#!/usr/bin/env bash
# Sets up, checks the formatting, builds and runs every test: the Linux tests, then the Windows builds
# of the native programs and their tests under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh"
"$root/scripts/check_format.sh"
"$root/scripts/setup_pscheck.sh" "$root/build/linux"
# CI fails on any compiler warning; a developer's build only shows them.
if [[ -n "${CI:-}" ]]; then
    "$root/scripts/build.sh" -DVANTREL_WARNINGS_AS_ERRORS=ON
else
    "$root/scripts/build.sh"
fi

jobs=$(nproc)
ctest --test-dir "$root/build/linux" --output-on-failure -j "$jobs" --timeout 300

if [[ -x "$root/scripts/test_windows.sh" ]]; then
    "$root/scripts/test_windows.sh" "$root/build/windows"
fi
