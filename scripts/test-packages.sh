#!/usr/bin/env bash
# Builds the packages (scripts/package.sh) and checks them:
#   example
#          the sample archives of the runnable example (examples/exchange/in) hold
#          the current examples/1CV77.DAT and examples/exchange.ini.
#   deb    its file list is exactly the intended one, with the intended modes; unpacked
#          with dpkg-deb -x into a scratch root, its exfilter runs the example exchange,
#          finding its archiver in libexec, with the result of the build tree's
#          exfilter (the demo's result); the runnable example, copied out of the
#          package and set up by its set-up.sh, passes --check and --dry-run and
#          delivers the demo's filtered data; lintian finds no error and no warning;
#          the manual page is lint-clean; --version.
#   win64, win32
#          each zip holds exactly its files, the license as a Windows text, the guide
#          README.txt as packaging/windows/README.txt in UTF-8 with a byte-order mark
#          and CR LF; exfilter.exe is static (no DLLs but the system's) and, for win32,
#          large-address-aware; exfilter.exe from the unpacked zip runs --version and
#          the example exchange under 64-bit or 32-bit Wine, with the test build's
#          stand-in for WinRAR, with the same result; and the runnable example as the
#          guide says: exfilter.exe in C:\exfilter, the example in C:\Exchange, the
#          stand-in installed as WinRAR for all users, then the guide's --check,
#          --dry-run and run command lines, taken from README.txt.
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

# The runnable example: the sample archives in the tree hold the current data file and
# exchange.ini, one archive per base line and nothing else; the ZIPs pass Info-ZIP's
# own test too (a second reader, standing in for WinRAR's).
check_example_archives() {
  local archive look wrong=""
  [ "$(ls examples/exchange/in | sort)" = "$(tail -n +3 examples/exchange/1C_BASE2.dat |
    tr -d '\r' | cut -d, -f3 | sort)" ] || wrong+=" (in/ is not one archive per base line)"
  for archive in examples/exchange/in/*; do
    look=$(mktemp -d "$scratch/archive.XXXXXX")
    exarc_unpack "$archive" "$look"
    if [ "$(ls "$look" | tr '\n' ' ')" != "1CV77.DAT exchange.ini " ] ||
      ! cmp -s "$look/1CV77.DAT" examples/1CV77.DAT ||
      ! cmp -s "$look/exchange.ini" examples/exchange.ini; then
      wrong+=" $archive"
    fi
    case $archive in
      *.zip) unzip -tq "$archive" >/dev/null || wrong+=" $archive(unzip -t)" ;;
    esac
  done
  if [ -z "$wrong" ]; then
    pass "example: the sample archives hold the current 1CV77.DAT and exchange.ini"
  else
    fail "example: stale or damaged sample archives:$wrong (scripts/make-example-archives.sh remakes them)"
  fi
}

# Whether DIR holds the runnable example as the tree has it, with an empty out/ when
# OUT is "out"; NAMES... are further files of examples/exchange that this package ships.
is_tree_example() {
  local dir=$1 out=$2 file
  shift 2
  if [ "$out" = out ]; then
    [ -d "$dir/out" ] && [ -z "$(ls -A "$dir/out")" ] || return 1
  else
    [ ! -e "$dir/out" ] || return 1
  fi
  cmp -s "$dir/1C_TELK2.dat" examples/1C_TELK2.dat && cmp -s "$dir/1CV77.DAT" examples/1CV77.DAT &&
    cmp -s "$dir/exchange.ini" examples/exchange.ini || return 1
  for file in 1C_BASE2.dat examples/exchange/in/* "$@"; do
    file=${file#examples/exchange/}
    cmp -s "$dir/$file" "examples/exchange/$file" || return 1
  done
}

# Runs COMMAND... with its standard output, in ENCODING, kept as UTF-8 in OUT, and
# checks that it exits 0 and that its last line holds LAST.
check_step() {
  local what=$1 encoding=$2 last=$3 out=$4 status=0
  shift 4
  "$@" >"$out.raw" 2>"$out.err" || status=$?
  iconv -f "$encoding" -t UTF-8 "$out.raw" | tr -d '\r' >"$out" || true
  if [ "$status" -eq 0 ] && { [ -z "$last" ] || tail -n 1 "$out" | grep -qF -- "$last"; }; then
    pass "$what: exit status 0, \"$last\""
  else
    fail "$what: exit status $status, last line: $(tail -n 1 "$out") $(head -c 300 "$out.err")"
  fi
}

# What the runnable example in DIR delivered, unpacked with UNPACK... (called as
# UNPACK... ARCHIVE FOLDER): in out/ an archive for each enabled base and no other, each
# holding what the demo's run gave the base of that name; a log of three deliveries
# without a warning or an error.
check_example_delivery() {
  local what=$1 dir=$2 flag name archive reference wrong=""
  shift 2
  while IFS=, read -r flag name archive; do
    if [ "$flag" != 1 ]; then
      [ ! -e "$dir/out/$archive" ] || wrong+=" $archive (disabled, yet delivered)"
      continue
    fi
    reference=$scratch/reference/look/$(tr -d '\r' <examples/bases.dat |
      LC_ALL=C awk -F, -v name="$name" '$2 == name { print $3 }')
    mkdir -p "$dir/look/$archive"
    if [ ! -f "$dir/out/$archive" ] || ! "$@" "$dir/out/$archive" "$dir/look/$archive" >/dev/null; then
      wrong+=" $archive (not delivered)"
    elif ! diff -r "$reference" "$dir/look/$archive" >/dev/null; then
      wrong+=" $archive (not the demo's result)"
    fi
  done < <(tail -n +3 "$dir/1C_BASE2.dat" | tr -d '\r')
  [ "$(ls "$dir/out" | wc -l)" -eq 3 ] || wrong+=" (out/ holds: $(ls "$dir/out" | tr '\n' ' '))"
  local log
  log=$(iconv -f CP1251 -t UTF-8 "$dir/log.txt" 2>/dev/null || true)
  grep -qF 'Итог: баз выгружено - 3, с ошибками - 0, отключено - 1' <<<"$log" &&
    ! grep -qE 'Предупреждение|Ошибка' <<<"$log" || wrong+=" (the log: $(tail -n 3 <<<"$log"))"
  if [ -z "$wrong" ]; then
    pass "$what: the run delivered the three enabled bases, filtered as in the demo"
  else
    fail "$what: the run's delivery:$wrong"
  fi
}

check_deb() {
  local deb=build/packages/exfilter_${version}_amd64.deb
  [ -f "$deb" ] || { fail "deb: $deb was not made"; return; }
  local doc_dir=/usr/share/doc/exfilter
  local doc=.$doc_dir
  diff <(dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ {print $1, $2, $6}' | sort -k3) - <<EOF &&
-rwxr-xr-x root/root ./usr/bin/exfilter
-rwxr-xr-x root/root ./usr/libexec/exfilter/exarc
-rw-r--r-- root/root $doc/README.md
-rw-r--r-- root/root $doc/changelog.gz
-rw-r--r-- root/root $doc/copyright
-rw-r--r-- root/root $doc/examples/exchange/1CV77.DAT
-rw-r--r-- root/root $doc/examples/exchange/1C_BASE2.dat
-rw-r--r-- root/root $doc/examples/exchange/1C_TELK2.dat
-rw-r--r-- root/root $doc/examples/exchange/exchange.ini
-rw-r--r-- root/root $doc/examples/exchange/in/sever.zip
-rw-r--r-- root/root $doc/examples/exchange/in/vostok.zip
-rw-r--r-- root/root $doc/examples/exchange/in/yug.zip
-rw-r--r-- root/root $doc/examples/exchange/in/zapad.7z
-rw-r--r-- root/root $doc/examples/exchange/set-up.sh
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

  # The runnable example as the Linux guide sets it up: copied out of the package, its
  # set-up.sh run, then the three commands.
  local example=$scratch/deb-example/exchange
  mkdir -p "${example%/*}"
  cp -r "$unpacked$doc_dir/examples/exchange" "$example"
  if is_tree_example "$example" no-out set-up.sh; then
    pass "deb: the example exchange is the tree's"
  else
    fail "deb: the example exchange differs from examples/exchange in the tree"
  fi
  status=0
  (cd "$scratch" && sh "$example/set-up.sh") >/dev/null || status=$?
  if [ "$status" -eq 0 ] &&
    [ "$(head -n 2 "$example/1C_BASE2.dat")" = "$(printf '%s\r\n%s\r' "$example/in" "$example/out")" ] &&
    tail -n +3 "$example/1C_BASE2.dat" | cmp -s - <(tail -n +3 examples/exchange/1C_BASE2.dat) &&
    [ -d "$example/out" ]; then
    pass "deb: set-up.sh sets the base list's directory lines, CR LF, the rest unchanged, makes out/"
  else
    fail "deb: set-up.sh (exit status $status) left: $(head -n 2 "$example/1C_BASE2.dat" | tr '\r\n' '  ')"
  fi
  local exfilter=$unpacked/usr/bin/exfilter
  check_step "deb example: exfilter --check" UTF-8 'Итог: замечаний нет' "$scratch/deb-check" \
    "$exfilter" --check "$example/"
  grep -qxF "Архиватор: $unpacked/usr/libexec/exfilter/exarc" "$scratch/deb-check" ||
    fail "deb example: --check does not name the private exarc: $(grep Архиватор "$scratch/deb-check")"
  check_step "deb example: exfilter --dry-run" UTF-8 \
    'Итог: баз будет выгружено - 3, с ошибками - 0, отключено - 1' "$scratch/deb-dry-run" \
    "$exfilter" --dry-run "$example/"
  [ -z "$(ls -A "$example/out")" ] && [ ! -e "$example/log.txt" ] ||
    fail "deb example: --check or --dry-run wrote into the example"
  check_step "deb example: exfilter" UTF-8 '' "$scratch/deb-run-out" "$exfilter" "$example/"
  [ ! -s "$scratch/deb-run-out" ] || fail "deb example: the run printed something"
  check_example_delivery "deb example" "$example" exarc_unpack

  # Errors and warnings fail; the remarks at the level of information that stay are
  # those the README explains.
  local report=$scratch/lintian.txt
  lintian --pedantic "$deb" >"$report" 2>&1 || true
  sed 's/^/lintian: /' "$report"
  grep -q '^E: ' "$report" && fail "deb: lintian reports errors"
  grep '^W: ' "$report" && fail "deb: lintian reports warnings"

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
$name/examples/exchange/1C_BASE2.dat
$name/examples/exchange/1C_TELK2.dat
$name/examples/exchange/exchange.ini
$name/examples/exchange/in/sever.zip
$name/examples/exchange/in/vostok.zip
$name/examples/exchange/in/yug.zip
$name/examples/exchange/in/zapad.7z
$name/exfilter-task.xml
$name/exfilter.exe
EOF
    pass "$arch: the zip holds the intended files" || fail "$arch: unexpected zip contents"

  local unpacked=$scratch/$arch-zip
  mkdir -p "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  local top=$unpacked/$name text
  local text=$top/LICENSE.txt guide=$top/README.txt
  if [ "$(grep -c $'\r$' "$text")" -eq "$(wc -l <"$text")" ] && tr -d '\r' <"$text" | cmp -s - LICENSE; then
    pass "$arch: LICENSE.txt is LICENSE with CR LF line ends"
  else
    fail "$arch: LICENSE.txt is not LICENSE as a Windows text"
  fi
  # The guide: UTF-8 with a byte-order mark, every line ending in CR LF.
  if [ "$(head -c 3 "$guide" | od -An -tx1 | tr -d ' ')" = efbbbf ] &&
    [ "$(grep -c $'\r$' "$guide")" -eq "$(wc -l <"$guide")" ] && iconv -f UTF-8 -t UTF-8 "$guide" >/dev/null &&
    tr -d '\r' <"$guide" | cmp -s - <(sed "s/@PROJECT_VERSION@/$version/g" packaging/windows/README.txt); then
    pass "$arch: README.txt is the Windows guide, UTF-8 with a byte-order mark, CR LF line ends"
  else
    fail "$arch: README.txt is not packaging/windows/README.txt as a Windows text"
  fi
  if is_tree_example "$top/examples/exchange" out; then
    pass "$arch: the example exchange is the tree's, with an empty out\\"
  else
    fail "$arch: the example exchange differs from examples/exchange in the tree"
  fi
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

  check_guide_example "$arch" "$build" "$top"
  wine_stop
}

# The runnable example under Wine as README.txt says: exfilter.exe in C:\exfilter, the
# example folder copied to C:\Exchange, WinRAR installed for all users (the stand-in as
# C:\Program Files\WinRAR\WinRAR.exe, registered under HKEY_LOCAL_MACHINE's App Paths as
# the installer does), then the guide's own command lines of its section 4, as written.
# One step differs from a real machine: the stand-in reads only its own format, so each
# sample archive is first replaced by one of that format holding the same files.
app_paths='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\WinRAR.exe'
remove_guide_example() {
  run_wine reg delete "$app_paths" /f >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX/drive_c/exfilter" "$WINEPREFIX/drive_c/Exchange" \
    "$WINEPREFIX/drive_c/Program Files/WinRAR"
}
check_guide_example() {
  local arch=$1 build=$2 top=$3 drive=$WINEPREFIX/drive_c
  local winrar='C:\Program Files\WinRAR\WinRAR.exe'
  remove_guide_example
  mkdir -p "$drive/exfilter" "$drive/Program Files/WinRAR"
  cp "$top/exfilter.exe" "$drive/exfilter/"
  cp -r "$top/examples/exchange" "$drive/Exchange"
  cp "$build/bin/fake_winrar.exe" "$drive/Program Files/WinRAR/WinRAR.exe"
  run_wine reg add "$app_paths" /ve /d "$winrar" /f >/dev/null
  local archive pack
  for archive in "$drive/Exchange/in"/*; do
    pack=$(mktemp -d "$scratch/repack.XXXXXX")
    exarc_unpack "$archive" "$pack"
    rm "$archive"
    (cd "$drive" && run_wine "$winrar" a -y -ibck -ep -df "$(win_path "$archive")" "$(win_path "$pack")\\") >/dev/null
    rm -rf "$pack"
  done

  local commands=()
  mapfile -t commands < <(tr -d '\r' <"$top/README.txt" | sed -n '/^4\. /,/^5\. /p' |
    sed -n 's/^ *\([0-9]\. *\)\{0,1\}\(C:\\exfilter\\exfilter\.exe .*\)$/\2/p')
  if [ "${#commands[@]}" -ne 3 ] || [ "${commands[0]}" != 'C:\exfilter\exfilter.exe --check C:\Exchange\' ] ||
    [ "${commands[1]}" != 'C:\exfilter\exfilter.exe --dry-run C:\Exchange\' ] ||
    [ "${commands[2]}" != 'C:\exfilter\exfilter.exe C:\Exchange\' ]; then
    fail "$arch guide: section 4 of README.txt does not give --check, --dry-run and a run: ${commands[*]}"
    remove_guide_example
    return
  fi
  local words=() out=$scratch/$arch-guide
  read -r -a words <<<"${commands[0]}"
  check_step "$arch guide: ${commands[0]}" CP1251 'Итог: замечаний нет' "$out-check" \
    run_in "$drive" run_wine "${words[@]}"
  grep -qxF "Архиватор: $winrar" "$out-check" ||
    fail "$arch guide: --check does not name the WinRAR registered: $(grep Архиватор "$out-check")"
  read -r -a words <<<"${commands[1]}"
  check_step "$arch guide: ${commands[1]}" CP1251 \
    'Итог: баз будет выгружено - 3, с ошибками - 0, отключено - 1' "$out-dry-run" \
    run_in "$drive" run_wine "${words[@]}"
  [ -z "$(ls -A "$drive/Exchange/out")" ] && [ ! -e "$drive/Exchange/log.txt" ] ||
    fail "$arch guide: --check or --dry-run wrote into C:\\Exchange"
  read -r -a words <<<"${commands[2]}"
  check_step "$arch guide: ${commands[2]}" CP1251 '' "$out-run" run_in "$drive" run_wine "${words[@]}"
  [ ! -s "$out-run" ] || fail "$arch guide: the run printed something"
  guide_unpack() { (cd "$drive" && run_wine "$winrar" e -y -ibck -o+ "$(win_path "$1")" '*.*' "$(win_path "$2")\\"); }
  check_example_delivery "$arch guide" "$drive/Exchange" guide_unpack
  remove_guide_example
}

run_in() { (cd "$1" && shift && "$@"); }

reference
check_example_archives
for kind in "${kinds[@]}"; do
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
