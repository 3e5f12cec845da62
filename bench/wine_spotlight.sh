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
# Every tool it needs, with the Debian package that has it. scripts/setup.sh installs the project's
# packages, among them xvfb and wine; openbox and xdotool serve this bench alone, so it does not: they
# are named here, all the missing ones at once, with the command that installs them.
missing=() packages=()
for need in Xvfb:xvfb openbox:openbox xdotool:xdotool wine:wine wineserver:wine unzip:unzip bc:bc \
    pgrep:procps; do
    tool=${need%%:*} package=${need#*:}
    command -v "$tool" >/dev/null 2>&1 && continue
    missing+=("$tool")
    [[ " ${packages[*]} " == *" $package "* ]] || packages+=("$package")
done
if ((${#missing[@]} > 0)); then
    {
        echo "wine_spotlight: missing ${missing[*]}."
        echo "  scripts/setup.sh does not install openbox and xdotool (only this bench needs them); install"
        echo "  what is missing with: sudo apt-get install --no-install-recommends ${packages[*]}"
    } >&2
    exit 1
fi
[ -f "$prefix_source/system.reg" ] || { echo "wine_spotlight: no prepared prefix in $prefix_source" >&2; exit 1; }

work=$(mktemp -d /tmp/wine_spotlight.XXXXXX)
xvfb_pid="" wm_pid=""
cleanup() {
    WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$work/prefix" wineserver -w >/dev/null 2>&1 || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

if [ -f "$source" ]; then
    (cd "$work" && unzip -q "$source")
    app="$work/Vantrel"
else
    app="$source/Vantrel"
fi
cp -a "$prefix_source" "$work/prefix"
rm -f "$work/prefix/wineserver"
# The shell folders Wine links to the Linux home get folders of their own: the store starts empty.
for folder in "$work/prefix"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Templates,Videos}; do
    if [ -L "$folder" ]; then rm -f "$folder"; mkdir -p "$folder"; fi
done

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
openbox >/dev/null 2>&1 &
wm_pid=$!
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
(cd "$app" && wine vantrel_watchdog.exe >/dev/null 2>&1 &)

launcher=""
for _ in $(seq 1 120); do
    for pid in $(pgrep -f 'vantrel_launcher.exe' || true); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$work/prefix"; then launcher=$pid; fi
    done
    [ -n "$launcher" ] && break
    sleep 1
done
[ -n "$launcher" ] || { echo "wine_spotlight: the launcher did not start" >&2; exit 1; }

window=""
for _ in $(seq 1 60); do
    window=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 1
done
[ -n "$window" ] || { echo "wine_spotlight: no window" >&2; exit 1; }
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
