#!/usr/bin/env bash
# Whole runs: exfilter on one base whose archive holds a generated data file of SIZE_MB
# megabytes, as .tar and as .zip, against the archiver alone doing the same unpack and
# pack (exarc e, then exarc a). Prints the medians of RUNS runs, taken in alternation so
# that both see the same machine, their ratio, and exfilter's peak memory; last, the
# whole run over .zip against the whole run over .tar.
#   bench/whole_run_bench.sh [SIZE_MB] [RUNS]      (after a Release build in build/)
# EXARC_THREADS, when set, is the number of threads exarc compresses on.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-256}
runs=${2:-5}
bin=${EXFILTER_BIN:-$PWD/build/bin}
for program in exfilter exarc exgen; do
  [ -x "$bin/$program" ] || { echo "build first: $bin/$program is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/exfilter-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" "$work/in" "$work/out" "$work/alone"
"$bin/exgen" "$size" "$work/data/1CV77.DAT"
bytes=$(stat -c %s "$work/data/1CV77.DAT")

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

printf 'data file: %d bytes (%.1f MB), %d runs each\n' "$bytes" "$(echo "$bytes / 1000000" | bc -l)" "$runs"
for ext in tar zip; do
  archive="base.$ext"
  rm -f "$work/in/$archive"
  cp "$work/data/1CV77.DAT" "$work/alone/"
  "$bin/exarc" a -y -ibck -ep -df "$work/in/$archive" "$work/alone/"
  printf '%s\r\n%s\r\n1,F01,%s\r\n' "$work/in" "$work/out" "$archive" > "$work/1C_BASE2.dat"

  : > "$work/alone.times"
  : > "$work/exfilter.times"
  : > "$work/exfilter.rss"
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/alone" "$work/alone.$ext" && mkdir "$work/alone"
    start=$(now)
    "$bin/exarc" e -y -ibck -o+ "$work/in/$archive" '*.*' "$work/alone/"
    "$bin/exarc" a -y -ibck -ep -df "$work/alone.$ext" "$work/alone/"
    echo "$(now) - $start" | bc -l >> "$work/alone.times"

    rm -f "$work/log.txt"
    start=$(now)
    /usr/bin/time -f '%M' -o "$work/rss" "$bin/exfilter" "$work/"
    echo "$(now) - $start" | bc -l >> "$work/exfilter.times"
    cat "$work/rss" >> "$work/exfilter.rss"
    grep -q 'F01-' "$work/log.txt" && [ -e "$work/out/$archive" ] || { echo "run failed" >&2; exit 1; }
  done
  alone=$(median < "$work/alone.times")
  filtered=$(median < "$work/exfilter.times")
  rss=$(median < "$work/exfilter.rss")
  printf '.%-4s archiver alone %6.2f s   exfilter %6.2f s   ratio %.2f   exfilter peak %d MB = %.2f x file\n' \
    "$ext" "$alone" "$filtered" "$(echo "$filtered / $alone" | bc -l)" "$((rss / 1024))" \
    "$(echo "$rss * 1024 / $bytes" | bc -l)"
  printf -v "filtered_$ext" %s "$filtered"
done
printf 'exfilter over .zip against over .tar: ratio %.2f (exarc threads: %s)\n' \
  "$(echo "$filtered_zip / $filtered_tar" | bc -l)" "${EXARC_THREADS:-all cores}"
iconv -f CP1251 -t UTF-8 < "$work/log.txt" | sed 's/^/  last log: /'
