#!/usr/bin/env bash
# Static analysis of the product's sources with clang-tidy and the root .clang-tidy (bug-prone
# constructs, lifetimes, use after move, needless copies). Prints the findings; exits 1 when there are any.
#
#   scripts/lint.sh [-j N] [file ...]
#
# Without files: every source of the four deliverables that the Linux build compiles (app/, native/,
# runner/, watchdog/, display_rescue_plugin/, host_api/, devrunner/; not the tests, nor the other
# platform's files). It reads the compile commands of build/lint (configured on each run, without
# unity batches) and generates only the meta-object code the files include; it compiles nothing. It
# costs about ten to thirty CPU-seconds a file.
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
# Configured on every run (a few seconds): a folder left from an earlier run would not name the
# sources added since. One moc at a time per target: the targets' meta-object steps run side by side
# below, within the -j given.
build="$root/build/lint"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTREL_UNITY_BUILD=OFF \
    -DCMAKE_AUTOGEN_PARALLEL=1 >/dev/null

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
# The meta-object code the files include (moc_<file>.cpp, <file>.moc) must exist before clang-tidy can
# parse them; the configure step wrote the other generated headers. The build's <target>_autogen
# targets would first compile every library their target links (CMake makes them wait for those), so
# the meta-object step of each product target is run directly instead.
mapfile -t autogen < <(find "$build" \( -path "$build/tests" -o -path "$build/bench" \) -prune -o \
    -name AutogenInfo.json -print)
printf '%s\0' "${autogen[@]}" | xargs -0 -P "$jobs" -I{} cmake -E cmake_autogen {} Debug >/dev/null

# Exit status 1 is a finding (warnings are errors) or a file that does not compile, both printed. Any
# other status is clang-tidy failing on the file: it becomes a finding, or the file would pass unseen.
lint_one() {
    local status=0
    clang-tidy -p "$build" --quiet "$1" 2>/dev/null || status=$?
    if ((status > 1)); then
        echo "$1:1:1: error: clang-tidy ended with status $status on this file [lint-failure]"
    fi
}
export -f lint_one
export build
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'lint_one "$1"' lint_one >"$report"

findings=$(grep -cE '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' "$report" || true)
if ((findings > 0)); then
    cat "$report"
    echo "lint: $findings finding(s) in ${#files[@]} files" >&2
    exit 1
fi
echo "lint: ${#files[@]} files, no finding"
