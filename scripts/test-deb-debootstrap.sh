#!/usr/bin/env bash
# Optional, not part of scripts/test.sh: proves that the .deb declares every package it
# needs. Makes a fresh minimal Debian 12 root with debootstrap (about 100 MB from
# Debian's archive), installs the .deb into it with apt, which has to bring in every
# declared dependency and nothing else is there, and runs the packaged exfilter on a
# small exchange inside the root. Needs root. Usage: scripts/test-deb-debootstrap.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap and chroot)" >&2; exit 1; }

if ! dpkg-query -W -f='${Status}' debootstrap 2>/dev/null | grep -q "install ok installed"; then
  apt-get -o DPkg::Lock::Timeout=600 -qq update
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq install -y \
    --no-install-recommends debootstrap >/dev/null
fi
scripts/package.sh deb >/dev/null
version=$(sed -n 's/^project(exfilter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=build/packages/exfilter_${version}_amd64.deb

target=$(mktemp -d "${TMPDIR:-/tmp}/exfilter-debootstrap.XXXXXX")
cleanup() {
  umount "$target/proc" 2>/dev/null || true
  rm -rf "$target"
}
trap cleanup EXIT

echo "debootstrap into $target"
debootstrap --variant=minbase bookworm "$target" >"$target.log" 2>&1 ||
  { cat "$target.log" >&2; rm -f "$target.log"; exit 1; }
rm -f "$target.log"
mount -t proc proc "$target/proc"
cp "$deb" "$target/tmp/"
in_root() { chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
# apt's own chatter goes to a log, shown when the install fails.
if ! { in_root apt-get -qq update &&
  in_root DEBIAN_FRONTEND=noninteractive apt-get -qq install -y --no-install-recommends \
    "/tmp/${deb##*/}"; } >"$target/tmp/apt.log" 2>&1; then
  cat "$target/tmp/apt.log" >&2
  exit 1
fi

# A small exchange inside the root, packed and unpacked by the packaged exarc.
x=/tmp/exchange
mkdir -p "$target$x/in" "$target$x/out" "$target$x/pack"
cp examples/1C_TELK2.dat "$target$x/"
{ printf '%s\r\n%s\r\n' "$x/in" "$x/out"; cat examples/bases.dat; } >"$target$x/1C_BASE2.dat"
cp examples/1CV77.DAT examples/exchange.ini "$target$x/pack/"
in_root /usr/libexec/exfilter/exarc a -y -ibck -ep -df "$x/in/sever.zip" "$x/pack/"
in_root /usr/bin/exfilter "$x/"
mkdir "$target$x/look"
in_root /usr/libexec/exfilter/exarc e -y -ibck -o+ "$x/out/sever.zip" '*.*' "$x/look/"
if [ -f "$target$x/look/1CV77.DAT" ] && ! cmp -s "$target$x/look/1CV77.DAT" examples/1CV77.DAT; then
  echo "debootstrap: the .deb installs with its declared dependencies and runs"
else
  echo "debootstrap: the packaged exfilter did not deliver the filtered archive" >&2
  iconv -f CP1251 -t UTF-8 "$target$x/log.txt" >&2 || true
  exit 1
fi
