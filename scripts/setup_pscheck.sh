#!/usr/bin/env bash
# Installs the PowerShell syntax checker's npm packages (tools/pscheck: the PowerShell grammar and the
# tree-sitter runtime, exact versions from its package-lock.json) into <build folder>/pscheck.
#
#   scripts/setup_pscheck.sh [build folder]     (default: build/linux)
#
# Touches no network when the installed packages already match the lock file.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/linux}
source_dir="$root/tools/pscheck"
target="$build/pscheck"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "Installing: nodejs npm"
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nodejs npm
fi

stamp="$target/node_modules/.vantrel-lock.sha256"
wanted=$(sha256sum "$source_dir/package-lock.json" | cut -d' ' -f1)
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
    exit 0
fi

echo "Installing the PowerShell syntax checker's packages into $target"
mkdir -p "$target"
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$target/"
# No install scripts: the grammar package would otherwise look for a native binding the checker does not
# use (it loads the grammar's WebAssembly build).
(cd "$target" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
echo "$wanted" >"$stamp"
