#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for SECONDS (default 20), starting from its
# seed corpus and the inputs that once broke something. Fails when any target reports
# a finding (a failed check, a sanitizer report, a crash, a leak, a timeout or running
# out of memory); the input is then in build-fuzz/findings/TARGET/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 3600 brace_text
#
# FUZZ_WORKERS=N runs N fuzzing processes per target (libFuzzer's fork mode). The
# inputs each run finds are kept in build-fuzz/corpus/TARGET/ and taken up by the next
# run; nothing is written into the tree.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(brace_text comma_fields config_files filters exarc_extract)
workers=${FUZZ_WORKERS:-1}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DEXFILTER_FUZZ=ON -DEXFILTER_TESTS=OFF -DEXFILTER_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
failed=()
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  seeds=(fuzz/corpus/"$target")
  [ -d fuzz/regressions/"$target" ] && seeds+=(fuzz/regressions/"$target")
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$findings/" -close_fd_mask=2)
  [ "$workers" -le 1 ] || options+=(-fork="$workers")
  echo "== fuzz_$target for $seconds s"
  log=build-fuzz/findings/$target.log
  if build-fuzz/bin/fuzz_"$target" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    grep -E 'DONE|^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
  else
    tail -n 40 "$log"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
  exit 1
fi
