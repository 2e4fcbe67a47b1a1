#!/usr/bin/env bash
# Builds the packages (scripts/package.sh) and checks them:
#   deb    its file list is exactly the intended one, with the intended modes; unpacked
#          with dpkg-deb -x into a scratch root, its exfilter runs the example exchange,
#          finding its archiver in libexec, with the result of the build tree's
#          exfilter (the demo's result); lintian finds no error and no warning but the
#          one the README explains; the manual page is lint-clean; --version, once
#          the program has it.
#   win64, win32
#          each zip holds exactly its files, the texts as Windows texts; exfilter.exe
#          is static (no DLLs but the system's) and, for win32, large-address-aware;
#          exfilter.exe from the unpacked zip runs --version (once the program has
#          it) and the example exchange under 64-bit or 32-bit Wine, with the test
#          build's stand-in for WinRAR, with the same result.
# Usage: scripts/test-packages.sh [deb] [win64] [win32]   (all three without arguments)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(deb win64 win32)
scripts/package.sh "${kinds[@]}" >/dev/null
version=$(sed -n 's/^project(exfilter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/exfilter-packages.XXXXXX")
failures=0
wine_in_use=""
cleanup() {
  [ -z "$wine_in_use" ] || wine_stop
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# Lays out the example exchange in DIR: the rule file, a base list whose first two
# lines are SOURCE and TARGET as the program under test names DIR/in and DIR/out, and
# in DIR/in one archive per base line, each holding the data file and one more file,
# packed by PACK... (called as PACK... ARCHIVE FOLDER).
lay_out_exchange() {
  local dir=$1 source=$2 target=$3 flag name archive pack
  shift 3
  mkdir -p "$dir/in" "$dir/out"
  cp "$root/examples/1C_TELK2.dat" "$dir/"
  { printf '%s\r\n%s\r\n' "$source" "$target"; cat "$root/examples/bases.dat"; } \
    >"$dir/1C_BASE2.dat"
  while IFS=, read -r flag name archive; do
    pack=$(mktemp -d "$dir/pack.XXXXXX")
    cp "$root/examples/1CV77.DAT" "$root/examples/exchange.ini" "$pack/"
    "$@" "$dir/in/$archive" "$pack" >/dev/null
    rm -rf "$pack"
  done < <(tr -d '\r' <"$root/examples/bases.dat")
}

# Unpacks each target archive of DIR into DIR/look/ARCHIVE with UNPACK... (called as
# UNPACK... ARCHIVE FOLDER), and the log without its time stamps into DIR/log; a
# delivery line keeps the archive's name only, without its directory (each run has its
# own) and its size (the archives' time stamps may pack to another byte count).
collect_result() {
  local dir=$1 archive
  shift
  mkdir -p "$dir/look"
  for archive in "$dir"/out/*; do
    [ -f "$archive" ] || continue
    mkdir "$dir/look/${archive##*/}"
    "$@" "$archive" "$dir/look/${archive##*/}" >/dev/null
  done
  local delivered='\xC0\xF0\xF5\xE8\xE2 \xE7\xE0\xEF\xE8\xF1\xE0\xED: ' bytes=', \xE1\xE0\xE9\xF2 - '
  LC_ALL=C sed -e 's/^[0-9]*:[0-9]*:[0-9]*:[0-9]*:[0-9]*:[0-9]*: //' \
    -e "s/^\(     $delivered\).*[\\/]\([^\\/]*\)$bytes[0-9]*\r\$/\1\2\r/" \
    "$dir/log.txt" >"$dir/log"
}

# "exfilter --version" prints "exfilter VERSION" and exits 0. The check turns itself
# on once the option is in the code; before that the word would be taken as a prefix.
has_version_option() { grep -rqF -- '"--version"' "$root/src"; }
check_version() {
  local what=$1 out status=0
  shift
  has_version_option || return 0
  out=$(cd "$scratch" && "$@" --version | tr -d '\r') || status=$?
  if [ "$status" -eq 0 ] && [ "$out" = "exfilter $version" ]; then
    pass "$what: --version prints exfilter $version"
  else
    fail "$what: --version printed '$out' with exit status $status"
  fi
}

# The same archives with the same files and the same log as the reference run.
same_result() {
  local what=$1 dir=$2
  if diff -r "$scratch/reference/look" "$dir/look" >/dev/null &&
    cmp -s "$scratch/reference/log" "$dir/log"; then
    pass "$what: the example exchange gives the demo's result"
  else
    fail "$what: the example exchange's result differs from the build tree's"
    diff -r "$scratch/reference/look" "$dir/look" | head -5 >&2 || true
    diff <(iconv -f CP1251 -t UTF-8 "$scratch/reference/log") \
      <(iconv -f CP1251 -t UTF-8 "$dir/log") | head -10 >&2 || true
  fi
}

exarc_pack() { "$root/build/bin/exarc" a -y -ibck -ep -df "$1" "$2/"; }
exarc_unpack() { "$root/build/bin/exarc" e -y -ibck -o+ "$1" '*.*' "$2/"; }

# The demo's run with the build tree's programs: what every package must give.
reference() {
  local dir=$scratch/reference base_lines delivered
  [ -d "$dir" ] && return 0
  if [ ! -x build/bin/exarc ] || [ ! -x build/bin/exfilter ]; then
    scripts/package.sh deb >/dev/null
  fi
  mkdir -p "$dir"
  lay_out_exchange "$dir" "$dir/in" "$dir/out" exarc_pack
  (cd "$dir" && "$root/build/bin/exfilter" "$dir/")
  collect_result "$dir" exarc_unpack
  # Three enabled bases of four, each delivered with both files and filtered.
  base_lines=$(iconv -f CP1251 -t UTF-8 "$dir/log" | grep -c 'Завершение выгрузки' || true)
  delivered=$(find "$dir/look" -name 1CV77.DAT | wc -l)
  if [ "$base_lines" -ne 3 ] || [ "$delivered" -ne 3 ] ||
    [ "$(find "$dir/look" -name exchange.ini | wc -l)" -ne 3 ] ||
    iconv -f CP1251 -t UTF-8 "$dir/log" | grep -c 'Ошибка' >/dev/null; then
    fail "reference: the build tree's run of the example exchange did not deliver 3 bases"
  fi
  local data
  for data in "$dir"/look/*/1CV77.DAT; do
    cmp -s "$data" "$root/examples/1CV77.DAT" && fail "reference: $data is not filtered"
  done
  return 0
}

check_deb() {
  local deb=build/packages/exfilter_${version}_amd64.deb
  [ -f "$deb" ] || { fail "deb: $deb was not made"; return; }
  local doc=./usr/share/doc/exfilter
  diff <(dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ {print $1, $2, $6}' | sort -k3) - <<EOF &&
-rwxr-xr-x root/root ./usr/bin/exfilter
-rwxr-xr-x root/root ./usr/libexec/exfilter/exarc
-rw-r--r-- root/root $doc/README.md
-rw-r--r-- root/root $doc/changelog.gz
-rw-r--r-- root/root $doc/copyright
-rw-r--r-- root/root $doc/examples/exchange/1CV77.DAT
-rw-r--r-- root/root $doc/examples/exchange/1C_TELK2.dat
-rw-r--r-- root/root $doc/examples/exchange/bases.dat
-rw-r--r-- root/root $doc/examples/exchange/exchange.ini
-rw-r--r-- root/root $doc/examples/exfilter.cron
-rw-r--r-- root/root $doc/examples/exfilter.logrotate
-rw-r--r-- root/root $doc/examples/exfilter.service
-rw-r--r-- root/root $doc/examples/exfilter.timer
-rw-r--r-- root/root ./usr/share/man/man1/exfilter.1.gz
EOF
    pass "deb: the file list is the intended one" || fail "deb: unexpected file list"

  local field
  for field in Package:exfilter "Version:$version" Section:utils Priority:optional; do
    [ "$(dpkg-deb -f "$deb" "${field%%:*}")" = "${field#*:}" ] ||
      fail "deb: control field ${field%%:*} is not ${field#*:}"
  done
  local library
  for library in libarchive13 libisal2; do
    dpkg-deb -f "$deb" Depends | grep -c "$library" >/dev/null ||
      fail "deb: Depends does not name $library: $(dpkg-deb -f "$deb" Depends)"
  done

  local unpacked=$scratch/deb-root
  dpkg-deb -x "$deb" "$unpacked"
  check_version deb "$unpacked/usr/bin/exfilter"
  local dir=$scratch/deb-run
  mkdir -p "$dir"
  lay_out_exchange "$dir" "$dir/in" "$dir/out" exarc_pack
  # Another program called exarc beside the installed exfilter is never started: the
  # private one in libexec comes first.
  printf '#!/bin/sh\ntouch "%s/decoy-started"\nexit 1\n' "$dir" >"$unpacked/usr/bin/exarc"
  chmod +x "$unpacked/usr/bin/exarc"
  local status=0
  (cd "$dir" && "$unpacked/usr/bin/exfilter" "$dir/") || status=$?
  [ "$status" -eq 0 ] || fail "deb: exfilter exited with $status"
  [ ! -e "$dir/decoy-started" ] || fail "deb: exfilter started the exarc beside it"
  collect_result "$dir" exarc_unpack
  same_result "deb (exarc found in libexec, not the one beside exfilter)" "$dir"

  # Errors fail; the one warning left is the example exchange's Windows-1251 text,
  # explained in the README.
  local report=$scratch/lintian.txt
  lintian --pedantic "$deb" >"$report" 2>&1 || true
  sed 's/^/lintian: /' "$report"
  grep -q '^E: ' "$report" && fail "deb: lintian reports errors"
  grep '^W: ' "$report" |
    grep -v '^W: exfilter: national-encoding \[usr/share/doc/exfilter/examples/exchange/' &&
    fail "deb: lintian reports a warning the README does not explain"

  local page=$unpacked/usr/share/man/man1/exfilter.1.gz
  local lint
  lint=$( {
    zcat "$page" | mandoc -T lint -W warning 2>&1
    zcat "$page" | groff -k -ww -z -Tutf8 -man 2>&1
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null
  } || true)
  if [ -z "$lint" ] && zcat "$page" | grep -c "^\.TH EXFILTER 1 .*\"exfilter $version\"" >/dev/null; then
    pass "deb: the manual page renders without warnings"
  else
    fail "deb: the manual page: ${lint:-no version $version in .TH}"
  fi
}

# Windows path on drive Z:, which Wine maps to /.
win_path() { printf 'Z:%s' "${1//\//\\}"; }

check_zip() {
  local arch=$1 build magic
  if [ "$arch" = win64 ]; then
    build=build-windows magic=PE32+
  else
    build=build-windows32 magic=PE32
  fi
  local name=exfilter-$version-$arch
  local zip=$build/packages/$name.zip
  [ -f "$zip" ] || { fail "$arch: $zip was not made"; return; }
  diff <(unzip -Z1 "$zip" | grep -v '/$' | sort) - <<EOF &&
$name/LICENSE.txt
$name/README.txt
$name/examples/exchange/1CV77.DAT
$name/examples/exchange/1C_TELK2.dat
$name/examples/exchange/bases.dat
$name/examples/exchange/exchange.ini
$name/exfilter-task.xml
$name/exfilter.exe
EOF
    pass "$arch: the zip holds the intended files" || fail "$arch: unexpected zip contents"

  local unpacked=$scratch/$arch-zip
  mkdir -p "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  local top=$unpacked/$name text
  for text in README.txt:README.md LICENSE.txt:LICENSE; do
    local file=$top/${text%%:*}
    if [ "$(grep -c $'\r$' "$file")" -eq "$(wc -l <"$file")" ] &&
      tr -d '\r' <"$file" | cmp -s - "${text#*:}"; then
      pass "$arch: ${text%%:*} is ${text#*:} with CR LF line ends"
    else
      fail "$arch: ${text%%:*} is not ${text#*:} as a Windows text"
    fi
  done
  local task=$top/exfilter-task.xml
  if [ "$(head -c 2 "$task" | od -An -tx1 | tr -d ' ')" = fffe ] &&
    tail -c +3 "$task" | iconv -f UTF-16LE -t UTF-8 | tr -d '\r' |
    cmp -s - packaging/windows/exfilter-task.xml &&
    grep -q '<MultipleInstancesPolicy>IgnoreNew<' packaging/windows/exfilter-task.xml; then
    pass "$arch: the task file is UTF-16 with a byte-order mark, one instance at a time"
  else
    fail "$arch: the task file is not the UTF-16 form of packaging/windows/exfilter-task.xml"
  fi

  local exe=$top/exfilter.exe objdump headers dlls
  objdump=$([ "$arch" = win64 ] && echo x86_64 || echo i686)-w64-mingw32-objdump
  headers=$("$objdump" -p "$exe")
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'a-z' 'A-Z' |
    grep -v -x -E 'KERNEL32.DLL|MSVCRT.DLL|ADVAPI32.DLL|USER32.DLL|SHELL32.DLL' || true)
  if ! file -b "$exe" | grep -c "^$magic executable" >/dev/null; then
    fail "$arch: exfilter.exe is not $magic"
  elif [ -n "$dlls" ]; then
    fail "$arch: exfilter.exe needs DLLs beside it: $dlls"
  elif [ "$arch" = win32 ] && ! grep -c 'large address aware' <<<"$headers" >/dev/null; then
    fail "win32: exfilter.exe is not large-address-aware"
  else
    pass "$arch: exfilter.exe is $magic, needs only the system's DLLs$(
      [ "$arch" = win32 ] && echo ', is large-address-aware')"
  fi

  # The run under Wine: the stand-in for WinRAR, from the test build, lies in the
  # current directory, where exfilter looks for winrar.exe.
  cmake --build "$build" --target fake_winrar >/dev/null
  . scripts/wine-env.sh
  wine_in_use=yes
  wine_setup "$build" "$arch"
  check_version "$arch (under Wine)" run_wine "$exe"
  local dir=$scratch/$arch-run
  mkdir -p "$dir"
  cp "$build/bin/fake_winrar.exe" "$dir/winrar.exe"
  fake_pack() { (cd "$dir" && run_wine winrar.exe a -y -ibck -ep -df "$(win_path "$1")" "$(win_path "$2")\\"); }
  fake_unpack() { (cd "$dir" && run_wine winrar.exe e -y -ibck -o+ "$(win_path "$1")" '*.*' "$(win_path "$2")\\"); }
  lay_out_exchange "$dir" "$(win_path "$dir/in")" "$(win_path "$dir/out")" fake_pack
  local status=0
  (cd "$dir" && run_wine "$exe" "$(win_path "$dir")\\") || status=$?
  [ "$status" -eq 0 ] || fail "$arch: exfilter.exe exited with $status under Wine"
  collect_result "$dir" fake_unpack
  same_result "$arch (exfilter.exe under $arch Wine)" "$dir"
  wine_stop
}

for kind in "${kinds[@]}"; do
  reference
  case $kind in
    deb) check_deb ;;
    win64 | win32) check_zip "$kind" ;;
  esac
done

if [ "$failures" -ne 0 ]; then
  echo "packages: $failures check(s) failed" >&2
  exit 1
fi
echo "packages: every check passed"
