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
    # A bare X server has no notification area; trayer gives the tray icon one.
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash -c \
        'command -v trayer >/dev/null && { trayer --edge top --align right --widthtype request --height 24 & sleep 0.5; }
         exec "$@"' vantrel "${program[@]}" "$@"
fi
exec "${program[@]}" "$@"
