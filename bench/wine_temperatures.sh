#!/usr/bin/env bash
# The boost screen's temperatures tab of the Windows package under Wine, signed in, at rest: the
# processor time of vantrel_launcher.exe (utime + stime from /proc/<pid>/stat, every thread, ended
# threads included) as a share of one core, and that of its ended children (cutime + cstime: the
# PowerShell starts and their console hosts), over a few samples, with the load average.
#
#   bench/wine_temperatures.sh <zip or folder holding Vantrel/> [samples=3] [seconds=20] [port=18931]
#
# The package must be built to talk to the walk stand-in (docs/developer_aids.md, "Walking the
# application signed in"): -DVANTREL_API_BASE_URL=http://127.0.0.1:<port> and the same for
# -DVANTREL_WEB_SITE_URL. Wine's PowerShell is a stand-in that exits at once, so the tab shows why its
# sensors were not read and the sensor reader dies at each start: the figure is the tab's refresh, its
# view and the reader's restarts. A fresh copy of the Windows build's prepared Wine prefix
# (build/windows/wineprefix, which scripts/test_windows.sh creates), an Xvfb display of its own with
# openbox, the stand-in on 127.0.0.1:<port>. The clicks are placed from the window's geometry (the window
# at its 1100 x 720): the name prompt, the home tutorial skipped, Mode Boost, the sign-in, the boost
# tutorial skipped, "Entretien du PC", "Températures". VANTREL_BENCH_SHOT=<file.png> keeps a picture of
# the screen before the samples (needs ImageMagick's convert and x11-apps' xwd). Needs xvfb, openbox,
# xdotool, wine, python3 (Debian's packages; openbox and xdotool are not among what scripts/setup.sh
# installs: the script names what is missing and stops).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source=$(realpath "${1:?the package zip or its unpacked folder}")
samples=${2:-3}
seconds=${3:-20}
port=${4:-18931}
prefix_source=${VANTREL_BENCH_PREFIX:-$root/build/windows/wineprefix}
missing=() packages=()
for need in Xvfb:xvfb openbox:openbox xdotool:xdotool wine:wine wineserver:wine unzip:unzip bc:bc \
    pgrep:procps python3:python3; do
    tool=${need%%:*} package=${need#*:}
    command -v "$tool" >/dev/null 2>&1 && continue
    missing+=("$tool")
    [[ " ${packages[*]} " == *" $package "* ]] || packages+=("$package")
done
if ((${#missing[@]} > 0)); then
    {
        echo "wine_temperatures: missing ${missing[*]}."
        echo "  install what is missing with: sudo apt-get install --no-install-recommends ${packages[*]}"
    } >&2
    exit 1
fi
[ -f "$prefix_source/system.reg" ] || { echo "wine_temperatures: no prepared prefix in $prefix_source" >&2; exit 1; }

work=$(mktemp -d /tmp/wine_temperatures.XXXXXX)
xvfb_pid="" wm_pid="" standin_pid=""
cleanup() {
    WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$work/prefix" wineserver -w >/dev/null 2>&1 || true
    [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

python3 "$root/scripts/walk_standin.py" serve "$port" "$work/walk.log" >"$work/standin.out" 2>&1 &
standin_pid=$!
sleep 1
kill -0 "$standin_pid" 2>/dev/null || { echo "wine_temperatures: the stand-in could not listen on $port" >&2; exit 1; }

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
[ -n "$launcher" ] || { echo "wine_temperatures: the launcher did not start" >&2; exit 1; }
window=""
for _ in $(seq 1 60); do
    window=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 1
done
[ -n "$window" ] || { echo "wine_temperatures: no window" >&2; exit 1; }
# The name prompt waits over the splash until the modules are loaded.
sleep 20
eval "$(xdotool getwindowgeometry --shell "$window")"
at() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep "${3:-2}"; }
at 548 351 0.5                    # the name prompt's field
xdotool type --delay 50 "Alex"
xdotool key Return
sleep 8
at 1005 668 3                     # "Passer le tutoriel"
at 118 125 4                      # "Mode Boost": signed out, the account dialog
xdotool type --delay 40 "promeneur"
xdotool key Tab
xdotool type --delay 40 "secret"
xdotool key Return
# The boost screen and its tutorial come a while after the sign-in on a loaded machine.
sleep 20
grep -q '"login"' "$work/walk.log" || { echo "wine_temperatures: no sign-in reached the stand-in on $port" >&2; exit 1; }
at 1005 668 3                     # the boost tutorial's "Passer le tutoriel"
at 86 261 2                       # "Entretien du PC"
at 734 382 1                      # the stand-in's notification, where it shows: "OK"
at 95 298 10                      # "Températures"
if [ -n "${VANTREL_BENCH_SHOT:-}" ] && command -v xwd >/dev/null && command -v convert >/dev/null; then
    xwd -root -silent | convert xwd:- "$VANTREL_BENCH_SHOT" || true
fi

hz=$(getconf CLK_TCK)
echo "wine_temperatures: $samples samples of $seconds s, the temperatures tab shown"
for sample in $(seq 1 "$samples"); do
    read -r own0 children0 < <(awk '{print $14 + $15, $16 + $17}' "/proc/$launcher/stat")
    load0=$(cut -d' ' -f1 /proc/loadavg)
    start=$(date +%s.%N)
    sleep "$seconds"
    read -r own1 children1 < <(awk '{print $14 + $15, $16 + $17}' "/proc/$launcher/stat")
    load1=$(cut -d' ' -f1 /proc/loadavg)
    end=$(date +%s.%N)
    own=$(echo "scale=2; 100 * ($own1 - $own0) / $hz / ($end - $start)" | bc)
    children=$(echo "scale=2; 100 * ($children1 - $children0) / $hz / ($end - $start)" | bc)
    echo "sample $sample: launcher $own % of a core, ended children $children %, load average $load0 -> $load1"
done
