#!/usr/bin/env bash
# Installs, from Debian's packages, what the Windows cross-builds and their tests under
# Wine need and the machine lacks: the mingw-w64 compilers with POSIX threads (64- and
# 32-bit), GoogleTest's sources, Wine for 64-bit and for 32-bit programs (wine32 is an
# i386 package: the machine's package manager learns that architecture first), zip for
# the release archives, and the locale sources from which the tests make a Russian
# locale for Wine. Safe to run again: it does nothing when everything is there. Needs
# root (or sudo) only when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest
          wine64 wine32:i386 zip unzip locales)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 -qq)
echo "installing: ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  "${apt[@]}" update &&
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
} >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
