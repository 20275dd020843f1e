# Sourced by the card's scripts. What the launcher, selvaro and selvarod
# write to standard error is kept in /mnt/sdcard/selvaro/log, each line after
# the time and its writer's name, so that a failure of a program started from
# the device's menu can be read on the card afterwards. The log holds at most
# about 256 KiB: at 128 KiB it becomes log.old (the older one is dropped) and
# a new log starts. Nothing in it is needed to run.
log_file="${SELVARO_ROOT}/mnt/sdcard/selvaro/log"
log_limit=131072

# Appends each line of standard input to the log, and copies it to standard
# error: log_lines NAME. The scripts run as root, so a log that is a link or
# not a plain file is not written through.
log_lines() {
  while IFS= read -r log_line || [ -n "$log_line" ]; do
    printf '%s\n' "$log_line" >&2
    if [ -L "$log_file" ] || { [ -e "$log_file" ] && [ ! -f "$log_file" ]; }; then
      continue
    fi
    log_size=$({ wc -c <"$log_file"; } 2>/dev/null) || log_size=0
    if [ $((log_size)) -ge "$log_limit" ]; then
      mv -f "$log_file" "$log_file.old" 2>/dev/null
    fi
    printf '%s %s: %s\n' "$(date '+%Y-%m-%d %H:%M:%S' 2>/dev/null)" "$1" "$log_line" \
      >>"$log_file" 2>/dev/null
  done
}

# One line of the script's own, "NAME: TEXT" on standard error too:
# log_say NAME TEXT.
log_say() {
  printf '%s: %s\n' "$1" "$2" >&2
  printf '%s\n' "$2" | log_lines "$1" 2>/dev/null
}

# Runs a program with its standard error logged: log_run NAME PROGRAM [ARG...].
# Standard output stays where it was; a status other than 0 is logged too,
# and is log_run's status.
log_run() {
  log_name=$1
  shift
  {
    log_status=$(
      {
        {
          "$@" 2>&1 >&3 3>&- 4>&-
          status=$?
          if [ "$status" -gt 128 ]; then
            echo "$log_name ended by signal $((status - 128))"
          elif [ "$status" != 0 ]; then
            echo "$log_name ended with status $status"
          fi
          echo "$status" >&4
        } | log_lines "$log_name" >/dev/null 3>&- 4>&-
      } 4>&1
    )
  } 3>&1
  case $log_status in '' | *[!0-9]*) return 1 ;; esac
  return "$log_status"
}
