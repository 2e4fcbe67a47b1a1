#!/usr/bin/env bash
# Whole runs: exfilter on one base whose archive holds a generated data file of SIZE_MB
# megabytes, against the archiver alone doing the same unpack and pack (exarc e, then
# exarc a), for each shape (long: records of about 177 bytes a line; short: about 80
# bytes a line, one group a line) and each archive format. Prints the medians of RUNS
# runs, taken in alternation so that all see the same machine: the times, their ratio,
# the core (exfilter's time minus the archiver's: read, filter and write of the data
# file) in MB/s, and exfilter's peak resident memory over the file size.
#   bench/whole_run_bench.sh [SIZE_MB] [RUNS] [SHAPES] [FORMATS]
#     SHAPES   "short long" (the default), or one of them
#     FORMATS  "tar zip" (the default), or one of them
# After a Release build in build/. EXFILTER_BIN names another directory of programs;
# EXFILTER_BEFORE_BIN, a second exfilter build to compare with (its runs alternate with
# the others' and it gets its own line: before and after in one invocation).
# EXARC_THREADS, when set, is the number of threads exarc compresses on. With both
# formats, each shape ends with the whole run over .zip against the whole run over .tar.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-256}
runs=${2:-5}
shapes=${3:-short long}
formats=${4:-tar zip}
bin=${EXFILTER_BIN:-$PWD/build/bin}
before=${EXFILTER_BEFORE_BIN:-}
for program in exfilter exarc exgen; do
  [ -x "$bin/$program" ] || { echo "build first: $bin/$program is missing" >&2; exit 1; }
done
[ -z "$before" ] || [ -x "$before/exfilter" ] || { echo "$before/exfilter is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/exfilter-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" "$work/in" "$work/out" "$work/alone"

# A realistic rule file for base F01: part of the documents, rows and catalog items go.
cat > "$work/1C_TELK2.dat" <<'RULES'
F01,1,1611,4,4,"F01","F02"
F01,3,1611.1,2,14,"F01"
F01,1,2045,1
F01,1,3114,3,4,"F04"
F01,2,214,6,9,"F01"
F01,2,214,6,9,"F02"
F01,2,33,5,6,"F03","F04"
F01,2,156,2,4,"F01"
RULES

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One exfilter run of directory $1 (with the exarc beside it); its time and peak memory
# go to the files named $2.
run_exfilter() {
  rm -f "$work/log.txt" "$work/out/$archive"
  local start
  start=$(now)
  /usr/bin/time -f '%M' -o "$work/rss" "$1/exfilter" "$work/"
  echo "$(now) - $start" | bc -l >> "$work/$2.times"
  cat "$work/rss" >> "$work/$2.rss"
  grep -q 'F01-' "$work/log.txt" && [ -e "$work/out/$archive" ] || { echo "run failed" >&2; exit 1; }
}

# The line of the runs named $1, labelled $2, against the archiver's median time $3.
report() {
  local name=$1 label=$2 alone=$3 filtered rss
  filtered=$(median < "$work/$name.times")
  rss=$(median < "$work/$name.rss")
  printf '  %-9s exfilter %6.2f s   ratio %.2f   core %5.0f MB/s   peak %d MB = %.2f x file\n' \
    "$label" "$filtered" "$(echo "$filtered / $alone" | bc -l)" \
    "$(echo "$bytes / 1048576 / ($filtered - $alone)" | bc -l)" "$((rss / 1024))" \
    "$(echo "$rss * 1024 / $bytes" | bc -l)"
}

for shape in $shapes; do
  option=
  [ "$shape" = short ] && option=--short
  "$bin/exgen" $option "$size" "$work/data/1CV77.DAT"
  bytes=$(stat -c %s "$work/data/1CV77.DAT")
  lines=$(wc -l < "$work/data/1CV77.DAT")
  printf '%s shape: data file %d bytes (%.1f MB), %d lines, %.0f bytes a line; %d runs each\n' \
    "$shape" "$bytes" "$(echo "$bytes / 1048576" | bc -l)" "$lines" \
    "$(echo "$bytes / $lines" | bc -l)" "$runs"
  for ext in $formats; do
    archive="base.$ext"
    rm -f "$work/in/$archive"
    cp "$work/data/1CV77.DAT" "$work/alone/"
    "$bin/exarc" a -y -ibck -ep -df "$work/in/$archive" "$work/alone/"
    printf '%s\r\n%s\r\n1,F01,%s\r\n' "$work/in" "$work/out" "$archive" > "$work/1C_BASE2.dat"

    : > "$work/alone.times"
    for name in after before; do : > "$work/$name.times"; : > "$work/$name.rss"; done
    for ((i = 0; i < runs; i++)); do
      rm -rf "$work/alone" "$work/alone.$ext" && mkdir "$work/alone"
      start=$(now)
      "$bin/exarc" e -y -ibck -o+ "$work/in/$archive" '*.*' "$work/alone/"
      "$bin/exarc" a -y -ibck -ep -df "$work/alone.$ext" "$work/alone/"
      echo "$(now) - $start" | bc -l >> "$work/alone.times"
      run_exfilter "$bin" after
      [ -z "$before" ] || run_exfilter "$before" before
    done
    alone=$(median < "$work/alone.times")
    printf '.%-4s archiver alone %6.2f s\n' "$ext" "$alone"
    if [ -z "$before" ]; then
      report after exfilter "$alone"
    else
      report before before "$alone"
      report after after "$alone"
    fi
    printf -v "filtered_$ext" %s "$(median < "$work/after.times")"
  done
  if [ -n "${filtered_zip:-}" ] && [ -n "${filtered_tar:-}" ]; then
    printf '  exfilter over .zip against over .tar: ratio %.2f (exarc threads: %s)\n' \
      "$(echo "$filtered_zip / $filtered_tar" | bc -l)" "${EXARC_THREADS:-all cores}"
  fi
  unset filtered_zip filtered_tar
done
iconv -f CP1251 -t UTF-8 < "$work/log.txt" | sed 's/^/  last log: /'
