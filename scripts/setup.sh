#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing, then PowerShell 7 for the
# script-execution tests (scripts/setup_pwsh.sh). When everything is there it only asks dpkg and looks
# at a folder, so the run and test commands start without touching the network.
#
#   scripts/setup.sh           install what is missing
#   scripts/setup.sh --check   list what is missing and fail when anything is; installs nothing
#
# Every name must be a real package name, not a name another package only provides: dpkg reports a
# provided name as not installed, and the set-up would then reinstall on every run.
set -euo pipefail

packages=(
    # toolchain
    cmake ninja-build g++ ccache mold pkg-config git
    # formatting check (scripts/check_format.sh)
    clang-format
    # the awaits check (scripts/check_awaits.py)
    python3
    # libraries
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins qcoro-qt6-dev
    # the GPU stress scene: Qt's OpenGL module (shader programs, buffers) and its OpenGL widget; Mesa's
    # renderers (llvmpipe where there is no graphics card) come with libgl-dev's libgl1
    libqt6opengl6-dev
    # Qt's own French texts (file chooser, standard buttons, context menus)
    qt6-translations-l10n
    nlohmann-json3-dev libsqlite3-dev libssl-dev libgl-dev libxkbcommon-dev
    # HID controllers on Linux (hidraw backend)
    libhidapi-dev
    # USB device notices on Linux (the polling-rate tab's device-change watcher)
    libudev-dev
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
    # headless desktop and fonts for rendering
    xvfb xauth fonts-dejavu-core trayer
    # Windows build: mingw-w64 (with the Windows SDK kit, see docs/windows.md), run and tested under Wine, whose
    # own fonts the Windows programs need (Qt's default "MS Shell Dlg" is Wine's Tahoma)
    mingw-w64 wine wine64 fonts-wine
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ "${1:-}" == "--check" ]]; then
    if ((${#missing[@]} > 0)); then
        echo "Missing: ${missing[*]}" >&2
        exit 1
    fi
    exit 0
fi

if ((${#missing[@]} == 0)); then
    "$(dirname "${BASH_SOURCE[0]}")/setup_pwsh.sh"
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
"$(dirname "${BASH_SOURCE[0]}")/setup_pwsh.sh"
