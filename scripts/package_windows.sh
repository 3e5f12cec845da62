#!/usr/bin/env bash
# Packs the Windows build (made by scripts/test_windows.sh with the Windows SDK kit) into the zip a
# Windows user unpacks and starts vantrel_watchdog.exe from:
#
#   Vantrel/LISEZ-MOI.txt                     says to start vantrel_watchdog.exe, and what the rest is
#   Vantrel/vantrel_watchdog.exe, vantrel_launcher.exe, display_rescue_plugin.dll, favicon.ico
#   Vantrel/data/app.dll                      the application, loaded by the runner
#   Vantrel/*.dll                             the Qt, QCoro, OpenSSL, SQLite and C++ runtime DLLs they load
#   Vantrel/plugins/<kind>/*.dll, qt.conf     Qt's platform, style, image-format, icon and TLS plug-ins
#   Vantrel/translations/qtbase_fr.qm         Qt's own texts (file chooser, standard buttons) in French
#   Vantrel/tools/usbpr/DRIVER/AMD64_AS/<build>/hidusbf.sys   the polling-rate driver's builds
#
#   scripts/package_windows.sh [build folder]     (default: build/windows)
#
# The zip is <build folder>/vantrel-windows-x64.zip. The DLLs are found by following each file's
# imports through the kit; an import that is neither the system's nor the kit's fails the script.
# The driver's builds and the digests of the driver and of the temperature module's archive come from
# outside the repository (scripts/package_outside_files.sh, docs/windows.md): a zip made without them is
# named for what it lacks (vantrel-windows-x64-no-polling-driver-no-sensor-module.zip), its read-me says
# what it lacks, and the script warns, before and after packing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
triple=x86_64-w64-mingw32

kit=$(sed -n 's/^VANTREL_WINKIT:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$kit" ] || [ ! -d "$kit/bin" ]; then
    echo "package_windows: $build was not built with the Windows SDK kit (scripts/test_windows.sh)" >&2
    exit 1
fi

stage=$build/package/Vantrel
rm -rf "$build/package" "$build"/vantrel-windows-x64*.zip
mkdir -p "$stage/data" "$stage/plugins"
suffix=$("$root/scripts/package_outside_files.sh" "$build" "$stage")
zip=$build/vantrel-windows-x64$suffix.zip

bin=$build/bin
for file in vantrel_watchdog.exe vantrel_launcher.exe display_rescue_plugin.dll data/app.dll; do
    [ -f "$bin/$file" ] || { echo "package_windows: $bin/$file is missing (build first)" >&2; exit 1; }
    "$triple-strip" --strip-unneeded -o "$stage/$file" "$bin/$file"
done
# The watchdog's restart balloon shows this icon.
cp "$root/app/assets/icons/vantrel.ico" "$stage/favicon.ico"
# Qt's French catalogue, which the build copies from the host beside the programs.
[ -f "$bin/translations/qtbase_fr.qm" ] ||
    { echo "package_windows: $bin/translations/qtbase_fr.qm is missing (install qt6-translations-l10n)" >&2; exit 1; }
mkdir -p "$stage/translations"
cp "$bin/translations/qtbase_fr.qm" "$stage/translations/"

# Qt's plug-ins, by kind: the Windows platform, its style, the image formats and icon engine the
# interface draws with, and the TLS back-ends of the web clients (OpenSSL first, Windows' own next).
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll
         imageformats/qsvg.dll imageformats/qico.dll imageformats/qgif.dll imageformats/qjpeg.dll
         iconengines/qsvgicon.dll tls/qopensslbackend.dll tls/qschannelbackend.dll)
for plugin in "${plugins[@]}"; do
    mkdir -p "$stage/plugins/$(dirname "$plugin")"
    cp "$kit/plugins/$plugin" "$stage/plugins/$plugin"
done
printf '[Paths]\nPlugins = plugins\n' >"$stage/qt.conf"

# Every DLL the files above import, and the DLLs those import, from the kit's bin folder.
system_dll() {  # the system's own: an API set, or mingw-w64 ships an import library for it
    local lower
    lower=$(printf '%s' "$1" | tr 'A-Z' 'a-z')
    case $lower in api-ms-win-* | ext-ms-*) return 0 ;; esac
    [ -f "/usr/$triple/lib/lib${lower%.dll}.a" ]
}
queue=()
while IFS= read -r -d '' file; do queue+=("$file"); done < <(find "$stage" -name '*.exe' -print0 -o -name '*.dll' -print0)
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        key=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
        [ -n "${seen[$key]:-}" ] && continue
        seen[$key]=1
        if [ -f "$kit/bin/$dll" ]; then
            cp "$kit/bin/$dll" "$stage/$dll"
            queue+=("$stage/$dll")
        elif [ -f "$stage/$dll" ] || system_dll "$dll"; then
            continue
        else
            echo "package_windows: $(basename "$file") needs $dll, which neither the system nor the kit has" >&2
            exit 1
        fi
    done < <("$triple-objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

# Last, so that it names every program and library of ours the folder holds (scripts/windows_readme.sh).
"$root/scripts/windows_readme.sh" "$stage" "$suffix"

(cd "$build/package" && cmake -E tar cf "$zip" --format=zip Vantrel)
# A user who opens the zip sees the read-me beside the programs. (grep reads the whole list: with -q it
# would stop at the match and the listing, cut off, would fail the pipeline.)
(cd "$build/package" && cmake -E tar tf "$zip") | grep -x 'Vantrel/LISEZ-MOI.txt' >/dev/null ||
    { echo "package_windows: $zip holds no Vantrel/LISEZ-MOI.txt" >&2; exit 1; }
echo "package_windows: $zip ($(du -h "$zip" | cut -f1), $(find "$stage" -type f | wc -l) files)"
if [ -n "$suffix" ]; then
    echo "package_windows: WARNING: this zip is incomplete ($suffix): its polling-rate or temperature module" \
         "install says it is unavailable in this version; see docs/windows.md for the settings it needs" >&2
fi
