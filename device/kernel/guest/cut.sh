# Recording until the host cuts the power (kills the machine). The daemon
# records the fed walk on the FAT card; "recording" says its first batch
# was written; every 20 s everything is synced and "synced N" says that the
# card then held N whole lines for sure.
card=/mnt/sdcard/selvaro
mkdir -p $card/tracks
: > $card/recording
# The feed is there before the daemon: a daemon that finds no feed at all
# stops ("Unable to open /dev/gpsdata"), as it must.
head -n 2 /feed/walk.nmea | while read -r l; do printf '%s\r\n' "$l"; done > /var/run/gpsfeed
$card/start_selvarod
lines() { cat $card/tracks/current.svt 2>/dev/null | wc -l; }
# One pair of the walk a turn: the next once the daemon published this one.
feed() {
  while read -r rmc && read -r gga; do
    printf '%s\r\n%s\r\n' "$rmc" "$gga" > /var/run/gpsfeed.new
    mv /var/run/gpsfeed.new /var/run/gpsfeed
    t=${rmc#\$GPRMC,}
    t=${t%%,*}
    wait_for 60 grep -q "^$t," /var/run/selvarod.actual || echo "cut: fix $t not taken"
  done < /feed/walk.nmea
}
feed &
n=$(lines)
sync
echo "synced $n"
# The host cuts at a random moment after this sign: the first batch is
# written (into the page cache; on the card or not).
has_lines() { [ "$(lines)" -gt 0 ]; }
wait_for 1200 has_lines
echo "recording"
while :; do
  sleep 20
  n=$(lines)
  sync
  echo "synced $n"
done
