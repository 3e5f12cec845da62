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
. "$root/bench/wine_package_session.sh"
wine_session_check wine_temperatures "$prefix_source" python3:python3

work=$(mktemp -d /tmp/wine_temperatures.XXXXXX)
standin_pid=""
cleanup() {
    wine_session_stop "$work"
    [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

python3 "$root/scripts/walk_standin.py" serve "$port" "$work/walk.log" >"$work/standin.out" 2>&1 &
standin_pid=$!
sleep 1
kill -0 "$standin_pid" 2>/dev/null || { echo "wine_temperatures: the stand-in could not listen on $port" >&2; exit 1; }

wine_session_start wine_temperatures "$source" "$prefix_source" "$work"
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
