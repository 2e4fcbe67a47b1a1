#!/usr/bin/env bash
# Builds the release packages with CPack from a clean checkout or an existing build:
#   deb    build/packages/exfilter_VERSION_amd64.deb         (the Release build)
#   win64  build-windows/packages/exfilter-VERSION-win64.zip  (64-bit cross-build)
#   win32  build-windows32/packages/exfilter-VERSION-win32.zip (32-bit cross-build)
# Usage: scripts/package.sh [deb] [win64] [win32]   (all three without arguments)
# Installs what is missing first. The build directories and their options are those of
# scripts/test.sh and scripts/test-windows.sh, so a tested build is packaged as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(deb win64 win32)
jobs=$(nproc)

configure() {
  local build=$1
  shift
  mkdir -p "$build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; return 1; }
}

# cpack builds the build directory's default targets first, then packs what the
# install rules name; its log stays beside the package.
pack() {
  local build=$1 generator=$2
  rm -rf "$build/packages"
  (cd "$build" && cpack -G "$generator") >"$build/cpack.log" 2>&1 ||
    { cat "$build/cpack.log" >&2; return 1; }
  ls "$build"/packages/*."${generator,,}" 2>/dev/null | sed 's/^/package: /'
}

for kind in "${kinds[@]}"; do
  case $kind in
    deb)
      scripts/install-deps.sh
      configure build
      cmake --build build -j "$jobs" -- --quiet
      pack build DEB
      ;;
    win64 | win32)
      scripts/install-windows-deps.sh
      if [ "$kind" = win64 ]; then
        build=build-windows toolchain=cmake/mingw-w64.cmake
      else
        build=build-windows32 toolchain=cmake/mingw-w64-i686.cmake
      fi
      configure "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DEXFILTER_BENCH=OFF
      cmake --build "$build" -j "$jobs" -- --quiet
      pack "$build" ZIP
      ;;
    *)
      echo "usage: scripts/package.sh [deb] [win64] [win32]" >&2
      exit 1
      ;;
  esac
done
