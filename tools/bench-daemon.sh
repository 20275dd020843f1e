#!/bin/sh
# The daemon's numbers for the README: the benchmarks (the parser beside
# gpsdecode on the same input) and the instructions of one loop turn, counted
# by valgrind's callgrind over the 1000 turns of BM_DaemonTurn.
# Usage: tools/bench-daemon.sh [BUILD_DIR]
set -eu
build=${1:-build}
bench="$build/bench/daemon_bench"
[ -x "$bench" ] || { echo "bench-daemon: $bench is not built" >&2; exit 1; }

"$bench"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='daemon_turn*' \
  "$bench" --benchmark_filter=BM_DaemonTurn >/dev/null 2>&1
total=$(sed -n 's/^summary: *//p' "$out")
echo "instructions per daemon turn (callgrind, without the kernel): $((total / 1000))"
