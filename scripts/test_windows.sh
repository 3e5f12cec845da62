#!/usr/bin/env bash
# Builds the Qt-free programs (watchdog, graphics plug-in, Win32 layers) as Windows programs with
# mingw-w64 and runs their tests under Wine, headless.
#
#   scripts/test_windows.sh [build folder]     (default: build/windows)
#
# The Wine prefix lives inside the build folder; re-runs only rebuild what changed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)

missing=()
for tool in cmake ninja x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ -z "${DISPLAY:-}" ] && ! command -v xvfb-run >/dev/null 2>&1; then missing+=(xvfb-run); fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "test_windows: missing ${missing[*]} (install mingw-w64, wine, xvfb with the setup script)" >&2
    exit 1
fi

if [ -n "${VANTREL_TEST_WINDOWS_TESTS_ONLY:-}" ]; then
    :  # second pass under the virtual display: build done already
elif [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Debug \
        -DVANTREL_QT_FREE_ONLY=ON \
        -DVANTREL_WINEPREFIX="$build/wineprefix"
fi
[ -n "${VANTREL_TEST_WINDOWS_TESTS_ONLY:-}" ] || cmake --build "$build"

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko install prompts: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
export VANTREL_WINDOWS_BUILD="$build"

run_tests() {
    set -euo pipefail
    [ -f "$WINEPREFIX/system.reg" ] || echo "test_windows: creating the Wine prefix in $WINEPREFIX"
    # One server for all the test programs instead of one per start; ended when the tests are.
    # Its session (services, desktop) starts here, so that no test's output pipe is held by it.
    wineserver -p 2>/dev/null || true  # a server left running in this prefix is reused
    wineboot >/dev/null 2>&1 || true
    local status=0
    ctest --test-dir "$VANTREL_WINDOWS_BUILD" --output-on-failure -j "$(nproc)" || status=$?
    wineserver -k || true
    return "$status"
}

if [ -n "${DISPLAY:-}" ] || [ -n "${VANTREL_TEST_WINDOWS_TESTS_ONLY:-}" ]; then
    run_tests
else
    # Direct3D and the notification-area window want an X display; a virtual one will do.
    # (xvfb-run goes through sh, which drops exported bash functions: the script runs again.)
    VANTREL_TEST_WINDOWS_TESTS_ONLY=1 xvfb-run -a -s "-screen 0 1280x1024x24" "${BASH_SOURCE[0]}" "$build"
fi
