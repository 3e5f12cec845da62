#!/usr/bin/env bash
# Builds Vantrel for 64-bit Windows with mingw-w64 and runs the Windows tests under Wine, headless.
#
#   scripts/test_windows.sh [--build-only | --tests-only] [build folder]     (default: build/windows)
#
# --build-only builds (and packs) without running the tests; --tests-only runs the tests of a folder
# built before. scripts/test.sh builds while the Linux tests run, then tests.
#
# With the Windows SDK kit (Qt, QCoro, OpenSSL, SQLite and GoogleTest built for mingw-w64) in the
# folder VANTREL_WINKIT names, or in ../shared/winkit beside the repository or its main checkout
# (scripts/winkit_path.sh), the whole product is built: data/app.dll, vantrel_launcher.exe, vantrel_watchdog.exe, display_rescue_plugin.dll,
# vantrel_dev.exe and the Windows test programs; scripts/package_windows.sh then makes the zip that
# the smoke test unpacks and starts. Without the kit only the Qt-free programs (watchdog, graphics
# plug-in) and their tests are built, and one line says that the application's build was skipped.
#
# The Wine prefix lives inside the build folder; re-runs only rebuild what changed. VANTREL_TEST_JOBS
# sets how many test programs run at once (default: one per core).
set -euo pipefail

steps=all
case "${1:-}" in
    --build-only) steps=build; shift ;;
    --tests-only) steps=tests; shift ;;
esac
# The run under the virtual display below only tests.
[ -n "${VANTREL_TEST_WINDOWS_TESTS_ONLY:-}" ] && steps=tests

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

kit=$("$root/scripts/winkit_path.sh")

if [ "$steps" != tests ]; then
    if [ -n "$kit" ]; then
        mode="kit $kit"
    else
        mode="qt-free"
        echo "test_windows: no Windows SDK kit (VANTREL_WINKIT, ../shared/winkit): the application's Windows build (app.dll, vantrel_launcher, their tests, the package) was skipped; building the Qt-free programs only"
    fi
    # A folder configured for the other kind of build starts over (the toolchain cannot change).
    if [ "$(cat "$build/.vantrel-build-kind" 2>/dev/null)" != "$mode" ]; then
        rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles" "$build/build.ninja"
    fi
    # Each test program runs on a display and a Wine server of its own (scripts/wine_test_run.sh).
    emulator="$(command -v env);WINEPREFIX=$build/wineprefix;$root/scripts/wine_test_run.sh;$kit/wine-run.sh"
    if [ ! -f "$build/build.ninja" ]; then
        # Optimised, without debug information: the test programs each carry the whole application,
        # and linking them with debug information costs more than the optimiser.
        common=(-S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_BENCH=OFF
                -DVANTREL_WINEPREFIX="$build/wineprefix")
        if [ -n "$kit" ]; then
            cmake "${common[@]}" -DCMAKE_TOOLCHAIN_FILE="$kit/toolchain.cmake" -DVANTREL_WINKIT="$kit" \
                -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator"
        else
            cmake "${common[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
                -DVANTREL_QT_FREE_ONLY=ON
        fi
        echo "$mode" >"$build/.vantrel-build-kind"
    elif [ -n "$kit" ] && ! grep -qxF "CMAKE_CROSSCOMPILING_EMULATOR:UNINITIALIZED=$emulator" "$build/CMakeCache.txt"; then
        cmake -B "$build" -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" >/dev/null
    fi
    cmake --build "$build"
    if [ -n "$kit" ]; then
        "$root/scripts/package_windows.sh" "$build"
    fi
fi
[ "$steps" != build ] || exit 0

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko install prompts: the tests need neither. No debugger either: a program that
# crashes would otherwise wait for Wine's debugger until CTest's limit instead of failing at once.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export VANTREL_WINDOWS_BUILD="$build"
export VANTREL_WINKIT_FOUND="$kit"

run_tests() {
    set -euo pipefail
    # Another run of this build may be copying the prefix (scripts/wine_test_run.sh): it is prepared
    # while none does.
    exec 9>"$WINEPREFIX.copies.lock"
    flock 9
    if [ -n "$VANTREL_WINKIT_FOUND" ]; then
        # Creates the prefix once and gives it Wine's own fonts, before the tests start in parallel.
        "$VANTREL_WINKIT_FOUND/wine-run.sh" --init
    fi
    [ -f "$WINEPREFIX/system.reg" ] || echo "test_windows: creating the Wine prefix in $WINEPREFIX"
    # A server left running in this prefix (a run cut short) would never let the wait below end.
    wineserver -k 2>/dev/null || true
    wineboot >/dev/null 2>&1 || true
    # Each program runs on a hard-linked copy of this prefix (scripts/wine_test_run.sh): Wine must have
    # finished writing it first.
    wineserver -w 2>/dev/null || true
    exec 9>&-
    # The programs' copies go into a folder of this run's own, so that two runs of this build go side
    # by side and each removes only its own leftovers.
    mkdir -p "$VANTREL_WINDOWS_BUILD/wineruns"
    VANTREL_WINE_RUNS=$(mktemp -d "$VANTREL_WINDOWS_BUILD/wineruns/suite.XXXXXX")
    export VANTREL_WINE_RUNS
    local status=0
    # The programs under Wine wait more than they compute (at one per core both cores of a small
    # machine stood 60 % idle), so two more run at once than there are cores, as the Linux tests do.
    ctest --test-dir "$VANTREL_WINDOWS_BUILD" --output-on-failure -j "${VANTREL_TEST_JOBS:-$(($(nproc) + 2))}" || status=$?
    rm -rf "$VANTREL_WINE_RUNS"
    return "$status"
}

if [ -n "${DISPLAY:-}" ] || [ -n "${VANTREL_TEST_WINDOWS_TESTS_ONLY:-}" ]; then
    run_tests
else
    # Windows' platform plug-in, Direct3D and the notification area want an X display; a virtual one
    # will do, wide enough for the application's largest windows.
    # (xvfb-run goes through sh, which drops exported bash functions: the script runs again.)
    VANTREL_TEST_WINDOWS_TESTS_ONLY=1 xvfb-run -a -s "-screen 0 1920x1200x24" "${BASH_SOURCE[0]}" "$build"
fi
