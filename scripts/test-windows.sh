#!/usr/bin/env bash
# The Windows build and its test suite on a Debian machine: installs what is missing,
# cross-builds exfilter.exe, exfilter_tests.exe and the stand-in archiver with mingw-w64
# into build-windows, and runs the tests under Wine in a private Wine prefix inside the
# build directory, with a Russian locale so that Wine's ANSI code page is Windows-1251.
# Exits non-zero when the build or a test fails. Extra arguments go to the test binary
# (e.g. --gtest_filter='Windows*').
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-windows-deps.sh

build=build-windows
jobs=$(nproc)

mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DEXFILTER_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target exfilter_tests -- --quiet

# Debian's wine64 package puts the 64-bit loader outside PATH; the wine package adds
# wrappers named wine and wine64 (or wine-stable).
wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" \
  "$(command -v wine || true)" "$(command -v wine-stable || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then
    wine=$candidate
    break
  fi
done
[ -n "$wine" ] || { echo "no Wine found" >&2; exit 1; }
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

work=$(cd "$build" && pwd)
export WINEPREFIX="$work/wine-prefix"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installers, no desktop menus, no window of any kind.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

# Wine takes its ANSI code page from the Unix locale: a Russian one gives 1251. It is
# compiled into the build directory, so the machine's locales stay as they are.
locales="$work/locale"
if [ ! -f "$locales/ru_RU.UTF-8/LC_CTYPE" ]; then
  mkdir -p "$locales"
  localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8" >/dev/null 2>&1 || true
fi
# Handed to Wine through env, so that this shell does not try the locale itself.
locale_env=()
if [ -f "$locales/ru_RU.UTF-8/LC_CTYPE" ]; then
  locale_env=(LOCPATH="$locales" LC_ALL=ru_RU.UTF-8)
else
  echo "note: no Russian locale for Wine; Cyrillic names are checked as bytes only" >&2
fi
run_wine() { env "${locale_env[@]}" "$wine" "$@"; }

# Whatever happens below, the prefix's wine server goes with this script.
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  rm -rf "$WINEPREFIX"
  if ! run_wine wineboot -i >"$work/wineboot.log" 2>&1; then
    cat "$work/wineboot.log" >&2
    exit 1
  fi
  "$wineserver" -w
fi

# The tests start programs beside the test binary; Wine maps / to drive Z:.
cd "$work/bin"
status=0
run_wine exfilter_tests.exe --gtest_brief=1 "$@" | tr -d '\r' | tee "$work/wine-tests.log" ||
  status=$?
# The brief output names each failed test on a line of its own and sums up the rest.
log="$work/wine-tests.log"
passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log")
skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?\..*/\1/p' "$log")
failed=$(grep -c '^\[  FAILED  \] [^ ]* ([0-9]* ms)$' "$log" || true)
echo "wine: ${passed:-0} passed, ${failed:-0} failed, ${skipped:-0} skipped"
if [ "$status" -eq 0 ] && [ -z "$passed" ]; then
  echo "wine: the test binary reported no result" >&2
  status=1
fi
exit "$status"
