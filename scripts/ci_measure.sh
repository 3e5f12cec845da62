#!/usr/bin/env bash
# Times what CI runs on a 2-core machine: .ci/run in a clone, on cores 0 and 1, with the compiler cache
# in a folder of its own (empty for a cold run, the same folder again for a warm one). Every output line
# is stamped with the seconds since the start, so the phases read off the log; /usr/bin/time's figures
# close it.
#
#   scripts/ci_measure.sh <clone> <log>      CCACHE_DIR=<folder> chooses the cache (default: a fresh one)
#
# Make the clone first (`git clone -q <repository> <clone>`): a run in this work tree would time its
# builds, not CI's.
set -u
if [[ $# -ne 2 ]]; then
    echo "usage: scripts/ci_measure.sh <clone> <log>" >&2
    exit 2
fi
dir=$1
log=$2
export CI=true
export CCACHE_DIR=${CCACHE_DIR:-$(mktemp -d)}
cd "$dir" || exit 1
start=$(date +%s)
{
    /usr/bin/time -v taskset -c 0,1 bash .ci/run 2>&1
    echo "rc=$?"
} | while IFS= read -r line; do printf '%5ds %s\n' $(($(date +%s) - start)) "$line"; done >"$log"
