#!/bin/sh
# Lays out the memory card image: OUT/selvaro/ with the device programs found
# in BIN, the daemon's start script, the launcher, the settings dialog, the
# log helper, the INSTALL text and an empty tracks folder; OUT/SDKRegistry/
# with the two launcher entries and their icon. With ZIP, also packs OUT into
# ZIP and writes ZIP.sha256 beside it.
# Usage: make-dist.sh BIN OUT VERSION [ZIP]
set -eu
[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: $0 BIN OUT VERSION [ZIP]" >&2; exit 2; }
bin=$1
out=$2
version=$3
zip=${4-}
src=$(cd "$(dirname "$0")" && pwd)

rm -rf "$out"
mkdir -p "$out/selvaro/tracks" "$out/SDKRegistry"
missing=
for program in selvaro selvarod askbox; do
  if [ -f "$bin/$program" ]; then
    cp "$bin/$program" "$out/selvaro/$program"
    chmod 755 "$out/selvaro/$program"
  else
    echo "make-dist: $program is not built yet; the card image lacks it" >&2
    missing=1
  fi
done
for script in start_selvarod selvaro.sh settings.sh log.sh; do
  cp "$src/$script" "$out/selvaro/$script"
  chmod 755 "$out/selvaro/$script"
done
sed "s/@VERSION@/$version/g" "$src/INSTALL" >"$out/selvaro/INSTALL"
chmod 644 "$out/selvaro/INSTALL"
for entry in selvaro.cap selvaro-settings.cap selvaro.bmp; do
  cp "$src/card/$entry" "$out/SDKRegistry/$entry"
  chmod 644 "$out/SDKRegistry/$entry"
done
(cd "$out" && find . -type f -exec ls -l {} + | awk '{ printf "%9d  %s\n", $5, $9 }' | sort -k 2)

[ -n "$zip" ] || exit 0
if [ -n "$missing" ]; then
  echo "make-dist: no zip of an incomplete card" >&2
  exit 1
fi
case $zip in /*) ;; *) zip=$(pwd)/$zip ;; esac
rm -f "$zip" "$zip.sha256"
# -X: no extra time and owner fields; the permissions (programs and scripts
# executable) are kept for unzip on Linux.
(cd "$out" && zip -q -X -r "$zip" SDKRegistry selvaro)
(cd "$(dirname "$zip")" && sha256sum "$(basename "$zip")" >"$(basename "$zip").sha256")
echo "$zip"
cat "$zip.sha256"
