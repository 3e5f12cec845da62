#!/usr/bin/env bash
# The packaged product's smoke test: unpacks the zip as a Windows user would, into a Wine prefix of
# its own that has never seen the build's DLLs, and lets windows_smoke_driver.exe start the watchdog
# and quit from the tray. A DLL, plug-in or data file missing from the zip fails it.
#
#   smoke.sh <zip, or the build folder that holds it> <windows_smoke_driver.exe> <work folder> [<kit folder>]
#
# Leaves the first frame in <work folder>/first_frame.png for a look.
set -euo pipefail
zip=$1
driver=$2
work=$3
kit=${4:-}

# The zip's name says what it lacks (vantrel-windows-x64-no-polling-driver...zip): the one packed last.
if [ -d "$zip" ]; then
    found=("$zip"/vantrel-windows-x64*.zip)
    [ "${#found[@]}" -eq 1 ] || { echo "smoke: expected one package in $zip, found: ${found[*]}" >&2; exit 1; }
    zip=${found[0]}
fi
[ -f "$zip" ] || { echo "smoke: no package at $zip (scripts/package_windows.sh makes it)" >&2; exit 1; }
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
driver=$(cd "$(dirname "$driver")" && pwd)/$(basename "$driver")
mkdir -p "$work"
work=$(cd "$work" && pwd)
# Each run unpacks into a folder of its own and runs in a copy of the prepared prefix of its own
# (scripts/wine_test_run.sh, with a display of its own), all gone with it, so that two runs of the same
# build go side by side; the first frame is kept in the work folder.
rm -rf "$work/unpacked" "$work/first_frame.png"
run=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/unpacked"
(cd "$run/unpacked" && cmake -E tar xf "$zip")
folder=$(find "$run/unpacked" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -n "$folder" ] && [ -f "$folder/vantrel_watchdog.exe" ] || { echo "smoke: the zip holds no vantrel_watchdog.exe" >&2; exit 1; }
grep -q 'ouvrez vantrel_watchdog.exe' "$folder/LISEZ-MOI.txt" 2>/dev/null ||
    { echo "smoke: the zip holds no read-me saying to start vantrel_watchdog.exe" >&2; exit 1; }

export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Nothing but the unpacked folder may supply a DLL.
unset WINEPATH
# Prepared while no other run copies it.
exec 9>"$WINEPREFIX.copies.lock"
flock 9
if [ -n "$kit" ] && [ -x "$kit/wine-run.sh" ]; then
    "$kit/wine-run.sh" --init  # the prefix, with Wine's own fonts
else
    wineboot -i >/dev/null 2>&1
fi
# Wine links the user's Documents and the other shell folders to the Linux home: the product's store
# would land in the home of whoever runs the test, and the clean-up below would remove theirs. The
# prefix gets folders of its own.
for shell_folder in "$WINEPREFIX"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Templates,Videos}; do
    if [ -L "$shell_folder" ]; then
        rm -f "$shell_folder"
        mkdir -p "$shell_folder"
    fi
done
# Every run starts as a first run: no library, settings or logs from an earlier one.
for user in "$WINEPREFIX"/drive_c/users/*/; do
    rm -rf "$user/Documents/Vantrel" "$user/AppData/Local/Vantrel" "$user/AppData/Roaming/Vantrel"
done
# The driver's paths as Windows names them (winepath starts Wine in this prefix, so it goes first).
folder_w=$(winepath -w "$folder")
png_w=$(winepath -w "$run/first_frame.png")
wineserver -w 2>/dev/null || true
exec 9>&-

status=0
"$(dirname "$0")/../../scripts/wine_test_run.sh" wine "$driver" "$folder_w" "$png_w" || status=$?
if [ -f "$run/first_frame.png" ]; then
    cp "$run/first_frame.png" "$work/first_frame.png"
    echo "smoke: the first frame is in $work/first_frame.png"
fi
exit "$status"
