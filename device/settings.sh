#!/bin/sh
# The altimeter's settings on the touchscreen: units, position format,
# altitude correction and local time, kept in /mnt/sdcard/selvaro/settings
# for selvaro.sh, which starts the altimeter with them.

dir=${0%/*}
[ "$dir" = "$0" ] && dir=.
settings_file="${SELVARO_ROOT}/mnt/sdcard/selvaro/settings"

# The card's log (log.sh); without it, messages go to standard error only.
if [ -r "$dir/log.sh" ]; then
  . "$dir/log.sh"
else
  log_say() { printf '%s: %s\n' "$1" "$2" >&2; }
fi

# The file's text, at most settings_max bytes of a regular file (a FIFO or a
# link to a device would never end), with a zero byte turned into 0x7f: the
# shell would drop it and read the rest of its line as a setting.
settings_max=4096
settings_text() {
  [ -f "$settings_file" ] || return 1
  size=$(wc -c <"$settings_file") && [ $((size)) -le "$settings_max" ] || return 1
  tr '\000' '\177' <"$settings_file"
}

# askbox's answer is its last line of output; the lines before it are the
# touchscreen's own messages. Sets answer and returns askbox's status.
# A dialog that cannot be shown ends the script with askbox's reason: there
# is nobody to answer it.
ask() {
  output=$("$dir/askbox" "$@")
  status=$?
  answer=${output##*"
"}
  case $status:$answer in
    # A cancelled dialer may end with any status, 127 and 255 too, but
    # after the touchscreen's lines.
    1:"Unable to open touchscreen" | 126: | 127: | 255:*"(mask is"*)
      log_say settings.sh "askbox: ${answer:-cannot run $dir/askbox}"
      exit 1
      ;;
  esac
  return $status
}

# A menu choice: sets choice to the option's number, or returns 1 when the
# menu was cancelled. Cancel also ends with status 0, and the status of an
# option only counts when the answer line is that option's text.
choose() {
  ask --menubox "$@"
  choice=$status
  [ "$choice" -ge 1 ] && [ "$choice" -lt $# ] || return 1
  shift "$choice"
  [ "$answer" = "$1" ]
}

# A number from the dialer: sets number, or returns 1 when it was cancelled
# (Cancel ends with the default's low byte as its status, which may be 0,
# and prints no number).
dial() {
  ask --numberdialer "$@" || return 1
  case $answer in '' | - | *[!0-9-]* | ?*-*) return 1 ;; esac
  number=$answer
}

# Only what selvaro.sh accepts from the file comes back here, one NAME=value
# a line; anything else it printed is not a setting. A setting the file
# lacks is its default, so that the menu shows what is stored.
load() {
  METRICS=M COORDSYS=DMS CORRECTIONABS=0 UTCOFFSET=
  shown=$("$dir/selvaro.sh" --show 2>/dev/null) || return 0
  while IFS= read -r line; do
    case $line in
      METRICS=*) METRICS=${line#*=} ;;
      COORDSYS=*) COORDSYS=${line#*=} ;;
      CORRECTIONABS=*) CORRECTIONABS=${line#*=} ;;
      UTCOFFSET=*) UTCOFFSET=${line#*=} ;;
    esac
  done <<EOF
$shown
EOF
  # "+0012" and "-0" as the dialer and the labels show them: 12 and 0.
  case $CORRECTIONABS in -*) sign=- ;; *) sign= ;; esac
  magnitude=${CORRECTIONABS#[+-]}
  while :; do
    case $magnitude in 0?*) magnitude=${magnitude#0} ;; *) break ;; esac
  done
  [ "$magnitude" = 0 ] && sign=
  CORRECTIONABS=$sign$magnitude
}

# What a failed save says (askbox breaks a line of 40 characters inside a
# word, so the lines are broken here); then the menu shows what the card
# holds, not the lost choice.
save_failed() {
  ask --msgbox "Settings" "$1"
  load
  return 1
}

# Replaces the file in one step, so that a power cut leaves the old one or
# the new one. Lines of other names (a note of the user's) stay as they were.
# The scripts run as root: the new file is made under a name that no longer
# exists (whatever had it removed first, then noclobber), so that a link left
# there cannot lead the write into another file.
save() {
  tmp="$settings_file.new"
  if [ -d "$settings_file" ]; then
    save_failed "The settings could not be saved:
\"settings\" on the card is a folder."
    return 1
  fi
  # A link as settings is replaced, and the lines of what it led to are not
  # copied onto the card.
  kept=
  if [ -f "$settings_file" ] && [ ! -L "$settings_file" ]; then
    kept=$(settings_text) || {
      save_failed "The settings file is over $settings_max bytes:
it was left as it is, nothing saved."
      return 1
    }
  fi
  rm -f "$tmp" 2>/dev/null
  if (
    set -C
    {
      while IFS= read -r line || [ -n "$line" ]; do
        case $line in
          METRICS=* | COORDSYS=* | CORRECTIONABS=* | UTCOFFSET=* | '') ;;
          *) printf '%s\n' "$line" ;;
        esac
      done <<EOF
$kept
EOF
      echo "METRICS=$METRICS"
      echo "COORDSYS=$COORDSYS"
      echo "CORRECTIONABS=$CORRECTIONABS"
      [ -z "$UTCOFFSET" ] || echo "UTCOFFSET=$UTCOFFSET"
    } >"$tmp"
  ) 2>/dev/null && mv -f "$tmp" "$settings_file" 2>/dev/null; then
    return 0
  fi
  [ -f "$tmp" ] && [ ! -L "$tmp" ] && rm -f "$tmp" 2>/dev/null
  save_failed "The settings could not be saved
on the memory card."
}

set_units() {
  choose "Units" "Metric: m, km/h" "Imperial: ft,mph" || return 0
  case $choice in 1) METRICS=M ;; 2) METRICS=B ;; esac
  save
}

set_position() {
  choose "Position" "Degrees min sec" "UTM grid" || return 0
  case $choice in 1) COORDSYS=DMS ;; 2) COORDSYS=UTM ;; esac
  save
}

set_correction() {
  choose "Altitude correction" "Raise altitudes" "Lower altitudes" "No correction" || return 0
  case $choice in
    3) CORRECTIONABS=0; save; return ;;
    1) verb="added to"; sign= ;;
    2) verb="taken from"; sign=- ;;
  esac
  dial "Altitude correction" "Metres $verb every altitude shown" XXXXX \
    "${CORRECTIONABS#-}" 0 10000 || return 0
  [ "$number" -le 10000 ] || return 0
  [ "$number" = 0 ] && sign=
  CORRECTIONABS=$sign$number
  save
}

set_time() {
  choose "Time shown" "UTC" "Local time" || return 0
  if [ "$choice" = 1 ]; then
    UTCOFFSET=
    save
    return
  fi
  # The hours of every form selvaro.sh takes: H, HH, H:MM, HH:MM, HHMM.
  case $UTCOFFSET in -*) sign=- ;; *) sign= ;; esac
  hours=${UTCOFFSET#[+-]}
  case $hours in
    *:*) hours=${hours%%:*} ;;
    ????) hours=${hours%??} ;;
  esac
  hours=${hours#0}
  case $hours in '' | 0) hours=0 sign= ;; esac
  hours=$sign$hours
  dial "Local time" "Hours ahead of UTC (west: below 0)" XXX "$hours" -12 14 || return 0
  [ "$number" -ge -12 ] && [ "$number" -le 14 ] || return 0
  # No offset in use goes beyond -12:00 or +14:00.
  case $number in
    -12 | 14) minutes=00 ;;
    *)
      choose "Local time" ":00" ":30" ":45" || return 0
      case $choice in 1) minutes=00 ;; 2) minutes=30 ;; 3) minutes=45 ;; esac
      ;;
  esac
  case $number in -*) sign=- ;; *) sign=+ ;; esac
  UTCOFFSET=$(printf '%s%02d:%s' "$sign" "${number#-}" "$minutes")
  save
}

load
while :; do
  case $METRICS in B) units="imperial" ;; *) units="metric" ;; esac
  case $COORDSYS in UTM) position="UTM" ;; *) position="DMS" ;; esac
  case $CORRECTIONABS in -* | 0) altitude="$CORRECTIONABS m" ;; *) altitude="+$CORRECTIONABS m" ;; esac
  clock="UTC${UTCOFFSET}"
  choose "Settings" "Start altimeter" "Units: $units" "Position: $position" \
    "Alt.: $altitude" "Time: $clock" || exit 0
  case $choice in
    1) exec "$dir/selvaro.sh" ;;
    2) set_units ;;
    3) set_position ;;
    4) set_correction ;;
    5) set_time ;;
  esac
done
