#!/usr/bin/env bash
# The set-up's package check: after set-up every listed name is an installed package, and a second run
# with nothing missing reaches neither apt-get nor sudo (the run and test commands call it every time).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

if ! "$root/scripts/setup.sh" --check; then
    echo "FAIL: a listed package is not installed after set-up (a name no package carries?)" >&2
    exit 1
fi

fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
for tool in apt-get apt sudo; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\nexit 1\n' "$tool" "$fake" > "$fake/$tool"
    chmod +x "$fake/$tool"
done
if ! PATH="$fake:$PATH" "$root/scripts/setup.sh"; then
    echo "FAIL: set-up failed with nothing missing" >&2
    exit 1
fi
if [[ -s "$fake/calls" ]]; then
    echo "FAIL: set-up with nothing missing called: $(cat "$fake/calls")" >&2
    exit 1
fi
echo "ok"
