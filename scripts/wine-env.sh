# Sourced by the scripts that run Windows programs under Wine:
#   wine_setup BUILD_DIR win64|win32
# makes (on first use) and selects a private Wine prefix inside BUILD_DIR for 64-bit or
# 32-bit Windows, with a Russian locale so that Wine's ANSI code page is Windows-1251,
# and defines run_wine (runs a Windows program) and wine_stop (ends the prefix's
# server). A 32-bit prefix has no 64-bit side at all, like a 32-bit Windows machine.

wine_setup() {
  local build=$1 arch=$2 candidate
  wine=""
  if [ "$arch" = win32 ]; then
    # Debian's wine32 (an i386 package) brings the 32-bit loader and server.
    wine=/usr/lib/wine/wine
    wineserver=/usr/lib/wine/wineserver32
  else
    # Debian's wine64 package puts the 64-bit loader outside PATH; the wine package
    # adds wrappers named wine and wine64 (or wine-stable).
    for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" \
      "$(command -v wine || true)" "$(command -v wine-stable || true)"; do
      if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        wine=$candidate
        break
      fi
    done
    wineserver=/usr/lib/wine/wineserver64
  fi
  [ -n "$wine" ] && [ -x "$wine" ] || { echo "no Wine for $arch found" >&2; return 1; }
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

  wine_work=$(cd "$build" && pwd)
  export WINEPREFIX="$wine_work/wine-prefix"
  export WINEDEBUG=-all
  export WINEARCH=$arch
  # No Mono or Gecko installers, no desktop menus, no window of any kind.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY WAYLAND_DISPLAY

  # Wine takes its ANSI code page from the Unix locale: a Russian one gives 1251. It is
  # compiled into the build directory, so the machine's locales stay as they are.
  local locales="$wine_work/locale"
  if [ ! -f "$locales/ru_RU.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$locales"
    localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8" >/dev/null 2>&1 || true
  fi
  # Handed to Wine through env, so that the calling shell does not try the locale.
  wine_locale_env=()
  if [ -f "$locales/ru_RU.UTF-8/LC_CTYPE" ]; then
    wine_locale_env=(LOCPATH="$locales" LC_ALL=ru_RU.UTF-8)
  else
    echo "note: no Russian locale for Wine; Cyrillic names are checked as bytes only" >&2
  fi

  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    rm -rf "$WINEPREFIX"
    if ! run_wine wineboot -i >"$wine_work/wineboot.log" 2>&1; then
      cat "$wine_work/wineboot.log" >&2
      return 1
    fi
    "$wineserver" -w
  fi
}

run_wine() { env "${wine_locale_env[@]}" "$wine" "$@"; }

wine_stop() { "$wineserver" -k >/dev/null 2>&1 || true; }
