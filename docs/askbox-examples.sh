#!/bin/sh
# Runs the worked examples of docs/askbox.md on this desktop, under a device
# root of stand-ins (a framebuffer file, a touchscreen FIFO), and prints what
# each one printed and returned; with OUT_DIR it also writes their pictures.
# Usage: docs/askbox-examples.sh BIN_DIR [OUT_DIR]   (BIN_DIR: build/bin)
set -u
[ $# -ge 1 ] || { echo "usage: $0 BIN_DIR [OUT_DIR]" >&2; exit 2; }
bin=$(cd "$1" && pwd) || exit 2
pictures=${2:-}
[ -z "$pictures" ] || { mkdir -p "$pictures" && pictures=$(cd "$pictures" && pwd); }
for p in askbox tstap fbshot; do
  [ -x "$bin/$p" ] || { echo "$bin/$p is not built" >&2; exit 1; }
done
SELVARO_ROOT=$(mktemp -d)
export SELVARO_ROOT
trap 'rm -rf "$SELVARO_ROOT"' EXIT
mkdir -p "$SELVARO_ROOT/dev" "$SELVARO_ROOT/etc"
head -c 153600 /dev/zero > "$SELVARO_ROOT/dev/fb"
mkfifo "$SELVARO_ROOT/dev/ts"
log=$SELVARO_ROOT/askbox.out

# askbox as a script runs it, except that its output also lands in $log
# while it runs, so that the finger below knows when the dialog listens.
askbox() {
  "$bin/askbox" "$@" > "$log"
  status=$?
  cat "$log"
  return $status
}

# The finger: taps X Y (and further pairs) in the background once the next
# dialog has emptied its touch queue; taps before that are thrown away, as
# on the device.
taps() {
  rm -f "$log"
  (
    until grep -q "done flushing queue" "$log" 2>/dev/null; do sleep 0.05; done
    while [ $# -ge 2 ]; do "$bin/tstap" "$1" "$2" > /dev/null; shift 2; done
  ) &
}

shot() { [ -z "$pictures" ] || { "$bin/fbshot" "$pictures/$1.png" && echo "  picture: $pictures/$1.png"; }; }

# The exit status and the last line of a dialog answered by taps.
show() {
  output=$(askbox "$@")
  echo "  exit status $?, last line: \"${output##*"
"}\""
  wait
}

echo '1. askbox --menubox "Unit" "metres" "feet"'
echo '   Cancel:'
taps 100 220; show --menubox "Unit" "metres" "feet"
echo '   "feet":'
taps 100 97; show --menubox "Unit" "metres" "feet"

echo '2. askbox --numberdialer "Climb" "Metres to climb" XXX DEFAULT'
echo '   Cancel, DEFAULT 0:'
taps 240 220; show --numberdialer "Climb" "Metres to climb" XXX 0
echo '   Cancel, DEFAULT 512:'
taps 240 220; show --numberdialer "Climb" "Metres to climb" XXX 512
echo '   Ok, DEFAULT 0:'
taps 80 220; show --numberdialer "Climb" "Metres to climb" XXX 0

echo '3. The idiom: a number only when the answer line is one'
ask_number() {
  output=$(askbox --numberdialer "$@") || return 1  # Cancel, DEFAULT not 0 mod 256
  answer=${output##*"
"}
  case $answer in
    '' | - | *[!0-9-]* | ?*-*) return 1 ;;  # Cancel: the last line is no number
  esac
  printf '%s\n' "$answer"
}
taps 240 220
if climb=$(ask_number "Climb" "Metres to climb" XXX 0); then
  echo "   Cancel: climb=$climb"
else
  echo "   Cancel: ask_number fails, nothing is used"
fi
wait
taps 80 220
climb=$(ask_number "Climb" "Metres to climb" XXX 250) && echo "   Ok: climb=$climb"
wait

echo '4. Texts are code page 437 bytes; a backslash starts a new line:'
"$bin/askbox" --infobox "Caf$(printf '\202') H$(printf '\224')he" \
  "UTF-8: Café Höhe\\CP437: Caf$(printf '\202') H$(printf '\224')he 1200 m$(printf '\370')\\Path C:\\tracks"
shot askbox-texts

echo '5. A title of 30 characters; options of 16, 17, 40 and 67 characters:'
"$bin/askbox" --infobox "A title of thirty characters!!" "The text starts on the second line."
shot askbox-long-title
rm -f "$log"
"$bin/askbox" --menubox "Options" "sixteen chars ok" "seventeen chars!!" \
  "an option of forty characters, it wraps" \
  "a very long option that goes on and on beyond sixty-four characters" > "$log" &
pid=$!
until grep -q "done flushing queue" "$log" 2>/dev/null; do sleep 0.05; done
shot askbox-menu-options
"$bin/tstap" 100 220 > /dev/null
wait "$pid"

echo '6. Without a framebuffer a dialog still waits for a tap:'
mv "$SELVARO_ROOT/dev/fb" "$SELVARO_ROOT/dev/fb.away"
rm -f "$log"
"$bin/askbox" --yesnobox "Delete?" "Delete every track?" > "$log" &
pid=$!
until grep -q "done flushing queue" "$log" 2>/dev/null; do sleep 0.05; done
kill -0 "$pid" 2>/dev/null && echo "   waiting for a tap; its first line: $(head -n 1 "$log")"
"$bin/tstap" 60 200 > /dev/null
wait "$pid"
echo "   a tap on Yes: exit status $?"
mv "$SELVARO_ROOT/dev/fb.away" "$SELVARO_ROOT/dev/fb"
