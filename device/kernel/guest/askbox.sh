# askbox on a real framebuffer and touchscreen: the reference pictures to the
# pixel, and taps answered.
start_tapper $TAPPER_OPTIONS

dialog() {  # dialog ARGS...: askbox in the background, once it takes taps
  askbox "$@" > /tmp/askbox.out 2>/tmp/askbox.err &
  dialog_pid=$!
  wait_for 60 started askbox || { echo "  askbox did not start"; case_ok=0; }
}
answer_is() {  # answer_is STATUS LAST_LINE
  wait $dialog_pid
  status=$?
  [ "$status" = "$1" ] || { echo "  status $status, not $1"; case_ok=0; }
  if [ -n "$2" ]; then
    last=$(tail -n 1 /tmp/askbox.out)
    [ "$last" = "$2" ] || { echo "  answered \"$last\", not \"$2\""; case_ok=0; }
  fi
}

begin "infobox picture"
askbox --infobox "Note" "First line\\second line
third line"
check "status 0" [ $? = 0 ]
expect_screen infobox
end

begin "menu pages and a tap on an option"
dialog --menubox "Pick" one two three four five six
expect_screen menu_first_page
tap 302 177
expect_screen menu_second_page
tap 302 177
expect_screen menu_last_page
tap 140 97
answer_is 4 four
end

begin "number dialer: steps, and OK"
dialog --numberdialer "Height" "Metres" "XXX" "95"
expect_screen dialer_095
tap 27 97
expect_screen dialer_195
tap 77 217
answer_is 0 195
end

begin "three taps on one spot are three taps"
for i in 1 2 3; do
  dialog --okcancelbox "Title" "text"
  tap 240 207
  answer_is 1
done
end

begin "the standard touchscreen said how it is calibrated"
check "calibration named" grep -q "calibration from the axes' ranges: x 0..32767, y 0..32767" /tmp/askbox.err
[ "$case_ok" = 1 ] || cat /tmp/askbox.err
end

begin "power-event scripts registered and run by ash"
check "rc.suspend has its line" grep -qx "killall askbox" /etc/rc.suspend
dialog --msgbox "Title" "text"
sh /etc/rc.suspend
wait $dialog_pid
check "the dialog was stopped" [ $? -gt 128 ]
end

begin "the panel and the touchscreen node are the ones asked for"
layout=$(fbcmp /dev/fb0)
echo "  $layout"
case "$PANEL" in
  *x32) check "32 bpp" eval 'case "$layout" in *" 32 bpp line 1280 "*) true;; *) false;; esac' ;;
  *) check "16 bpp" eval 'case "$layout" in *" 16 bpp line $((panel_w * 2)) "*) true;; *) false;; esac' ;;
esac
case "$TAPPER_OPTIONS" in
  *--button-first*) check "event0 passed over" grep -q "event0 has no absolute X and Y; using /dev/input/event1" /tmp/askbox.err ;;
esac
end
