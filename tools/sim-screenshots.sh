#!/bin/sh
# Takes the README's screenshots from the simulator, headless: the main
# screen after the sample hike's climb with recording on and the summit as
# destination, the main menu, the destination screen and the trip screen.
# Usage: tools/sim-screenshots.sh BIN_DIR OUT_DIR   (takes about four minutes)
set -eu
[ $# -eq 2 ] || { echo "usage: $0 BIN_DIR OUT_DIR" >&2; exit 2; }
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
work=$(mktemp -d)
root=$work/sim-root
mkfifo "$work/commands"

sim=
finish() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT INT TERM

DISPLAY= WAYLAND_DISPLAY= "$bin/selvaro-sim" --headless --root "$root" --rate 20 \
  < "$work/commands" > "$work/sim.out" &
sim=$!
exec 3> "$work/commands"

say() { echo "$*" >&3; sleep "${pause:-3}"; }
shot() { SELVARO_ROOT=$root "$bin/fbshot" "$out/$1.png"; echo "screenshot: $out/$1.png"; }

# selvaro reads the touchscreen once its first screen is up.
i=0
until grep -q "done flushing queue" "$root/log/selvaro.log" 2>/dev/null; do
  i=$((i + 1)); [ $i -lt 300 ] || { echo "selvaro did not start" >&2; exit 1; }
  sleep 0.1
done
say tap 160 120   # the main menu
say tap 37 117    # Start recording
# The profile gains a column a second; at 20 s of hike a second this is the
# first hour of the walk, the climb. At this rate the daemon still records
# (from 30 on, every fix it takes starts a new minute and none is).
sleep 180
say tap 160 120
shot main-menu
pause=6 say tap 197 117   # Set dest: asks navstub for the route
shot destination-screen
say tap 160 97    # Use ttn destination: the summit
say tap 160 120   # acknowledge the message
sleep 2
shot main-screen
say tap 160 120   # the main menu
say tap 277 37    # Trip: the figures of the hike so far
shot trip-screen
say tap 160 120   # back to the main screen
echo "recorded: $(wc -l < "$root/mnt/sdcard/selvaro/tracks/current.svt") track lines"
say q
