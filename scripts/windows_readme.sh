#!/usr/bin/env bash
# Puts the French read-me at the root of the staged Windows folder, as Notepad reads it (UTF-8 with a
# byte-order mark, CRLF line ends), and checks that it names the program to start and every program
# and library of ours the folder holds: a program added to the zip without a word for the user fails
# the packaging.
#
# A zip made without the polling-rate driver or the temperature module's digest (the suffix
# scripts/package_outside_files.sh gives, "-no-polling-driver" and/or "-no-sensor-module") says so in its
# read-me too, in French, not only in the zip's English name.
#
#   scripts/windows_readme.sh <staged folder> [missing suffix]   (the folder the zip holds as Vantrel/)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
stage=${1:?usage: windows_readme.sh <staged folder> [missing suffix]}
missing_parts=${2:-}
source=$root/packaging/windows/LISEZ-MOI.txt
target=$stage/LISEZ-MOI.txt

[ -d "$stage" ] || { echo "windows_readme: $stage is not a folder" >&2; exit 1; }
lacks=()
case $missing_parts in *-no-polling-driver*)
    lacks+=("- le pilote Vantrel OC de l'onglet Polling Rate : l'onglet affiche « Installation"
            "  indisponible dans cette version » et ne peut pas changer la fréquence de la souris.") ;;
esac
case $missing_parts in *-no-sensor-module*)
    lacks+=("- le module de lecture des capteurs (LibreHardwareMonitor) de l'onglet Températures :"
            "  l'onglet affiche « Installation indisponible dans cette version ».") ;;
esac
{
    printf '\xef\xbb\xbf'
    sed 's/\r*$/\r/' "$source"
    if [ ${#lacks[@]} -gt 0 ]; then
        printf '\r\nCette version est incomplète. Il lui manque :\r\n'
        printf '%s\r\n' "${lacks[@]}"
        printf 'Ils ne peuvent pas être ajoutés à cette version : Vantrel n'"'"'installe que les fichiers dont\r\n'
        printf 'il connaît l'"'"'empreinte.\r\n'
    fi
    # Boost Jeu and the low-latency tab hold a finer timer through this companion; the step that needs it
    # says it is missing, and so does the read-me.
    if [ ! -f "$stage/timer_boost/VantrelTimerBoost.exe" ]; then
        printf '\r\nLe programme timer_boost\\VantrelTimerBoost.exe n'"'"'est pas inclus dans cette version : la\r\n'
        printf 'résolution fine du minuteur de Windows (étape « Timer » de Boost Jeu, onglet Faible latence)\r\n'
        printf 'ne tient pas, et ces écrans l'"'"'indiquent.\r\n'
    fi
} >"$target"

grep -q 'ouvrez vantrel_watchdog\.exe' "$source" ||
    { echo "windows_readme: the read-me does not say to start vantrel_watchdog.exe" >&2; exit 1; }
missing=()
while IFS= read -r -d '' file; do
    name=${file#"$stage"/}
    base=$(basename "$name")
    grep -qF "$base" "$source" || missing+=("$name")
done < <(find "$stage" -maxdepth 1 -type f \( -name 'vantrel_*.exe' -o -name 'display_rescue_plugin.dll' \) -print0
         find "$stage/data" -maxdepth 1 -type f -name '*.dll' -print0 2>/dev/null)
if [ ${#missing[@]} -gt 0 ]; then
    echo "windows_readme: the read-me does not name ${missing[*]}" >&2
    exit 1
fi
