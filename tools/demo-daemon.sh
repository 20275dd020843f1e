#!/bin/sh
# The GPS daemon on a demo device root (./demo-root), fed from a real
# receiver capture at about one RMC+GGA pair per second, with recording on.
# Shows the fix file and the track as they change; Ctrl-C stops everything.
# Usage: tools/demo-daemon.sh BIN_DIR [NMEA_FILE]
set -eu
[ $# -ge 1 ] || { echo "usage: $0 BIN_DIR [NMEA_FILE]" >&2; exit 2; }
bin=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
sample=${2:-$repo/testdata/nmea/telit-sl869_sydney-southern-hemisphere_nofix-then-moving.log}
[ -x "$bin/selvarod" ] || { echo "demo: $bin/selvarod is not built" >&2; exit 1; }
[ -r "$sample" ] || { echo "demo: cannot read $sample" >&2; exit 1; }

root=$(pwd)/demo-root
rm -rf "$root"
mkdir -p "$root/var/run" "$root/dev" "$root/etc" "$root/mnt/sdcard/selvaro"
mkfifo "$root/var/run/gpsfeed"
: > "$root/mnt/sdcard/selvaro/recording"
pairs="$root/pairs.nmea"
grep -a -E '^\$GP(RMC|GGA),' "$sample" > "$pairs" || true
[ -s "$pairs" ] || { echo "demo: no \$GPRMC/\$GPGGA lines in $sample" >&2; exit 1; }

feeder=
daemon=
stop() {
  trap - INT TERM EXIT
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
  [ -n "$feeder" ] && kill "$feeder" 2>/dev/null
  wait 2>/dev/null
  echo
  echo "demo: stopped; files are in $root"
  exit 0
}
trap stop INT TERM EXIT

# The receiver: each open of the FIFO waits for the daemon's next cycle, as
# the daemon closes the feed between cycles.
(
  while :; do
    while IFS= read -r rmc && IFS= read -r gga; do
      printf '%s\n%s\n' "$rmc" "$gga" > "$root/var/run/gpsfeed"
      sleep 1
    done < "$pairs"
  done
) &
feeder=$!

SELVARO_ROOT=$root "$bin/selvarod" > "$root/selvarod.out" &
daemon=$!
echo "demo: selvarod runs on $root (Ctrl-C stops it)"

last=
while kill -0 "$daemon" 2>/dev/null; do
  fix=$(cat "$root/var/run/selvarod.actual" 2>/dev/null || true)
  if [ -n "$fix" ] && [ "$fix" != "$last" ]; then
    lines=$(wc -l < "$root/mnt/sdcard/selvaro/tracks/current.svt" 2>/dev/null || echo 0)
    echo "fix: $fix   (track lines: $lines)"
    last=$fix
  fi
  sleep 0.5
done
echo "demo: selvarod ended:"
cat "$root/selvarod.out"
