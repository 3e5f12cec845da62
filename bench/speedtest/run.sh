#!/usr/bin/env bash
# The speed-test benchmark: installs iperf3 and sockperf when they are missing (Debian packages; the
# benchmark is run by hand, never by CI), builds the Release tree's benchmark and stand-in tool, and
# runs it on the loopback.
#   bench/speedtest/run.sh [seconds=3] [runs=9]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
missing=()
command -v iperf3 >/dev/null || missing+=(iperf3)
command -v sockperf >/dev/null || missing+=(sockperf)
if ((${#missing[@]} > 0)); then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get update -qq
    # iperf3 asks whether to start a daemon at boot: no.
    echo "iperf3 iperf3/start_daemon boolean false" | $sudo debconf-set-selections
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
build="$root/build/release"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target bench_speedtest vantrel_speedtest_standin
exec "$build/bin/bench_speedtest" "$@"
