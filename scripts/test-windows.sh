#!/usr/bin/env bash
# The Windows build and its test suite on a Debian machine: installs what is missing,
# cross-builds exfilter.exe, exfilter_tests.exe and the stand-in archiver with mingw-w64,
# and runs the tests under Wine in a private Wine prefix inside the build directory, with
# a Russian locale so that Wine's ANSI code page is Windows-1251. 64-bit by default, into
# build-windows; with --win32 as the first argument, the 32-bit (i686) build into
# build-windows32, run in a 32-bit Wine prefix. Exits non-zero when the build or a test
# fails. Further arguments go to the test binary (e.g. --gtest_filter='Windows*').
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-windows-deps.sh

arch=win64
build=build-windows
toolchain=cmake/mingw-w64.cmake
if [ "${1:-}" = --win32 ]; then
  shift
  arch=win32
  build=build-windows32
  toolchain=cmake/mingw-w64-i686.cmake
fi
jobs=$(nproc)

mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DEXFILTER_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target exfilter_tests -- --quiet

. scripts/wine-env.sh
# Whatever happens below, the prefix's wine server goes with this script.
trap wine_stop EXIT
wine_setup "$build" "$arch"

# The tests start programs beside the test binary; Wine maps / to drive Z:.
cd "$wine_work/bin"
status=0
run_wine exfilter_tests.exe --gtest_brief=1 "$@" | tr -d '\r' | tee "$wine_work/wine-tests.log" ||
  status=$?
# The brief output names each failed test on a line of its own and sums up the rest.
log="$wine_work/wine-tests.log"
passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log")
skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?\..*/\1/p' "$log")
failed=$(grep -c '^\[  FAILED  \] [^ ]* ([0-9]* ms)$' "$log" || true)
echo "wine $arch: ${passed:-0} passed, ${failed:-0} failed, ${skipped:-0} skipped"
if [ "$status" -eq 0 ] && [ -z "$passed" ]; then
  echo "wine $arch: the test binary reported no result" >&2
  status=1
fi
exit "$status"
