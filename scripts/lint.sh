#!/usr/bin/env bash
# Static analysis of the product's sources with clang-tidy and the root .clang-tidy (bug-prone
# constructs, lifetimes, use after move, needless copies). Prints the findings; exits 1 when there are any.
#
#   scripts/lint.sh [-j N] [file ...]
#
# Without files: every source of the four deliverables that the Linux build compiles (app/, native/,
# runner/, watchdog/, display_rescue_plugin/, host_api/, devrunner/; not the tests, nor the other
# platform's files). It reads the compile commands of build/lint (configured when missing, without
# unity batches) and builds only the generated sources the files include. It costs about ten to
# thirty CPU-seconds a file.
# Not part of scripts/test.sh: too slow for every run. It installs clang-tidy when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=$(nproc)
if [[ "${1:-}" == "-j" ]]; then
    jobs=$2
    shift 2
fi

if ! command -v clang-tidy >/dev/null 2>&1; then
    echo "lint: installing Debian's clang-tidy"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends clang-tidy
fi

# A folder of its own without unity batches: the compile commands then name every source, each
# checked alone, so a file that leans on what an earlier file of its batch included is caught too.
build="$root/build/lint"
if [[ ! -f "$build/compile_commands.json" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTREL_UNITY_BUILD=OFF >/dev/null
fi

if (($# > 0)); then
    files=("$@")
else
    # The files the build compiles (so never the other platform's), less tests, benchmarks and
    # generated sources.
    mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'EOF'
import json, os, sys
commands, root = sys.argv[1], sys.argv[2]
kept = ("app/", "native/", "runner/", "watchdog/", "display_rescue_plugin/", "host_api/", "devrunner/")
names = set()
for entry in json.load(open(commands)):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if path.startswith(kept):
        names.add(path)
print("\n".join(sorted(names)))
EOF
    )
fi

report=$(mktemp)
trap 'rm -f "$report"' EXIT
# Generated sources (moc output, the build settings) must exist before clang-tidy can parse the files.
mapfile -t generated < <(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_autogen\): .*/\1/p' |
    grep -vE '^(test|bench)_')
cmake --build "$build" --target "${generated[@]}" >/dev/null
printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$jobs" clang-tidy -p "$build" --quiet >"$report" 2>/dev/null || true

findings=$(grep -cE '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' "$report" || true)
if ((findings > 0)); then
    cat "$report"
    echo "lint: $findings finding(s) in ${#files[@]} files" >&2
    exit 1
fi
echo "lint: ${#files[@]} files, no finding"
