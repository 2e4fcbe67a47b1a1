#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests, the demo and the
# Debian package (dpkg-shlibdeps, lintian, the manual page checkers) need and the
# machine lacks. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libarchive-dev zlib1g-dev libdeflate-dev libgtest-dev googletest
          libminizip-dev libisal-dev zip unzip 7zip tar python3 pigz locales time bc clang-format
          libarchive-tools cpio jlha-utils  # archive makers of the exarc tests: bsdtar, cpio, lha
          python3-py7zr  # a third reader of the 7z archives exarc writes
          dpkg-dev file lintian mandoc groff-base man-db
          clang libclang-rt-dev)  # clang and its libFuzzer: the fuzz targets (scripts/fuzz.sh)

# The Russian locale that the run sets first; the tests run with it present.
ensure_locale() {
  locale -a 2>/dev/null | grep -qi '^ru_RU\.cp1251$' && return 0
  "${sudo[@]}" localedef -i ru_RU -f CP1251 ru_RU.CP1251 || true
}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  ensure_locale
  exit 0
fi

echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
ensure_locale
