#!/usr/bin/env bash
# Every kernel suite, one boot each, and the sum: "N passed, N failed".
#   test-kernel.sh SOURCE_DIR   (after make device: build-arm/bin, dist/sdcard)
set -uo pipefail
src=$(cd "${1:-.}" && pwd)
here="$src/device/kernel"
cache="$src/build-kernel/cache"
work="$src/build-kernel/work"
"$here/fetch.sh" "$cache" || exit 1
passed=0 failed=0
run() {
  "$here/run.sh" "$cache" "$src/build-arm/bin" "$work" "$@"
  local log
  log=$(ls "$work"/"$1-$2"*.log 2>/dev/null | head -n 1)
  if ! grep -qE "^kernel-test $1: [0-9]+ passed" "$log" 2>/dev/null; then
    failed=$((failed + 1))
    return
  fi
  while read -r p f; do
    passed=$((passed + p))
    failed=$((failed + f))
  done < <(sed -n 's/^kernel-test [a-z-]*: \([0-9]*\) passed, \([0-9]*\) failed.*/\1 \2/p' "$log")
}
start=$(date +%s)
rm -f "$work"/*.log
# The device's panel, its portrait one, and a 32 bpp panel whose
# touchscreen sends its coordinates first and is not event0.
run askbox 320x240x16
run askbox 240x320x16
run askbox 320x240x32 --coords-first --button-first
run selvaro 320x240x16
# A few power cuts while the daemon records on the FAT card: fsck clean and
# every record synced before the cut kept, and no false point on the map
# (test-kernel-cuts runs many more for the figures).
python3 "$here/cuts.py" "$src" "${KERNEL_CUTS:-3}" --max-false 0 --work "$work/cuts-quick" | tee "$work/cuts.out"
cut_line=$(grep -E "^[0-9]+ passed, [0-9]+ failed$" "$work/cuts.out" | tail -n 1)
if [ -n "$cut_line" ]; then
  passed=$((passed + ${cut_line%% passed*}))
  f=${cut_line#*, }
  failed=$((failed + ${f%% failed}))
else
  failed=$((failed + 1))
fi
echo "kernel tests took $(( $(date +%s) - start )) s"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
