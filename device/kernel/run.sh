#!/usr/bin/env bash
# Boots the armmp kernel in qemu-system-arm (vexpress-a9) once and runs one
# guest suite there; its last line is "kernel-test SUITE: N passed, N failed".
#   run.sh CACHE BIN WORK SUITE PANEL [TAPPER_OPTIONS...]
# CACHE from fetch.sh, BIN the device programs (build-arm/bin), WORK a
# scratch folder, PANEL WIDTHxHEIGHTxBPP (320x240x16, 240x320x16,
# 320x240x32).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
cache=$1 bin=$2 work=$3 suite=$4 panel=$5
shift 5
tapper_options="$*"
name="$suite-$panel${tapper_options:+-opts}"
mkdir -p "$work/helpers" "$work/golden"
# The guest's helpers: static ARM programs like the device's own.
for p in tapper fbcmp; do
  if [ ! -e "$work/helpers/$p" ] || [ "$here/$p.c" -nt "$work/helpers/$p" ]; then
    arm-linux-gnueabi-gcc -static -O2 -Wall -Wextra -o "$work/helpers/$p" "$here/$p.c"
  fi
done
files=()
for g in "$src"/askbox/tests/golden/*.png; do
  raw="$work/golden/$(basename "$g" .png).raw"
  [ -e "$raw" ] && [ "$raw" -nt "$g" ] || python3 "$here/prepare.py" golden "$g" "$raw"
  files+=("golden/$(basename "$raw")=$raw")
done
IFS=x read -r w h bpp <<< "$panel"
python3 "$here/prepare.py" dtb "$cache/kernel" "$work/$name.dtb" "$w" "$h" "$bpp"
for p in selvaro selvarod askbox; do files+=("bin/$p=$bin/$p"); done
files+=("bin/tapper=$work/helpers/tapper" "bin/fbcmp=$work/helpers/fbcmp")
for f in "$here"/guest/*.sh; do files+=("suite/$(basename "$f")=$f"); done
files+=("init=$here/guest/init")
printf 'TAPPER_OPTIONS="%s"\nPANEL="%s"\n' "$tapper_options" "$panel" > "$work/$name.env"
files+=("suite/env.sh=$work/$name.env")
python3 "$here/prepare.py" initramfs "$cache/kernel" "$cache/busybox" "$work/$name.cpio.gz" "$suite" "${files[@]}"
# The memory card: a FAT file system on a virtual disk.
card="$work/$name.card.img"
rm -f "$card"
mkfs.vfat -C -n SDCARD "$card" 32768 >/dev/null
if [ -d "$src/dist/sdcard" ]; then mcopy -s -i "$card" "$src/dist/sdcard"/* ::/; fi
log="$work/$name.log"
echo "== kernel test $name"
timeout 900 qemu-system-arm -M vexpress-a9 -m 256 -smp 1 \
  -kernel "$(ls "$cache"/kernel/boot/vmlinuz-*)" -dtb "$work/$name.dtb" \
  -initrd "$work/$name.cpio.gz" -append "console=ttyAMA0 rdinit=/init quiet" \
  -drive if=none,file="$card",format=raw,id=card -device virtio-blk-device,drive=card \
  -display none -monitor none -serial stdio -no-reboot < /dev/null 2>&1 | tr -d '\r' | tee "$log" |
  grep -E '^(ok|not ok|  |kernel-test)' || true
# The card after a clean power-off: its file system checked.
if fsck.vfat -n "$card" > "$work/$name.fsck" 2>&1; then
  echo "kernel-test $suite-card: 1 passed, 0 failed" | tee -a "$log"
else
  cat "$work/$name.fsck"
  echo "kernel-test $suite-card: 0 passed, 1 failed" | tee -a "$log"
fi
line=$(grep -E "^kernel-test $suite: [0-9]+ passed, [0-9]+ failed" "$log" | tail -n 1)
if [ -z "$line" ]; then
  echo "kernel-test $suite: 0 passed, 1 failed (the guest did not finish; see $log)"
  exit 1
fi
[[ "$line" == *" 0 failed" ]] && ! grep -q "^kernel-test $suite-card: 0 passed" "$log"
