#!/bin/sh
# Starts selvaro with the settings chosen in settings.sh, read from
# /mnt/sdcard/selvaro/settings (one NAME=value a line):
#   METRICS=M|B           metric or imperial units
#   COORDSYS=DMS|UTM      degrees, minutes and seconds, or UTM grid
#   CORRECTIONABS=-12     metres added to every altitude, -10000 to 10000
#   UTCOFFSET=+01:00      local time: +H, +HH, +H:MM, +HH:MM or +HHMM (or
#                         -), -12:00 to +14:00; without it the time is UTC
# The file is data, never run: a line that is not one of these names with a
# valid value is skipped. A setting the file lacks keeps what the
# environment gives.
#
#   selvaro.sh          start selvaro
#   selvaro.sh --show   print the file's valid settings, one a line, and stop

dir=${0%/*}
[ "$dir" = "$0" ] && dir=.
settings_file="${SELVARO_ROOT}/mnt/sdcard/selvaro/settings"

# The card's log (log.sh); without it, messages go to standard error only.
if [ -r "$dir/log.sh" ]; then
  . "$dir/log.sh"
else
  log_say() { printf '%s: %s\n' "$1" "$2" >&2; }
  log_run() { shift; "$@"; }
fi
# A static program's fatal start-up message ("FATAL: kernel too old") goes
# to standard error, not to a terminal, so that the log gets it.
export LIBC_FATAL_STDERR_=1

# The file's text, at most settings_max bytes of a regular file (a FIFO or a
# link to a device would never end), with a zero byte turned into 0x7f: the
# shell would drop it and read the rest of its line as a setting.
settings_max=4096
settings_text() {
  [ -f "$settings_file" ] || return 1
  size=$(wc -c <"$settings_file") && [ $((size)) -le "$settings_max" ] || return 1
  tr '\000' '\177' <"$settings_file"
}

# The value of an integer without its leading zeros ("007" -> "7"), so that
# the shell never reads it as octal; empty unless it is digits only.
plain_digits() {
  case $1 in '' | *[!0-9]*) return 1 ;; esac
  digits=$1
  while :; do
    case $digits in 0?*) digits=${digits#0} ;; *) break ;; esac
  done
  # Five digits at most before any arithmetic: no overflow however long.
  [ ${#digits} -le 5 ]
}

valid_correction() {
  case $1 in -*) plain_digits "${1#-}" ;; +*) plain_digits "${1#+}" ;; *) plain_digits "$1" ;; esac &&
    [ "$digits" -le 10000 ]
}

# An offset as selvaro reads it: an optional sign, then H, HH, H:MM, HH:MM
# or HHMM; from -12:00 to +14:00, the offsets in use.
valid_offset() {
  case $1 in [+-]*) rest=${1#?} ;; *) rest=$1 ;; esac
  case $rest in
    [0-9] | [0-9][0-9]) hours=$rest minutes=0 ;;
    [0-9]:[0-5][0-9] | [0-9][0-9]:[0-5][0-9]) hours=${rest%:*} minutes=${rest#*:} ;;
    [0-9][0-9][0-5][0-9]) hours=${rest%??} minutes=${rest#??} ;;
    *) return 1 ;;
  esac
  hours=${hours#0} minutes=${minutes#0}  # "08" is not octal here
  total=$((${hours:-0} * 60 + ${minutes:-0}))
  case $1 in -*) [ "$total" -le 720 ] ;; *) [ "$total" -le 840 ] ;; esac
}

# Sets file_METRICS, file_COORDSYS, file_CORRECTIONABS and file_UTCOFFSET
# from the valid lines of the file; the last valid line of a name wins.
read_settings() {
  [ -e "$settings_file" ] || [ -L "$settings_file" ] || return 0
  text=$(settings_text) || {
    log_say selvaro.sh "$settings_file is not a regular file of at most $settings_max bytes: not read"
    return 0
  }
  cr=$(printf '\r')
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%"$cr"}  # written on a computer with CR LF line ends
    case $line in *=*) ;; *) continue ;; esac
    name=${line%%=*}
    value=${line#*=}
    case $name in
      METRICS) case $value in M | B) file_METRICS=$value ;; esac ;;
      COORDSYS) case $value in DMS | UTM) file_COORDSYS=$value ;; esac ;;
      CORRECTIONABS) valid_correction "$value" && file_CORRECTIONABS=$value ;;
      UTCOFFSET) valid_offset "$value" && file_UTCOFFSET=$value ;;
    esac
  done <<EOF
$text
EOF
}

file_METRICS= file_COORDSYS= file_CORRECTIONABS= file_UTCOFFSET=
read_settings

if [ "${1-}" = "--show" ]; then
  [ -z "$file_METRICS" ] || echo "METRICS=$file_METRICS"
  [ -z "$file_COORDSYS" ] || echo "COORDSYS=$file_COORDSYS"
  [ -z "$file_CORRECTIONABS" ] || echo "CORRECTIONABS=$file_CORRECTIONABS"
  [ -z "$file_UTCOFFSET" ] || echo "UTCOFFSET=$file_UTCOFFSET"
  exit 0
fi

[ -z "$file_METRICS" ] || export METRICS="$file_METRICS"
[ -z "$file_COORDSYS" ] || export COORDSYS="$file_COORDSYS"
[ -z "$file_UTCOFFSET" ] || export UTCOFFSET="$file_UTCOFFSET"
if [ -n "$file_CORRECTIONABS" ]; then
  # The file's correction carries its own sign: a sign from the launcher's
  # environment must not turn it round.
  export CORRECTIONABS="$file_CORRECTIONABS"
  unset CORRECTIONSIGN
fi
log_run selvaro "$dir/selvaro"
