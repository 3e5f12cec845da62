#!/usr/bin/env bash
# Sets up, builds and starts Vantrel: the watchdog, which starts the runner, which opens the application.
# Without a display it runs under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

bin="$root/build/linux/bin"
if [[ -x "$bin/vantrel_watchdog" && -x "$bin/vantrel_launcher" ]]; then
    program=("$bin/vantrel_watchdog")
elif [[ -x "$bin/vantrel_dev" ]]; then
    program=("$bin/vantrel_dev")
else
    echo "Built; no program that opens the window exists yet in this tree." >&2
    exit 0
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "${program[@]}" "$@"
fi
exec "${program[@]}" "$@"
