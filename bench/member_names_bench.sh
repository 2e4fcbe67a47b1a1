#!/usr/bin/env bash
# What member names that cannot be decided at once cost exarc e on a large archive: the
# same generated data file of SIZE_MB megabytes as ZIP, .tar.gz and .tar, with a small
# file after it whose name is
#   settled  known at once (UTF-8: with the flag in ZIP, GNU tar's bytes in tar),
#   deferred stored bytes (CP866 "ты" without the flag; "дом" in Windows-1251 bytes)
#            that wait for the archive's code page: every file with such a name is
#            written under a stand-in name and moved at the end.
# Prints the medians of RUNS unpackings of each, taken in alternation, and the ratios to
# settled. With BASELINE_EXARC set to another exarc program, that one unpacks the same
# archives too, in turn.
#   bench/member_names_bench.sh [SIZE_MB] [RUNS]   (after a Release build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-256}
runs=${2:-5}
bin=${EXFILTER_BIN:-$PWD/build/bin}
tool=$PWD/src/exarc/member_names_tool.py
for program in exarc exgen; do
  [ -x "$bin/$program" ] || { echo "build first: $bin/$program is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/exarc-names-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/utf8" "$work/bytes" "$work/out"
"$bin/exgen" "$size" "$work/utf8/1CV77.DAT"
cp "$work/utf8/1CV77.DAT" "$work/bytes/"
home=$(printf '\xE4\xEE\xEC.txt')  # "дом.txt" in Windows-1251
for name in ты.txt дом.txt; do printf 'x\r\n' > "$work/utf8/$name"; done
printf 'x\r\n' > "$work/bytes/$home"

zip_of() { (cd "$work/utf8" && LC_ALL=C.UTF-8 python3 "$tool" "$@"); }
tar_of() { (cd "$work/$1" && shift && LC_ALL=C tar --format=ustar "$@"); }
zip_of zipfile ../settled.zip 1CV77.DAT ты.txt
zip_of flagless ../deferred.zip cp866 1CV77.DAT ты.txt
for ext in tar.gz tar; do
  flags=-cf
  [ "$ext" = tar.gz ] && flags=-czf
  tar_of utf8 "$flags" "../settled.$ext" 1CV77.DAT дом.txt
  tar_of bytes "$flags" "../deferred.$ext" 1CV77.DAT "$home"
done

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
unpack() {  # program archive: seconds
  rm -rf "$work/out" && mkdir "$work/out"
  local start
  start=$(now)
  "$1" e -y -ibck -o+ "$2" '*.*' "$work/out/" || { echo "unpacking $2 failed" >&2; exit 1; }
  echo "$(now) - $start" | bc -l
}

printf 'data file: %d bytes, %d runs each; seconds (median), ratio to settled\n' \
  "$(stat -c %s "$work/utf8/1CV77.DAT")" "$runs"
programs=("$bin/exarc")
[ -n "${BASELINE_EXARC:-}" ] && programs+=("$BASELINE_EXARC")
kinds=(settled deferred)
for ext in zip tar.gz tar; do
  rm -f "$work"/*.times
  for ((i = 0; i < runs; i++)); do
    for ((p = 0; p < ${#programs[@]}; p++)); do
      for kind in "${kinds[@]}"; do
        unpack "${programs[p]}" "$work/$kind.$ext" >> "$work/$kind.$p.times"
      done
    done
  done
  for ((p = 0; p < ${#programs[@]}; p++)); do
    settled=$(median < "$work/settled.$p.times")
    line=$(printf '%-7s %-34s' "$ext" "${programs[p]}")
    for kind in "${kinds[@]}"; do
      seconds=$(median < "$work/$kind.$p.times")
      line+=$(printf '  %s %6.3f (%.2f)' "$kind" "$seconds" "$(echo "$seconds / $settled" | bc -l)")
    done
    echo "$line"
  done
done
