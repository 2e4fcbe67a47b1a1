#!/usr/bin/env bash
# Bases at once: one run over BASES bases, each a ".zip" archive of a generated SIZE_MB
# megabyte data file, with EXFILTER_JOBS=1 against the default (or JOBS), in alternation.
# Prints the medians of RUNS runs of each: wall time, their ratio, and the peak resident
# memory of the whole process tree (exfilter and every archiver alive at once, sampled by
# bench/tree_peak.py in runs of their own: the sampler's start and its polling would add
# a tenth of a second or more to the times); then checks that the two logs are identical
# once time stamps are removed and that every target holds the same files.
#   bench/jobs_bench.sh [BASES] [SIZE_MB] [RUNS] [JOBS]
# After a Release build in build/ (EXFILTER_BIN names another directory of programs).
set -euo pipefail
cd "$(dirname "$0")/.."
bases=${1:-16}
size=${2:-32}
runs=${3:-5}
jobs=${4:-}
bin=${EXFILTER_BIN:-$PWD/build/bin}
peak="$PWD/bench/tree_peak.py"
for program in exfilter exarc exgen; do
  [ -x "$bin/$program" ] || { echo "build first: $bin/$program is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/exfilter-jobs.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" "$work/in" "$work/out"

"$bin/exgen" "$size" "$work/data/1CV77.DAT"
"$bin/exarc" a -y -ibck -ep -df "$work/in/b01.zip" "$work/data/"
printf '%s\r\n%s\r\n' "$work/in" "$work/out" > "$work/1C_BASE2.dat"
: > "$work/1C_TELK2.dat"
for ((n = 1; n <= bases; n++)); do
  name=$(printf 'F%02d' "$n")
  archive=$(printf 'b%02d.zip' "$n")
  [ "$n" = 1 ] || cp "$work/in/b01.zip" "$work/in/$archive"
  printf '1,%s,%s\r\n' "$name" "$archive" >> "$work/1C_BASE2.dat"
  printf '%s,1,1611,4,4,"F01","F02"\r\n%s,2,214,6,9,"F01"\r\n%s,2,33,5,6,"F03","F04"\r\n' \
    "$name" "$name" "$name" >> "$work/1C_TELK2.dat"
done

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run with EXFILTER_JOBS=$1 (empty: unset), named $2: timed, or (with $3 "peak")
# under the sampler, its peak to $2.peak.
run() {
  rm -rf "$work/out" "$work/log.txt" && mkdir "$work/out"
  local start sampler=()
  [ "${3:-}" != peak ] || sampler=("$peak" "$work/peak")
  start=$(now)
  if [ -n "$1" ]; then
    EXFILTER_JOBS=$1 "${sampler[@]}" "$bin/exfilter" "$work/"
  else
    env -u EXFILTER_JOBS "${sampler[@]}" "$bin/exfilter" "$work/"
  fi
  if [ "${3:-}" = peak ]; then
    cat "$work/peak" >> "$work/$2.peak"
    return
  fi
  echo "$(now) - $start" | bc -l >> "$work/$2.times"
  sed 's/^[0-9:]*: //' "$work/log.txt" > "$work/$2.log"
  rm -rf "$work/$2.out" && mv "$work/out" "$work/$2.out"
}

for name in one many; do : > "$work/$name.times"; : > "$work/$name.peak"; done
for ((i = 0; i < runs; i++)); do
  run 1 one
  run "$jobs" many
done
for ((i = 0; i < runs; i++)); do
  run 1 one peak
  run "$jobs" many peak
done
one=$(median < "$work/one.times")
many=$(median < "$work/many.times")
printf '%d bases of %d MB in .zip, %d runs each, %s cores usable (nproc), EXARC_THREADS %s\n' \
  "$bases" "$size" "$runs" "$(nproc)" "${EXARC_THREADS:-unset}"
printf '  EXFILTER_JOBS=1       %6.2f s   peak tree %5d MB\n' "$one" "$(($(median < "$work/one.peak") / 1024))"
printf '  EXFILTER_JOBS=%-7s %6.2f s   peak tree %5d MB   ratio %.3f\n' "${jobs:-default}" "$many" \
  "$(($(median < "$work/many.peak") / 1024))" "$(echo "$many / $one" | bc -l)"
if cmp -s "$work/one.log" "$work/many.log"; then
  echo "  logs identical once time stamps are removed ($(wc -l < "$work/one.log") lines)"
else
  echo "  LOGS DIFFER:"; diff "$work/one.log" "$work/many.log" | head -20; exit 1
fi
# The archives carry each member's time, so it is their contents that are compared.
for archive in "$work/one.out"/*; do
  name=$(basename "$archive")
  for side in one many; do
    rm -rf "$work/$side.x" && mkdir "$work/$side.x"
    "$bin/exarc" e -y -ibck -o+ "$work/$side.out/$name" '*.*' "$work/$side.x/"
  done
  diff -r "$work/one.x" "$work/many.x" > /dev/null || { echo "  TARGET $name DIFFERS"; exit 1; }
done
[ "$(ls "$work/one.out")" = "$(ls "$work/many.out")" ] || { echo "  TARGETS DIFFER"; exit 1; }
echo "  every target identical in content ($(ls "$work/one.out" | wc -l) archives)"
