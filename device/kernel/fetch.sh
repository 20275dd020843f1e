#!/usr/bin/env bash
# Debian's armmp kernel and busybox-static for ARM, downloaded and unpacked
# into CACHE (never installed on this machine). The kernel is whatever
# build the armmp meta package names today.
#   fetch.sh CACHE   -> CACHE/kernel/ (boot/, lib/modules/, dtbs), CACHE/busybox
set -euo pipefail
cache=$1
mkdir -p "$cache"
cd "$cache"
if [ -e kernel/.done ] && [ -e busybox ]; then exit 0; fi
for arch in armhf armel; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    dpkg --add-architecture "$arch"
    added=1
  fi
done
if [ -n "${added:-}" ] || ! apt-cache show linux-image-armmp:armhf >/dev/null 2>&1; then
  apt-get update -qq
fi
rm -rf dl kernel busybox bb
mkdir dl
cd dl
# _apt cannot write here: download as root without the sandbox's warning.
apt-get -q -o APT::Sandbox::User=root download linux-image-armmp:armhf busybox-static:armel
image=$(dpkg-deb -f linux-image-armmp_*_armhf.deb Depends | sed 's/ *(.*//; s/,.*//')
echo "kernel package: $image"
apt-get -q -o APT::Sandbox::User=root download "$image:armhf"
cd ..
dpkg-deb -x dl/"$image"_*_armhf.deb kernel
dpkg-deb -x dl/busybox-static_*_armel.deb bb
cp bb/bin/busybox busybox
rm -rf dl bb
touch kernel/.done
