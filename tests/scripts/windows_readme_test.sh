#!/usr/bin/env bash
# The read-me at the root of the Windows zip (scripts/windows_readme.sh) against made-up staged folders:
# written as Notepad reads it, and refused when the folder holds a program of ours it does not name.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
script=$root/scripts/windows_readme.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# A staged folder holding the given files (paths inside it).
stage() {
    rm -rf "$work/Vantrel"
    mkdir -p "$work/Vantrel/data"
    for file in "$@"; do
        mkdir -p "$(dirname "$work/Vantrel/$file")"
        : >"$work/Vantrel/$file"
    done
}

# The product as it ships: the read-me is written, says what to start, in French, for Notepad.
stage vantrel_watchdog.exe vantrel_launcher.exe display_rescue_plugin.dll data/app.dll Qt6Core.dll favicon.ico
"$script" "$work/Vantrel" 2>"$work/err" || fail "the shipped folder was refused: $(cat "$work/err")"
readme=$work/Vantrel/LISEZ-MOI.txt
[ -f "$readme" ] || fail "no LISEZ-MOI.txt at the folder's root"
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "no UTF-8 byte-order mark"
grep -q $'vantrel_watchdog\\.exe.*\r$' "$readme" || fail "the read-me does not name the watchdog on CRLF lines"
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] || fail "a line without CRLF"
grep -q 'Pour démarrer Vantrel, ouvrez vantrel_watchdog.exe' "$readme" || fail "the read-me does not say what to start"
grep -q 'speedtest.exe' "$readme" || fail "the read-me does not say where the speed-test tool goes"
! grep -q 'incomplète' "$readme" || fail "a complete folder's read-me says it is incomplete"
# The timer companion is not in this folder: the read-me says so; a folder that holds it says nothing.
grep -q 'timer_boost\\VantrelTimerBoost.exe n.est pas inclus' "$readme" || fail "the missing timer companion is not said"
stage vantrel_watchdog.exe vantrel_launcher.exe display_rescue_plugin.dll data/app.dll timer_boost/VantrelTimerBoost.exe
"$script" "$work/Vantrel" 2>"$work/err" || fail "the folder with the companion was refused: $(cat "$work/err")"
! grep -q 'VantrelTimerBoost.exe n.est pas inclus' "$readme" || fail "a present companion is said missing"
stage vantrel_watchdog.exe vantrel_launcher.exe display_rescue_plugin.dll data/app.dll Qt6Core.dll favicon.ico
"$script" "$work/Vantrel" 2>"$work/err" || fail "the shipped folder was refused: $(cat "$work/err")"

# A zip without the polling-rate driver or the temperature module says so in French in its read-me,
# still on CRLF lines, naming only what it lacks.
for lacks in -no-polling-driver -no-sensor-module -no-polling-driver-no-sensor-module; do
    "$script" "$work/Vantrel" "$lacks" 2>"$work/err" || fail "$lacks: refused: $(cat "$work/err")"
    grep -q 'Cette version est incomplète' "$readme" || fail "$lacks: the read-me does not say it is incomplete"
    [ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] || fail "$lacks: a line without CRLF"
    case $lacks in *polling*) want=1 ;; *) want=0 ;; esac
    [ "$(grep -c 'Vantrel OC' "$readme")" -eq "$want" ] || fail "$lacks: the driver's line is wrong"
    case $lacks in *sensor*) want=1 ;; *) want=0 ;; esac
    [ "$(grep -c 'LibreHardwareMonitor' "$readme")" -eq "$want" ] || fail "$lacks: the module's line is wrong"
done

# A program of ours the read-me does not name: the packaging stops.
stage vantrel_watchdog.exe vantrel_launcher.exe vantrel_helper.exe data/app.dll
status=0
"$script" "$work/Vantrel" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "a folder with an unnamed program was accepted"
grep -q 'vantrel_helper.exe' "$work/err" || fail "the refusal does not name the program: $(cat "$work/err")"

stage vantrel_watchdog.exe data/app.dll data/other.dll
status=0
"$script" "$work/Vantrel" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "a folder with an unnamed library in data was accepted"
echo "windows_readme: ok"
