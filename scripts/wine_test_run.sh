#!/usr/bin/env bash
# Runs one Windows test program under Wine on a display and a Wine server of its own:
#
#   WINEPREFIX=<prepared prefix> scripts/wine_test_run.sh <kit>/wine-run.sh program.exe [arguments...]
#
# CTest starts the Windows test programs side by side. On one display and one Wine server they share
# the pointer, the keyboard focus, the active window and machine-wide object names: a program that
# warps the pointer or shows a window takes them from the others, and cases that were right failed
# depending on what ran beside them. Here each program gets a virtual X display (Xvfb) and a copy of
# the prepared prefix made of hard links (instant, a few megabytes), hence its own Wine server. The
# prefix must have been prepared once before (scripts/test_windows.sh does): a copy made while Wine
# still writes the original would be incomplete.
set -uo pipefail

base=${WINEPREFIX:?WINEPREFIX names the prepared prefix}
if [ ! -f "$base/system.reg" ]; then
    echo "wine_test_run: $base is not a prepared Wine prefix (run scripts/test_windows.sh)" >&2
    exit 1
fi

# scripts/test_windows.sh names a folder per test run, so that two runs of one build go side by side.
runs=${VANTREL_WINE_RUNS:-"$(dirname "$base")/wineruns"}
mkdir -p "$runs"
run=$(mktemp -d "$runs/run.XXXXXX")
xvfb_pid=""
cleanup() {
    WINEPREFIX="$run/prefix" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$run/prefix" wineserver -w >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$run"
}
trap cleanup EXIT

# The programs write their own files only under fresh names, so the linked originals stay as prepared.
# The registry files are real copies: a Wine server writes a registry file that has other links in
# place rather than replacing it, so every server would rewrite the prepared prefix's registry, and
# servers saving at once left it cut short for every later run. Another file system cannot hold the
# links.
# Copied while no one prepares the prefix (the lock test_windows.sh and smoke.sh take to prepare it).
{
    flock -s 9
    cp -al "$base" "$run/prefix" 2>/dev/null || cp -a "$base" "$run/prefix"
    for hive in "$run/prefix"/*.reg; do
        [ -f "$hive" ] && cp --remove-destination "$base/$(basename "$hive")" "$hive"
    done
} 9>"$base.copies.lock"
rm -f "$run/prefix/wineserver"
# Wine links the user's Documents and the other shell folders to the Linux home: what the programs keep
# there (the application's store) would land in the home of whoever runs the tests, and a real Vantrel's
# there would be theirs to change. Each run gets folders of its own, gone with it.
for shell_folder in "$run/prefix"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Templates,Videos}; do
    if [ -L "$shell_folder" ]; then
        rm -f "$shell_folder"
        mkdir -p "$shell_folder"
    fi
done
export WINEPREFIX="$run/prefix"

if command -v Xvfb >/dev/null 2>&1; then
    # -displayfd: the server picks a free number itself, so parallel starts never race for one.
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$run/display" </dev/null >"$run/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$run/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ -s "$run/display" ]; then
        export DISPLAY=":$(tr -d '[:space:]' <"$run/display")"
    else
        echo "wine_test_run: Xvfb did not start ($(head -c 300 "$run/xvfb.log")); the shared display is used" >&2
        xvfb_pid=""
    fi
fi

# In the background so that a stop asked by CTest reaches the program at once, not after it ends.
"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; exit 143' TERM INT
wait "$child"
