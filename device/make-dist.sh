#!/bin/sh
# Lays out the memory card image: OUT/selvaro/ with the device programs found
# in BIN, the daemon's start script, the launcher and the settings dialog,
# the INSTALL text and an empty tracks folder. Usage: make-dist.sh BIN OUT
set -eu
[ $# -eq 2 ] || { echo "usage: $0 BIN OUT" >&2; exit 2; }
bin=$1
out=$2
src=$(cd "$(dirname "$0")" && pwd)

rm -rf "$out"
mkdir -p "$out/selvaro/tracks"
for program in selvaro selvarod askbox; do
  if [ -f "$bin/$program" ]; then
    cp "$bin/$program" "$out/selvaro/$program"
    chmod 755 "$out/selvaro/$program"
  else
    echo "make-dist: $program is not built yet; the card image lacks it" >&2
  fi
done
for script in start_selvarod selvaro.sh settings.sh; do
  cp "$src/$script" "$out/selvaro/$script"
  chmod 755 "$out/selvaro/$script"
done
cp "$src/INSTALL" "$out/selvaro/INSTALL"
chmod 644 "$out/selvaro/INSTALL"
(cd "$out" && find . -type f -exec ls -l {} + | awk '{ printf "%9d  %s\n", $5, $9 }')
