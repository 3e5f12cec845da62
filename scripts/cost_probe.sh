#!/usr/bin/env bash
# The build's cost probe (cmake/VantrelCostProbe.cmake, scripts/build_cost.sh):
#
#   scripts/cost_probe.sh LOG KIND command...
#
# runs the command and appends "KIND user-seconds system-seconds wall-seconds output" to LOG.
log=$1 kind=$2
shift 2
out=- prev=
for arg in "$@"; do
    [[ "$prev" == -o ]] && out=$arg
    prev=$arg
done
exec /usr/bin/time -a -o "$log" -f "$kind %U %S %e $out" "$@"
