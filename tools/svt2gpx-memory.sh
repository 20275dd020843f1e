#!/bin/sh
# Peak memory of svt2gpx (and gpx2svt back) on a long recorded track.
# Usage: tools/svt2gpx-memory.sh [LINES] [BIN_DIR]
#   LINES    fix lines of the made-up current.svt (default 2000000: about
#            eight weeks of a fix a second, 150 MB)
#   BIN_DIR  where svt2gpx and gpx2svt are (default build/bin)
# Needs GNU time (Debian package "time") for the peak resident set size.
# The files go to a temporary folder under ${TMPDIR:-/tmp}, removed at the end.
set -eu

lines=${1:-2000000}
bin=${2:-build/bin}
case $lines in '' | *[!0-9]*) echo "svt2gpx-memory: LINES must be a number" >&2; exit 2 ;; esac
for tool in svt2gpx gpx2svt; do
  if [ ! -x "$bin/$tool" ]; then
    echo "svt2gpx-memory: no $bin/$tool; build it first (cmake --build build --target $tool)" >&2
    exit 2
  fi
done
if ! /usr/bin/time -f %M true >/dev/null 2>&1; then
  echo "svt2gpx-memory: needs GNU time: apt-get install time" >&2
  exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/svt2gpx-memory.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM

# One fix a second, wandering north-east, a day after each 86400 lines;
# every thousandth line has a degree sign (0xB0) and a control byte in its
# magnetic variation, as some receivers send, so that escaped lines are
# part of the measure.
awk -v n="$lines" 'BEGIN {
  for (i = 0; i < n; i++) {
    s = i % 86400
    var = (i % 1000 == 0) ? sprintf("3.1%c%c", 176, 1) : ""
    printf "%02d%02d%02d.000,45%02d.%04d,N,007%02d.%04d,E,1,08,0.9,%d.%d,M,48.0,M,A,2.5,045.5,%02d%02d%02d,%s\n",
      int(s / 3600), int(s / 60) % 60, s % 60, int(i / 10000) % 60, i % 10000,
      int(i / 20000) % 60, (i * 7) % 10000, 1000 + i % 2000, i % 10,
      1 + int(i / 86400) % 28, 1 + int(i / 2419200) % 12, 7 + int(i / 29030400), var
  }
}' >"$dir/current.svt"

peak() {  # peak resident set size in KiB of the command; its messages only when it fails
  if ! /usr/bin/time -o "$dir/time" -f %M "$@" 2>"$dir/err"; then
    cat "$dir/err" >&2
    echo "svt2gpx-memory: $1 failed" >&2
    exit 1
  fi
  cat "$dir/time"
}

size=$(wc -c <"$dir/current.svt")
echo "current.svt: $lines lines, $size bytes"
kib=$(peak "$bin/svt2gpx" -o "$dir/out.gpx" "$dir/current.svt")
echo "svt2gpx: peak resident $((kib / 1024)) MiB ($kib KiB), GPX $(wc -c <"$dir/out.gpx") bytes"
kib=$(peak "$bin/gpx2svt" -o "$dir/back.svt" "$dir/out.gpx")
echo "gpx2svt: peak resident $((kib / 1024)) MiB ($kib KiB)"
if cmp -s "$dir/current.svt" "$dir/back.svt"; then
  echo "round trip: every line back byte for byte"
else
  echo "round trip: the lines differ" >&2
  exit 1
fi
