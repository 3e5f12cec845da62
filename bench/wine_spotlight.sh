#!/usr/bin/env bash
# The home screen's first-run tutorial of the Windows package under Wine: the processor time of
# vantrel_launcher.exe (utime + stime from /proc/<pid>/stat, every thread) as a share of one core, on
# each of the tutorial's 7 steps, with no input.
#
#   bench/wine_spotlight.sh <folder holding Vantrel/ or the zip> [seconds=15]
#
# A fresh copy of the Windows build's prepared Wine prefix (build/windows/wineprefix, which
# scripts/test_windows.sh creates), an Xvfb display of its own with openbox (a window manager, as on a
# desktop), no web service (the product's address is not reached from here: there is no internet).
# The name prompt is answered with xdotool, then Right moves through the steps. Needs xvfb, openbox,
# xdotool and wine (Debian's packages; openbox and xdotool are not among what scripts/setup.sh installs:
# the script names what is missing and stops).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source=$(realpath "${1:?the unpacked package folder or its zip}")
seconds=${2:-15}
prefix_source=${VANTREL_BENCH_PREFIX:-$root/build/windows/wineprefix}
. "$root/bench/wine_package_session.sh"
wine_session_check wine_spotlight "$prefix_source"

work=$(mktemp -d /tmp/wine_spotlight.XXXXXX)
cleanup() {
    wine_session_stop "$work"
    rm -rf "$work"
}
trap cleanup EXIT
wine_session_start wine_spotlight "$source" "$prefix_source" "$work"
# The name prompt waits over the splash until the modules are loaded.
sleep 20
eval "$(xdotool getwindowgeometry --shell "$window")"
# The prompt's field, in the middle of the window and a little below.
xdotool mousemove $((X + WIDTH * 28 / 100)) $((Y + HEIGHT * 49 / 100)) click 1
sleep 0.5
xdotool type --delay 50 "Alex"
xdotool key Return
sleep 10

share() {
    local hz before after start end
    hz=$(getconf CLK_TCK)
    before=$(awk '{print $14 + $15}' "/proc/$launcher/stat")
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(awk '{print $14 + $15}' "/proc/$launcher/stat")
    end=$(date +%s.%N)
    echo "scale=2; 100 * ($after - $before) / $hz / ($end - $start)" | bc
}

echo "load average $(cut -d' ' -f1 /proc/loadavg), $seconds s per step"
for step in 1 2 3 4 5 6 7; do
    [ "$step" -gt 1 ] && { xdotool key Right; sleep 3; }
    echo "tutorial step $step: $(share) % of a core"
done
