#!/usr/bin/env bash
# Checks that the boost screen's tab interface names no tab: every hook of BoostTabModule and every call
# of BoostTabHost is the same for all tabs, so a new tab adds a folder and a line, never a call. A call
# whose name holds a word of a tab's name (kPollingRateTab: polling, rate) or of the operations the
# shell once called by name (_prScan, _chatScrollToBottom...) fails the check, which names it.
#
#   tests/scripts/tab_interface_check.sh [header...]   (default: the two interface headers)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
boost="$root/app/screens/boost"
if (($# > 0)); then
    headers=("$@")
else
    headers=("$boost/boost_tab_module.h" "$boost/boost_tab_host.h")
fi

# Splits identifiers into lower-case words: _prStopMeasure -> pr stop measure.
words_of() {
    sed -e 's/_/ /g' -e 's/\([a-z0-9]\)\([A-Z]\)/\1 \2/g' -e 's/\([A-Z]\)\([A-Z][a-z]\)/\1 \2/g' |
        tr 'A-Z ' 'a-z\n' | sed '/^$/d'
}

tab_words=$(
    {
        grep -o 'k[A-Za-z]*Tab\b' "$root/app/common/boost_tab_ids.h" | sed -e 's/^k//' -e 's/Tab$//'
        # Singulars and the words of the old per-tab calls that no tab name holds.
        echo temperature driver disk file update backup service optimisation process controller calib
        echo wizard pr hidusbf gpu leaderboard feature features processes power plan installed timer resolution game
    } | tr ' ' '\n' | words_of | sort -u
)

status=0
for header in "${headers[@]}"; do
    # The called names: identifiers before "(" outside comments.
    names=$(sed -e 's://.*$::' "$header" | grep -o '[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(' | tr -d '( \t' | sort -u)
    for name in $names; do
        for word in $(printf '%s\n' "$name" | words_of); do
            if grep -qx -- "$word" <<<"$tab_words"; then
                echo "$header: '$name' names a tab ('$word'); the tab interface stays the same for every tab" >&2
                status=1
                break
            fi
        done
    done
done
exit $status
