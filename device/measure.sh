#!/usr/bin/env bash
# Measures the device build (build-arm) under qemu-arm on an emulated ARM926:
# binary sizes, the memory each program holds once started, and the ARM
# instructions of the device benchmarks and of the programs up to their
# first screens. Usage: device/measure.sh [BUILD_DIR [BEFORE_BUILD_DIR]]
# With a second build (of an older commit, say), the instructions of both
# are counted in the same run and set side by side.
#
# Memory: the resident set of the guest, i.e. the pages of the program's own
# address space (text, data, heap, stack) that are in memory, summed from
# qemu's /proc/PID/smaps over the guest's 4 GiB window and sampled every
# 50 ms; the peak is reported. qemu's own memory (translator, code cache) is
# left out: the device does not have it. Instructions: counted by a small TCG
# plugin; a benchmark runs once with 1 and once with 1+K repetitions, and the
# difference divided by K is the cost of one repetition. Kernel work (the
# system calls) is not counted. Times are qemu wall times on this machine,
# which say little about the device's 200-400 MHz ARM9.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-arm}
before=${2:-}
bin=$build/bin
qemu=(qemu-arm -cpu arm926)
work=$(mktemp -d "${TMPDIR:-/tmp}/selvaro-measure-XXXXXX")
# Only the script's own shell cleans up: a background job killed before its
# program started is a copy of this shell, with this trap.
trap '[ "$BASHPID" != "$$" ] || { kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"; }' EXIT

plugin=$work/insn_count.so
cc -O2 -shared -fPIC -o "$plugin" device/bench/insn_count_plugin.c

# Instructions that PROGRAM ARGS... executes.
insns() {
  "${qemu[@]}" -plugin "$plugin" -d plugin -D "$work/insns.log" "$@" >/dev/null
  sed -n 's/^insns: //p' "$work/insns.log"
}

# Instructions of one repetition: PROGRAM [ARGS...] gets a repeat count last.
per_repetition() {
  local k=$1
  shift
  local one many
  one=$(insns "$@" 1)
  many=$(insns "$@" $((k + 1)))
  echo $(((many - one) / k))
}

# Wall time in ms of one repetition under qemu (K repetitions minus one).
wall_ms() {
  local k=$1
  shift
  local t0 t1 t2
  t0=$(date +%s%N)
  "${qemu[@]}" "$@" 1 >/dev/null
  t1=$(date +%s%N)
  "${qemu[@]}" "$@" $((k + 1)) >/dev/null
  t2=$(date +%s%N)
  echo $((((t2 - t1) - (t1 - t0)) / k / 1000000))
}

# Resident kB of the guest's address space of qemu process PID, and the
# anonymous part of it (heap, stack, written data): the mappings inside the
# 4 GiB window that starts at the guest base (the program's first page minus
# its load address). The rest is program text read from the file, which this
# machine's kernel maps up to 64 kB around each page fault: an upper bound.
guest_rss_kb() {
  local pid=$1 program=$2
  local load base
  load=$(readelf -lW "$program" | awk '$1 == "LOAD" { print $3; exit }')
  base=$(awk -v p="$(realpath "$program")" '$6 == p { split($1, a, "-"); print a[1]; exit }' \
    "/proc/$pid/maps")
  [ -n "$base" ] || { echo 0 0; return; }
  base=$((0x$base - (load & ~0xfff)))
  awk -v lo="$base" -v hi=$((base + (1 << 32))) '
    function hex(t,   i, n) {
      n = 0
      for (i = 1; i <= length(t); i++) n = n * 16 + index("0123456789abcdef", substr(t, i, 1)) - 1
      return n
    }
    /^[0-9a-f]+-[0-9a-f]+ / { split($1, a, "-"); s = hex(a[1]); inside = s >= lo && s < hi }
    /^Rss:/ && inside { kb += $2 }
    /^Anonymous:/ && inside { anon += $2 }
    END { print kb + 0, anon + 0 }' "/proc/$pid/smaps"
}

# Peak guest RSS (total and anonymous kB) of a program started in the
# background (PID), sampled over SECONDS; with an output file OUT, until two
# seconds after "Redraw ref1" appears in it.
peak_rss_kb() {
  local pid=$1 program=$2 seconds=$3 out=${4:-} peak=0 peak_anon=0 total anon i after=-1
  for ((i = 0; i < seconds * 20; i++)); do
    [ -d "/proc/$pid" ] || break
    if [ -n "$out" ] && ((after < 0)) && grep -q "Redraw ref1" "$out"; then after=40; fi
    ((after == 0)) && break
    ((after > 0)) && after=$((after - 1))
    read -r total anon < <(guest_rss_kb "$pid" "$program" 2>/dev/null || echo 0 0)
    ((total > peak)) && peak=$total
    ((anon > peak_anon)) && peak_anon=$anon
    sleep 0.05
  done
  printf '%6d kB, of which %6d kB heap, stack and data' "$peak" "$peak_anon"
}

echo "== Binary sizes (static, stripped)"
for p in selvaro selvarod askbox; do
  [ -f "$bin/$p" ] && printf '%-10s %8d bytes\n' "$p" "$(stat -c %s "$bin/$p")"
done

echo "== Resident memory under qemu-arm (guest pages, peak over the first seconds)"
if [ -f "$bin/selvarod" ]; then
  root=$work/daemon-root
  mkdir -p "$root/var/run" "$root/etc" "$root/mnt/sdcard/selvaro"
  : > "$root/mnt/sdcard/selvaro/recording"
  mkfifo "$root/var/run/gpsfeed"
  SELVARO_ROOT=$root "${qemu[@]}" -0 selvarod "$bin/selvarod" >/dev/null &
  pid=$!
  # One fix, so that the daemon has published and recorded once.
  printf '%s\r\n' \
    '$GPRMC,134507.000,A,4530.1234,N,00730.5000,E,12.0,045.5,150607,2.5,E*5E' \
    '$GPGGA,134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,,*65' \
    > "$root/var/run/gpsfeed"
  echo "selvarod  $(peak_rss_kb $pid "$bin/selvarod" 2) (one fix published)"
  kill $pid
  wait $pid 2>/dev/null || true
fi

# The screen, touchscreen and battery stand-ins of a device root.
standins() {
  mkdir -p "$1/dev/input" "$1/etc" "$1/var/run" "$1/mnt/sdcard/selvaro/tracks"
  head -c $((320 * 240 * 2)) /dev/zero > "$1/dev/fb"
  mkfifo "$1/dev/ts"
  printf '\330\016\000\000\000\000\000\000' > "$1/dev/battery"  # level 3800
}

# N fix lines of a walk, one per second, into FILE.
track_file() {
  awk -v n="$1" 'BEGIN {
    for (i = 0; i < n; i++) {
      s = i % 86400
      printf "%02d%02d%02d.000,45%07.4f,N,007%07.4f,E,1,08,0.9,%.1f,M,48.0,M,A,2.5,045.0,150607,\n",
        int(s / 3600), int(s / 60) % 60, s % 60, 30 + (i % 200000) * 0.0001,
        10 + (i % 300000) * 0.0001, 1200 + (i % 5000) * 0.1
    }
  }' > "$2"
}

if [ -f "$bin/selvaro" ]; then
  root=$work/selvaro-root
  standins "$root"
  track_file 30000 "$root/mnt/sdcard/selvaro/tracks/current.svt"
  track_file 100000 "$root/mnt/sdcard/selvaro/tracks/reference.svt"
  printf '#!/bin/sh\n' > "$root/mnt/sdcard/selvaro/start_selvarod"
  chmod 755 "$root/mnt/sdcard/selvaro/start_selvarod"
  echo '134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,2.5' \
    > "$root/var/run/selvarod.actual"
  SELVARO_ROOT=$root "${qemu[@]}" -0 selvaro "$bin/selvaro" > "$work/selvaro.out" &
  pid=$!
  # Sampled from the start through loading both tracks and the first passes.
  echo "selvaro   $(peak_rss_kb $pid "$bin/selvaro" 20 "$work/selvaro.out") (30,000 + 100,000 points)"
  kill $pid
  wait $pid 2>/dev/null || true
fi

if [ -f "$bin/askbox" ]; then
  root=$work/askbox-root
  standins "$root"
  SELVARO_ROOT=$root "${qemu[@]}" -0 askbox "$bin/askbox" --msgbox "Title" "Some text" >/dev/null &
  pid=$!
  echo "askbox    $(peak_rss_kb $pid "$bin/askbox" 2) (message box waiting for a tap)"
  kill $pid
  wait $pid 2>/dev/null || true
fi

# Instructions, bytes read and read calls of PROGRAM ARGS... up to its Nth
# finished screen (fb_flush), in a root of stand-ins; the program is stopped
# there.
first_screen() {
  local n=$1 root=$2
  shift 2
  local marks=$work/marks
  : > "$marks"
  SELVARO_ROOT=$root SELVARO_INSN_MARKS=$marks "${qemu[@]}" -plugin "$plugin" \
    -0 "$(basename "$1")" "$@" >/dev/null 2>&1 &
  local pid=$! i
  # Polled: the program gives no other sign, and only its count is wanted.
  for ((i = 0; i < 1200; i++)); do
    (($(wc -l < "$marks") >= n)) && break
    [ -d "/proc/$pid" ] || break
    sleep 0.05
  done
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  sed -n "${n}s/^flush //p" "$marks"
}

# The roots for the first screens: selvaro with both tracks, askbox bare.
selvaro_root=$work/first-selvaro
standins "$selvaro_root"
track_file 30000 "$selvaro_root/mnt/sdcard/selvaro/tracks/current.svt"
track_file 100000 "$selvaro_root/mnt/sdcard/selvaro/tracks/reference.svt"
# Tracks copied onto the card a while ago (a copy of a file changed within
# the last seconds is not made).
touch -d '-1 hour' "$selvaro_root"/mnt/sdcard/selvaro/tracks/*.svt
printf '#!/bin/sh\n' > "$selvaro_root/mnt/sdcard/selvaro/start_selvarod"
chmod 755 "$selvaro_root/mnt/sdcard/selvaro/start_selvarod"
echo '134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,2.5' \
  > "$selvaro_root/var/run/selvarod.actual"
askbox_root=$work/first-askbox
standins "$askbox_root"

# One line per measurement: the figure of each build, and after / before.
row() {
  local what=$1 now=$2 old=${3:-}
  if [ -n "$old" ] && ((old > 0)); then
    printf '%-46s %12d %12d %6.2f\n' "$what" "$now" "$old" \
      "$(awk -v a="$now" -v b="$old" 'BEGIN { print a / b }')"
  else
    printf '%-46s %12d\n' "$what" "$now"
  fi
}

# Runs the measurement MEASURE ARGS... with the build's programs, then with
# the older build's, and prints the row.
both() {
  local what=$1 kind=$2
  shift 2
  local now old=""
  now=$("$kind" "$build" "$@")
  [ -n "$before" ] && old=$("$kind" "$before" "$@")
  row "$what" "$now" "$old"
}
bench_reps() { local b=$1 k=$2 name=$3; shift 3; per_repetition "$k" "$b/device-bench/$name" "$@"; }
bench_load() { local b=$1 points=$2; per_repetition 1 "$b/device-bench/track_load_bench" "$points"; }
bench_load_copy() { local b=$1 points=$2; per_repetition 1 "$b/device-bench/track_load_bench" "$points" copy; }
screen_of() {
  local b=$1 n=$2 root=$3 program=$4
  shift 4
  first_screen "$n" "$root" "$b/bin/$program" "$@" | cut -d' ' -f1
}

# The model of a start on the device: the card's bytes at M MB/s plus the
# ARM instructions at 1.3 cycles each at 400 MHz. Args: INSNS BYTES M.
model_s() { awk -v i="$1" -v b="$2" -v m="$3" 'BEGIN { printf "%.2f", b / (m * 1e6) + i * 1.3 / 400e6 }'; }

# Runs selvaro of BUILD in ROOT until the copies of both tracks are on the
# card, or three main-screen passes went by (a build without copies; the
# reference's copy is written on the second pass when the first went without
# it), or 30 s.
write_copies() {
  local b=$1 root=$2 marks=$work/marks-prime i
  # The start measured before may have written both already.
  [ -f "$root/mnt/sdcard/selvaro/tracks/reference.cache" ] &&
    [ -f "$root/mnt/sdcard/selvaro/tracks/current.cache" ] && return
  : > "$marks"
  SELVARO_ROOT=$root SELVARO_INSN_MARKS=$marks "${qemu[@]}" -plugin "$plugin" \
    -0 selvaro "$b/bin/selvaro" >/dev/null 2>&1 &
  local pid=$!
  for ((i = 0; i < 600; i++)); do
    [ -f "$root/mnt/sdcard/selvaro/tracks/reference.cache" ] &&
      [ -f "$root/mnt/sdcard/selvaro/tracks/current.cache" ] && break
    (($(wc -l < "$marks") >= 4)) && break
    [ -d "/proc/$pid" ] || break
    sleep 0.05
  done
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
}

# Marks of selvaro of BUILD in ROOT: the first main screen (the second
# screen, after "Getting data"), then the first main screen that drew the
# reference ("Redraw ref1"; each main screen says whether it did, and
# flushes once): every point shown. A start that reads the reference before
# its first main screen gives the same mark twice.
main_screens() {
  local b=$1 root=$2 marks=$work/marks out=$work/screens.out n=0 i
  : > "$marks"
  : > "$out"
  SELVARO_ROOT=$root SELVARO_INSN_MARKS=$marks "${qemu[@]}" -plugin "$plugin" \
    -0 selvaro "$b/bin/selvaro" > "$out" 2>/dev/null &
  local pid=$!
  for ((i = 0; i < 1200; i++)); do
    if ((n == 0)) && grep -q '^Redraw ref1$' "$out"; then
      n=$(grep -E '^(Redraw ref1|No reference points)$' "$out" | grep -n '^Redraw ref1$' |
        head -1 | cut -d: -f1)
      n=$((n + 1))
    fi
    ((n > 0)) && (($(wc -l < "$marks") >= n)) && break
    [ -d "/proc/$pid" ] || break
    sleep 0.05
  done
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  sed -n "2s/^flush //p" "$marks"
  ((n > 0)) && sed -n "${n}s/^flush //p" "$marks"
}

# selvaro's start of BUILD (named LABEL) on a card of its own: the first
# start, then the next one (with the copies the first made, if it makes
# them); for each the first main screen and the one with every point of
# both tracks.
start_rows() {
  local b=$1 label=$2 root=$work/start-$3 run screen figures insns bytes calls
  rm -rf "$root"
  cp -a "$selvaro_root" "$root"
  rm -f "$root"/mnt/sdcard/selvaro/tracks/*.cache*  # left by the runs before
  for run in first next; do
    [ "$run" = next ] && write_copies "$b" "$root"
    screen="first main screen"
    figures=$(main_screens "$b" "$root")
    while read -r insns bytes calls; do
      printf '%-44s %12d %10d %6d %7s %7s\n' "$label, $run start, $screen" "$insns" "$bytes" \
        "$calls" "$(model_s "$insns" "$bytes" 5)" "$(model_s "$insns" "$bytes" 2)"
      screen="every point"
    done <<< "$figures"
  done
}

echo "== ARM instructions per repetition${before:+ (this build, $before, ratio)}"
if [ -x "$build/device-bench/daemon_turn_bench" ]; then
  both "daemon turn (read pair, publish, batch)" bench_reps 100 daemon_turn_bench
fi
if [ -x "$build/device-bench/track_load_bench" ]; then
  copies=""
  "${qemu[@]}" "$build/device-bench/track_load_bench" 10 copy 1 2>/dev/null && copies=yes
  for points in 30000 100000; do
    both "load a $points-point track" bench_load $points
    [ -n "$copies" ] && row "  the same through its copy (this build)" "$(bench_load_copy "$build" $points)"
  done
fi
if [ -x "$build/device-bench/main_screen_pass_bench" ]; then
  both "main screen pass, 30,000 + 100,000 points" bench_reps 10 main_screen_pass_bench
  both "  the same, a new highest altitude each pass" bench_reps 10 main_screen_pass_bench climb
fi
if [ -x "$build/device-bench/map_walkout_bench" ]; then
  both "  the same, walking west out of the map" bench_reps 4 map_walkout_bench
fi
echo "== ARM instructions up to the first screens${before:+ (this build, $before, ratio)}"
if [ -x "$bin/selvaro" ]; then
  # "Getting data" is the first screen, the main screen the second.
  both "selvaro to its main screen, no track copies" screen_of 2 "$selvaro_root" selvaro
  rm -f "$selvaro_root"/mnt/sdcard/selvaro/tracks/*.cache*
fi
if [ -x "$bin/askbox" ]; then
  both "askbox --msgbox to its screen" screen_of 1 "$askbox_root" askbox --msgbox Title "Some text"
fi
if [ -x "$bin/selvaro" ]; then
  echo "== selvaro to its main screen with every point, 30,000 + 100,000: the card and the model"
  echo "   (model: bytes read at 5 or 2 MB/s + instructions x 1.3 at 400 MHz; all reads counted)"
  printf '%-44s %12s %10s %6s %7s %7s\n' "" "instructions" "bytes read" "reads" "5 MB/s" "2 MB/s"
  start_rows "$build" "this build" now
  [ -n "$before" ] && start_rows "$before" "$before" before
fi
# The Route screen on a 100,000-point planned route: a pass while the hiker
# follows it, a search of the whole route, the preparation once, and the
# main screen's pass with the route as reference, before and after the
# Route screen was shown (it must not grow).
if [ -x "$build/device-bench/route_bench" ]; then
  echo "== The Route screen (this build)"
  row "Route screen pass, 100,000-point route, following" "$(bench_reps "$build" 64 route_bench follow 100000)"
  row "  a search of the whole route" "$(bench_reps "$build" 10 route_bench rematch 100000)"
  row "  preparing the route" "$(bench_reps "$build" 1 route_bench prepare 100000)"
  row "main screen pass, the route as reference" "$(bench_reps "$build" 10 route_bench main 100000)"
  row "  the same after the Route screen was shown" "$(bench_reps "$build" 10 route_bench main-route 100000)"
fi
# The trip statistics beside the same work without them: they must not make
# a pass grow with the track, and loading takes them in once per point.
if [ -x "$build/device-bench/trip_bench" ]; then
  echo "== The trip statistics (this build)"
  row "main screen pass, 30,000 points, no statistics" "$(bench_reps "$build" 10 trip_bench main 30000)"
  row "  the same with the statistics" "$(bench_reps "$build" 10 trip_bench main-trip 30000)"
  for points in 1000 30000; do
    row "trip screen pass, $points-point current track" \
      "$(bench_reps "$build" 10 trip_bench screen $points)"
  done
  row "load a 30000-point track, no statistics" "$(bench_reps "$build" 1 trip_bench load 30000)"
  row "  the same with the statistics" "$(bench_reps "$build" 1 trip_bench load-trip 30000)"
fi
