# Helpers of the guest's suites (BusyBox ash). Every wait is for a sign (a
# line of output, a picture, a file) with a generous limit, never a fixed
# sleep.
passed=0
failed=0
case_name=""
case_ok=1

begin() { case_name="$1"; case_ok=1; }
check() {  # check WHAT CONDITION...
  what="$1"; shift
  if ! "$@"; then echo "  failed: $what"; case_ok=0; fi
}
end() {
  if [ "$case_ok" = 1 ]; then echo "ok - $case_name"; passed=$((passed + 1));
  else echo "not ok - $case_name"; failed=$((failed + 1)); fi
}

# wait_for SECONDS COMMAND...: true as soon as the command is.
wait_for() {
  limit=$(( $1 * 50 )); shift
  i=0
  while [ $i -lt $limit ]; do
    "$@" && return 0
    usleep 20000
    i=$((i + 1))
  done
  return 1
}

has_line() { grep -q -- "$2" "$1" 2>/dev/null; }

# The screen shows the reference picture NAME (the device's logical screen).
last_cmp=""
screen_is() { last_cmp=$(fbcmp /dev/fb0 "/golden/$1.raw"); [ "$last_cmp" = same ]; }
expect_screen() {
  if ! wait_for 60 screen_is "$1"; then echo "  screen $1: $last_cmp"; case_ok=0; fi
}

# The panel: 320x240 or 240x320.
panel=$(cat /sys/class/graphics/fb0/virtual_size)
panel_w=${panel%,*}
panel_h=${panel#*,}

# tapper [OPTIONS]: a uinput touchscreen, fed through /tmp/taps.
start_tapper() {
  mkfifo /tmp/taps
  tapper "$@" "$panel_w" "$panel_h" /tmp/taps > /tmp/tapper.out 2>&1 &
  wait_for 30 has_line /tmp/tapper.out "tapper ready" || echo "  tapper did not start"
  cat /tmp/tapper.out
}
taps=0
# tap X Y: at the logical point (the portrait panel is turned).
tap() {
  if [ "$panel_w" = 240 ]; then echo "tap $((239 - $2)) $1" > /tmp/taps; else echo "tap $1 $2" > /tmp/taps; fi
  taps=$((taps + 1))
  wait_for 30 tapped_count $taps || echo "  tap $1 $2 not sent"
}
tapped_count() { [ "$(grep -c tapped /tmp/tapper.out)" -ge "$1" ]; }

# A program in the background with its output in /tmp/NAME.out.
started() { has_line "/tmp/$1.out" "done flushing queue"; }
# exit_status PID: waits for it (the shell's own child).
