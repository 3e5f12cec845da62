#!/usr/bin/env bash
# Prints the folder of the Windows SDK kit (Qt and friends built for mingw-w64, see the README), or
# nothing when there is none: $VANTREL_WINKIT when set, else ../shared/winkit beside the repository,
# else beside the main checkout when the repository is a linked worktree of it.
#
#   scripts/winkit_path.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ -n "${VANTREL_WINKIT:-}" ]; then
    candidates=("$VANTREL_WINKIT")
else
    candidates=("$root/../shared/winkit")
    common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
    [ -n "$common" ] && candidates+=("$(dirname "$common")/../shared/winkit")
fi
for kit in "${candidates[@]}"; do
    if [ -f "$kit/toolchain.cmake" ]; then
        (cd "$kit" && pwd)
        exit 0
    fi
done
