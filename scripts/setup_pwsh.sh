#!/usr/bin/env bash
# Installs PowerShell 7 for the script-execution tests: the PowerShell .NET tool, at a pinned version,
# into a folder of the build tree (never the user's home). Touches no network once it is there.
#
#   scripts/setup_pwsh.sh [tools folder]     (default: build/tools/pwsh; the program is <folder>/pwsh)
#
# It needs the .NET SDK (`dotnet`). Without it, CI (CI set) fails here, since the tests that run the
# composed scripts must run there; a developer's set-up goes on and those tests say they were skipped.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=7.6.9
target=${1:-$root/build/tools/pwsh}

if [[ -x "$target/pwsh" && -d "$target/.store/powershell/$version" ]]; then
    exit 0
fi

if ! command -v dotnet >/dev/null 2>&1; then
    if [[ -n "${CI:-}" ]]; then
        echo "setup_pwsh: no .NET SDK (dotnet) on this machine: PowerShell $version cannot be installed, and" \
            "the script-execution tests must run in CI." >&2
        exit 1
    fi
    echo "setup_pwsh: no .NET SDK (dotnet): the script-execution tests will be skipped."
    exit 0
fi

echo "Installing PowerShell $version (.NET tool) into $target"
# The SDK's own caches stay in the build tree as well.
export DOTNET_CLI_HOME="$root/build/tools/dotnet-home"
export NUGET_PACKAGES="$root/build/tools/nuget-packages"
export DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
rm -rf "$target"
mkdir -p "$(dirname "$target")"
dotnet tool install --tool-path "$target" PowerShell --version "$version" >/dev/null
"$target/pwsh" -NoLogo -NoProfile -NonInteractive -Command '$PSVersionTable.PSVersion.ToString()'
