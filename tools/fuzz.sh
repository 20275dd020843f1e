#!/usr/bin/env bash
# Runs the fuzz targets of a `fuzz` preset build.
#   tools/fuzz.sh BUILD_DIR SECONDS [TARGET...]
# First each target replays its kept crash inputs (fuzz/regressions/TARGET/),
# then it is fuzzed for SECONDS from its corpus: BUILD_DIR/corpus/TARGET (kept
# between runs), the real NMEA captures in testdata/ and seeds taken from the tests.
# A crash leaves its input in BUILD_DIR/crashes/TARGET/ and fails the run;
# copy it to fuzz/regressions/TARGET/ once it is fixed. Prints one line of
# figures per target (for the README table).
set -euo pipefail
build=${1:?build dir}
seconds=${2:?seconds}
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
nmea=$here/testdata/nmea
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(nmea_stream fix_line position destination route rc_script askbox_args main_screen)

# Test sources whose literals seed each target, and how they are joined.
seed_sources() {
  case $1 in
    nmea_stream) echo "each daemon/tests/nmea_test.cpp daemon/tests/selvarod_test.cpp" ;;
    fix_line) echo "each fix/tests/fix_record_test.cpp track/tests/track_test.cpp app/tests/screens/map_view_test.cpp" ;;
    position) echo "each geodesy/tests/position_test.cpp geodesy/tests/destination_test.cpp" ;;
    destination) echo "each app/tests/destination_store_test.cpp" ;;
    route) echo "each app/tests/route_test.cpp app/tests/navstub_test.cpp" ;;
    rc_script) echo "each fix/tests/rc_script_test.cpp daemon/tests/selvarod_test.cpp" ;;
    askbox_args) echo "nul askbox/tests/askbox_logic_test.cpp" ;;
    main_screen) echo "each app/tests/screens/main_screen_test.cpp fix/tests/fix_record_test.cpp" ;;
  esac
}

status=0
for t in "${targets[@]}"; do
  bin=$build/bin/fuzz_$t
  [ -x "$bin" ] || { echo "no $bin (configure with: cmake --preset fuzz)"; status=1; continue; }
  corpus=$build/corpus/$t
  seeds=$build/seeds/$t
  crashes=$build/crashes/$t
  mkdir -p "$corpus" "$crashes"
  read -r join sources <<<"$(seed_sources "$t")"
  files=()
  for s in $sources; do [ -f "$here/$s" ] && files+=("$here/$s"); done
  if [ ${#files[@]} -gt 0 ]; then
    python3 "$here/tools/fuzz_seeds.py" "$seeds" "$join" "${files[@]}" >/dev/null
  else
    mkdir -p "$seeds"
  fi
  dirs=("$corpus" "$seeds")
  case $t in nmea_stream|fix_line|position|main_screen) [ -d "$nmea" ] && dirs+=("$nmea") ;; esac

  regressions=$here/fuzz/regressions/$t
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! "$bin" -runs=0 "$regressions"/* >"$build/fuzz-$t.log" 2>&1; then
      echo "$t: a kept crash input fails again (see $build/fuzz-$t.log)"
      status=1
      continue
    fi
  fi
  log=$build/fuzz-$t.log
  # Whole captures for the feed; short inputs are faster for the rest.
  max_len=()
  [ "$t" = nmea_stream ] || max_len=(-max_len=4096)
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
       "${max_len[@]}" -artifact_prefix="$crashes/" "${dirs[@]}" >"$log" 2>&1; then
    result=ok
  else
    result="CRASH, input in $crashes (log $log)"
    status=1
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  printf '%-12s %5ss %10s execs  cov %5s  corpus %5s  %s\n' "$t" "$seconds" "${execs:-?}" \
    "${cov:-?}" "$(ls "$corpus" | wc -l)" "$result"
done
exit $status
