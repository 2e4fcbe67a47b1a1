#!/usr/bin/env bash
# Installs, from Debian's packages, what the Windows cross-build and its tests under Wine
# need and the machine lacks: the mingw-w64 compiler with POSIX threads, GoogleTest's
# sources, Wine, and the locale sources from which the tests make a Russian locale for
# Wine. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine64 locales)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { "${sudo[@]}" apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
