#!/usr/bin/env bash
# Sets up, checks the formatting, builds and runs every test: the Linux tests, then the Windows builds
# of the native programs and their tests under Wine.
#
#   scripts/test.sh               everything (what CI runs)
#   scripts/test.sh --sanitize    only the lifetime-heavy test programs, built with AddressSanitizer and
#                                 UndefinedBehaviorSanitizer in build/sanitize
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Screens, dialogs and the engine: where coroutines resume after widgets die and views outlive models.
# test_runner_e2e rebuilds the real engine after a device loss, in runner processes the watchdog starts.
# test_update: the installer download, whose hops, limits and cancel end replies under a waiting coroutine
# (a redirect loop once corrupted memory there).
sanitized_tests=(test_home test_account_dialog test_boost_screen test_cleaner_tab test_shell test_troubleshoot
    test_notifications test_runner test_runner_e2e test_update)

"$root/scripts/setup.sh"

if [[ "${1:-}" == "--sanitize" ]]; then
    build="$root/build/sanitize"
    if [[ ! -f "$build/build.ninja" ]]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON \
            -DVANTREL_BUILD_BENCH=OFF
    fi
    cmake --build "$build" --target "${sanitized_tests[@]}"
    # The first finding ends the program with an error (child processes too: they inherit these).
    # Leaks are not checked, since Qt and the font libraries keep caches until the process exits.
    export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:strict_string_checks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/support/ubsan_suppressions.txt
    export QT_QPA_PLATFORM=offscreen
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    failed=()
    passed=0
    for t in "${sanitized_tests[@]}"; do
        echo "== $t (AddressSanitizer, UndefinedBehaviorSanitizer)"
        if "$build/bin/$t" --gtest_brief=1 2>&1 | tee "$log"; then
            count=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$/\1/p' "$log" | tail -n 1)
            passed=$((passed + ${count:-0}))
        else
            failed+=("$t")
        fi
    done
    if ((${#failed[@]} > 0)); then
        echo "sanitize: test programs with a failure or a finding: ${failed[*]}" >&2
        exit 1
    fi
    echo "sanitize: $passed passed, 0 failed"
    exit 0
fi

# The script-execution tests run the composed PowerShell under PowerShell 7 (scripts/setup_pwsh.sh).
export VANTREL_PWSH="$root/build/tools/pwsh/pwsh"
if [[ -n "${CI:-}" && ! -x "$VANTREL_PWSH" ]]; then
    echo "test: no PowerShell 7 at $VANTREL_PWSH; scripts/setup_pwsh.sh installs it (it needs the .NET SDK)" >&2
    exit 1
fi

# An empty compiler cache (a new machine) has nothing for ccache's preprocessor pass to find: its depend
# mode hashes the compiler's own dependency list instead and saves running the preprocessor once more per
# file. A cache that holds something keeps the usual mode, whose preprocessed hits serve other folders.
if command -v ccache >/dev/null 2>&1 &&
    [[ "$(ccache --print-stats 2>/dev/null | sed -n 's/^files_in_cache\t//p')" == 0 ]]; then
    export CCACHE_DEPEND=true
fi

"$root/scripts/check_format.sh"
"$root/scripts/check_awaits.py"
"$root/scripts/check_builders.py"
"$root/scripts/setup_pscheck.sh" "$root/build/linux"
# The tests run the optimised build (build/linux, RelWithDebInfo, as the Windows release): what the
# optimiser does with undefined behaviour shows here, not first in the Windows release.
# CI fails on any compiler warning; a developer's build only shows them.
if [[ -n "${CI:-}" ]]; then
    "$root/scripts/build.sh" -DVANTREL_WARNINGS_AS_ERRORS=ON
else
    "$root/scripts/build.sh"
fi

cores=$(nproc)
# The Linux tests run a program (or a shard of one) a process; the PowerShell shards keep the cores
# busy, but a program whose cases wait (a wizard holding a device, a fake server's answer, a child
# program) holds its slot, so two more run at once than there are cores. Whatever CPU they leave goes to the Windows
# build, which runs beside them at a lower priority, its output in a log shown once the tests are done
# (docs/build.md, "What CI's run costs").
linux_jobs=$((cores + 2))
windows=
if [[ -x "$root/scripts/test_windows.sh" ]]; then
    windows="$root/build/windows"
    windows_log="$root/build/windows-build.log"
    mkdir -p "$windows"
    setsid nice -n 10 bash -c 'start=$(date +%s); status=0; "$1" --build-only "$2" || status=$?
        echo "test: the Windows build ended after $(($(date +%s) - start)) s"; exit "$status"' \
        _ "$root/scripts/test_windows.sh" "$windows" >"$windows_log" 2>&1 &
    windows_build=$!
    # A run cut short takes the build with it.
    trap 'kill -- -"$windows_build" 2>/dev/null || true' EXIT
    echo "test: the Windows build runs beside the Linux tests; its log: $windows_log"
fi

# Every test runs, so every script is collected: an exception of the script check that excused none is stale.
status=0
VANTREL_PSCHECK_COMPLETE=1 ctest --test-dir "$root/build/linux" --output-on-failure -j "$linux_jobs" --timeout 300 ||
    status=$?

if [[ -n "$windows" ]]; then
    windows_status=0
    wait "$windows_build" || windows_status=$?
    trap - EXIT
    echo "== the Windows build (beside the Linux tests)"
    cat "$windows_log"
    if ((windows_status != 0)); then
        echo "test: the Windows build failed" >&2
        exit 1
    fi
    # The Windows tests run even after a Linux failure: the run reports both.
    "$root/scripts/test_windows.sh" --tests-only "$windows" || status=1
fi
exit "$status"
