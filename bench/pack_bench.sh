#!/usr/bin/env bash
# exarc's compression against pigz, on a generated data file of SIZE_MB megabytes, at
# 1, 2, 4 and all threads (EXARC_THREADS for exarc, -p for pigz): packing to ".zip"
# (against pigz -6 -K), to ".tar.gz" (against tar -cf - | pigz -6) and to ".7z" (against
# exarc's own ".zip" of the same file), the archive sizes
# against zip -6 (one zlib stream), and unpacking ".tar.gz" against unpacking the same
# data as ".zip", and unpacking both against bsdtar -xf of the same archives. Every figure is the median of RUNS runs, taken in alternation so that
# all see the same machine; each ratio is of medians of the same run. exarc's times
# include its fsync of the archive and the deletion of the packed file, as in a real run.
#   bench/pack_bench.sh [SIZE_MB] [RUNS]      (after a Release build in build/)
# EXFILTER_BIN names another build's bin directory (an older exarc, for "before");
# EXTRACT_ONLY=1 packs once and times only the unpacking.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-256}
runs=${2:-5}
bin=${EXFILTER_BIN:-$PWD/build/bin}
for program in exarc exgen; do
  [ -x "$bin/$program" ] || { echo "build first: $bin/$program is missing" >&2; exit 1; }
done
for tool in pigz zip tar bsdtar; do
  command -v "$tool" > /dev/null || { echo "missing: $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
cores=$(nproc)
threads=(1 2 4 "$cores")

work=$(mktemp -d "${TMPDIR:-/tmp}/exarc-pack-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" "$work/pack" "$work/out"
data=$work/data/1CV77.DAT
"$bin/exgen" "$size" "$data"
bytes=$(stat -c %s "$data")

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# timed NAME COMMAND...: runs COMMAND, appends its seconds to NAME's list and its CPU
# seconds (user and system, its children's included) to NAME's CPU list.
timed() {
  local name=$1 start
  shift
  start=$(now)
  /usr/bin/time -f '%U + %S' -o "$work/cpu" "$@"
  echo "$(now) - $start" | bc -l >> "$work/$name.times"
  bc -l < "$work/cpu" >> "$work/$name-cpu.times"
}
med() { median < "$work/$1.times"; }
ratio() { echo "$1 / $2" | bc -l; }

exarc_pack() {  # THREADS TARGET
  rm -f "$2"
  cp "$data" "$work/pack/"
  EXARC_THREADS=$1 timed "exarc-$(basename "$2")-$1" \
    "$bin/exarc" a -y -ibck -ep -df "$2" "$work/pack/"
}
pigz_zip() { timed "pigz-zip-$1" sh -c 'pigz -6 -K -p "$1" -c "$2" > "$3"' - "$1" "$data" "$work/out/pigz.zip"; }
pigz_tgz() {
  timed "pigz-tgz-$1" sh -c 'tar -C "$2" -cf - 1CV77.DAT | pigz -6 -p "$1" > "$3"' - "$1" \
    "$work/data" "$work/out/pigz.tar.gz"
}
exarc_extract() {  # ARCHIVE
  rm -rf "$work/x" && mkdir "$work/x"
  timed "extract-$(basename "$1")" "$bin/exarc" e -y -ibck -o+ "$1" '*.*' "$work/x/"
}
bsdtar_extract() {  # ARCHIVE
  rm -rf "$work/x" && mkdir "$work/x"
  timed "bsdtar-$(basename "$1")" bsdtar -xf "$1" -C "$work/x"
}

printf 'data file: %d bytes (%.1f MB), %d runs each, %d cores\n' "$bytes" \
  "$(echo "$bytes / 1000000" | bc -l)" "$runs" "$cores"
pack_rounds=$runs
[ "${EXTRACT_ONLY:-0}" = 1 ] && { pack_rounds=1; threads=("$cores"); }
for ((i = 0; i < pack_rounds; i++)); do
  for n in "${threads[@]}"; do
    exarc_pack "$n" "$work/out/exarc.zip"
    pigz_zip "$n"
    exarc_pack "$n" "$work/out/exarc.tar.gz"
    pigz_tgz "$n"
    exarc_pack "$n" "$work/out/exarc.7z"
  done
done
for ((i = 0; i < runs; i++)); do
  exarc_extract "$work/out/exarc.tar.gz"
  bsdtar_extract "$work/out/exarc.tar.gz"
  exarc_extract "$work/out/exarc.zip"
  bsdtar_extract "$work/out/exarc.zip"
done
# One zlib stream at level 6, for the size only.
(cd "$work/data" && zip -q -6 "$work/out/zip6.zip" 1CV77.DAT)

size_of() { stat -c %s "$1"; }
zip6=$(size_of "$work/out/zip6.zip")
printf '\n.zip: exarc a against pigz -6 -K -p N (wall, then CPU)\n'
printf '%8s %10s %10s %7s %10s %10s %7s\n' threads exarc pigz ratio "exarc cpu" "pigz cpu" ratio
for n in "${threads[@]}"; do
  printf '%8s %9.2fs %9.2fs %7.2f %9.2fs %9.2fs %7.2f\n' "$n" "$(med "exarc-exarc.zip-$n")" \
    "$(med "pigz-zip-$n")" "$(ratio "$(med "exarc-exarc.zip-$n")" "$(med "pigz-zip-$n")")" \
    "$(med "exarc-exarc.zip-$n-cpu")" "$(med "pigz-zip-$n-cpu")" \
    "$(ratio "$(med "exarc-exarc.zip-$n-cpu")" "$(med "pigz-zip-$n-cpu")")"
done
printf '\n.tar.gz: exarc a against tar -cf - | pigz -6 -p N\n'
printf '%8s %10s %10s %7s\n' threads exarc pigz ratio
for n in "${threads[@]}"; do
  printf '%8s %9.2fs %9.2fs %7.2f\n' "$n" "$(med "exarc-exarc.tar.gz-$n")" "$(med "pigz-tgz-$n")" \
    "$(ratio "$(med "exarc-exarc.tar.gz-$n")" "$(med "pigz-tgz-$n")")"
done
printf '\n.7z: exarc a against exarc a .zip\n'
printf '%8s %10s %10s %7s\n' threads 7z zip ratio
for n in "${threads[@]}"; do
  printf '%8s %9.2fs %9.2fs %7.2f\n' "$n" "$(med "exarc-exarc.7z-$n")" "$(med "exarc-exarc.zip-$n")" \
    "$(ratio "$(med "exarc-exarc.7z-$n")" "$(med "exarc-exarc.zip-$n")")"
done
printf '\nsizes: zip -6 %d, exarc .zip %d (%+.2f %%), pigz .zip %d, exarc .tar.gz %d, pigz .tar.gz %d, exarc .7z %d\n' \
  "$zip6" "$(size_of "$work/out/exarc.zip")" \
  "$(echo "($(size_of "$work/out/exarc.zip") / $zip6 - 1) * 100" | bc -l)" \
  "$(size_of "$work/out/pigz.zip")" "$(size_of "$work/out/exarc.tar.gz")" \
  "$(size_of "$work/out/pigz.tar.gz")" "$(size_of "$work/out/exarc.7z")"
printf 'exarc e: .tar.gz %.2fs, .zip %.2fs, ratio %.2f\n' "$(med extract-exarc.tar.gz)" \
  "$(med extract-exarc.zip)" "$(ratio "$(med extract-exarc.tar.gz)" "$(med extract-exarc.zip)")"
for kind in zip tar.gz; do
  printf 'exarc e .%s %.2fs, bsdtar -xf %.2fs, ratio %.2f\n' "$kind" "$(med "extract-exarc.$kind")" \
    "$(med "bsdtar-exarc.$kind")" "$(ratio "$(med "extract-exarc.$kind")" "$(med "bsdtar-exarc.$kind")")"
done
