#!/usr/bin/env bash
# The demo: builds exfilter, packs the bundled example exchange into one archive per
# base (.zip, .tar.gz, .7z) in a scratch directory, checks it (--check) and tries it
# (--dry-run), runs exfilter on it, and prints the log and, for each base, what went in
# and what came out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build >/dev/null

bin=$PWD/build/bin
scratch=$(mktemp -d "${TMPDIR:-/tmp}/exfilter-demo.XXXXXX")
mkdir "$scratch/in" "$scratch/out"
to_utf8() { iconv -f CP1251 -t UTF-8; }

# One archive per base line of the example, each holding the data file and one more file.
tr -d '\r' < examples/bases.dat | while IFS=, read -r flag name archive; do
  pack=$(mktemp -d "$scratch/pack.XXXXXX")
  cp examples/1CV77.DAT examples/exchange.ini "$pack/"
  "$bin/exarc" a -y -ibck -ep -df "$scratch/in/$archive" "$pack/"
  rmdir "$pack"
done
cp examples/1C_TELK2.dat "$scratch/"
{ printf '%s\r\n%s\r\n' "$scratch/in" "$scratch/out"; cat examples/bases.dat; } > "$scratch/1C_BASE2.dat"

# The two looks before a run: they print their reports and change nothing.
echo "== exfilter --check $scratch/"
"$bin/exfilter" --check "$scratch/" || true
echo "== exfilter --dry-run $scratch/"
"$bin/exfilter" --dry-run "$scratch/" || true

status=0
"$bin/exfilter" "$scratch/" || status=$?
echo "== exfilter $scratch/  (exit status $status)"
echo "== log.txt"
to_utf8 < "$scratch/log.txt"

echo "== what went in (every base gets the same archive)"
"$bin/exshow" examples/1CV77.DAT | to_utf8
tr -d '\r' < examples/bases.dat | while IFS=, read -r flag name archive; do
  name=$(printf '%s' "$name" | to_utf8)
  if [ "${flag:0:1}" != 1 ]; then
    echo "== $name: disabled in the base list, not processed"
    continue
  fi
  if [ ! -e "$scratch/out/$archive" ]; then
    echo "== $name: no archive in the target directory"
    continue
  fi
  look=$(mktemp -d "$scratch/look.XXXXXX")
  "$bin/exarc" e -y -ibck -o+ "$scratch/out/$archive" '*.*' "$look/"
  echo "== what came out for $name ($archive: $(ls "$look" | tr '\n' ' '))"
  "$bin/exshow" "$look/1CV77.DAT" | to_utf8
done
echo "== scratch directory: $scratch"
