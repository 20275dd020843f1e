# selvaro on a real kernel: started through the card's script, its daemon
# fed through the GPS feed, the main screen, the menu, recording on the FAT
# card, Reset and exit.
start_tapper $TAPPER_OPTIONS
card=/mnt/sdcard/selvaro
# A real receiver's fix (testdata/nmea, the Telit capture), read at every turn.
printf '%s\r\n%s\r\n' \
  '$GPRMC,102143.000,A,3340.7732,S,15117.4478,E,6.7,155.1,251112,0.0,W*6E' \
  '$GPGGA,102143.000,3340.7732,S,15117.4478,E,1,03,4.1,063.76,M,22.4,M,,*7B' > /var/run/gpsfeed

pixel() { fbcmp /dev/fb0 pixel "$1" "$2"; }
menu_showing() { [ "$(pixel 165 85)" = 03e0 ]; }
main_showing() { ! menu_showing && [ "$(pixel 279 0)" != 0000 ]; }
track_lines() { [ "$(cat $card/tracks/current.svt 2>/dev/null | wc -l)" -ge "$1" ]; }
# tap_until X Y CONDITION...: a screen drops taps made while it was drawn,
# so tap again until the sign shows.
tap_until() {
  x=$1 y=$2; shift 2
  n=0
  while [ $n -lt 10 ]; do
    tap "$x" "$y"
    wait_for 10 "$@" && return 0
    n=$((n + 1))
  done
  return 1
}

begin "selvaro starts through the card's script, and its daemon"
$card/selvaro.sh > /tmp/selvaro.out 2>/tmp/selvaro.err &
selvaro_pid=$!
check "takes taps" wait_for 120 started selvaro
check "the daemon runs" wait_for 60 pidof selvarod
check "the daemon publishes the fed fix" wait_for 60 grep -q 102143 /var/run/selvarod.actual
check "the main screen is drawn" wait_for 60 main_showing
fbcmp /dev/fb0 dump /mnt/sdcard/main-screen.raw
end

begin "the menu, and recording on the FAT card"
check "menu" tap_until 100 100 menu_showing
wait_for 10 eval '[ "$(pixel 13 117)" != 0000 ]'
fbcmp /dev/fb0 dump /mnt/sdcard/menu.raw
check "recording started" tap_until 37 117 test -e $card/recording
check "whole batches on the card" wait_for 120 track_lines 4
end

begin "Reset files the track"
check "menu" tap_until 100 100 menu_showing
check "recording stopped" tap_until 37 117 eval '! test -e $card/recording'
check "menu again" tap_until 100 100 menu_showing
check "reset" tap_until 117 117 eval 'ls $card/tracks/past-*.svt >/dev/null 2>&1'
ls -l $card/tracks
end

begin "Return to TomTom ends selvaro, the daemon stays"
tap_until 160 120 main_showing
check "menu" tap_until 100 100 menu_showing
tap 77 197
wait $selvaro_pid
check "status 0" [ $? = 0 ]
check "the daemon still runs" pidof selvarod
check "rc.boot starts the daemon" grep -q "selvarod &" /etc/rc.boot
check "rc.suspend stops selvaro" grep -qx "killall selvaro" /etc/rc.suspend
end
