#!/usr/bin/env bash
# Checks that every tracked C and C++ source follows the root .clang-format, as Debian's clang-format
# reads it. Prints the files that do not and the command that fixes them; exits 1 when there are any.
#
#   scripts/check_format.sh
#
# The check runs on the files git tracks (plus new files not yet added, unless ignored), so build
# folders and generated sources never count.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if ! command -v clang-format >/dev/null 2>&1; then
    echo "check_format: clang-format is missing (scripts/setup.sh installs it)" >&2
    exit 1
fi

mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- \
    '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
if ((${#files[@]} == 0)); then
    echo "check_format: no sources found" >&2
    exit 1
fi

# Batches of files per clang-format run, in parallel: starting clang-format costs more than a file.
# Each batch reports into a file of its own, so that parallel reports never mix on one line. A file
# that is off gets "<file>:<line>:<col>: error: code should be clang-formatted".
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
printf '%s\0' "${files[@]}" |
    xargs -0 -n 40 -P "$(nproc)" sh -c 'clang-format --dry-run -Werror "$@" >"$(mktemp -p "$0")" 2>&1' "$reports" ||
    true
report=$(cat "$reports"/*)
unformatted=$(grep -oE '^[^:]+:[0-9]+:[0-9]+: error: code should be clang-formatted' <<<"$report" |
    cut -d: -f1 | sort -u || true)
if [[ -z "$unformatted" ]] && grep -q 'error' <<<"$report"; then
    echo "check_format: clang-format failed:" >&2
    echo "$report" >&2
    exit 1
fi

if [[ -n "$unformatted" ]]; then
    count=$(wc -l <<<"$unformatted")
    echo "check_format: $count file(s) do not follow .clang-format ($(clang-format --version | head -1)):" >&2
    sed 's/^/  /' <<<"$unformatted" >&2
    echo "Fix them from the repository root with:" >&2
    echo "  clang-format -i $(tr '\n' ' ' <<<"$unformatted")" >&2
    exit 1
fi
echo "check_format: ${#files[@]} files follow .clang-format"
