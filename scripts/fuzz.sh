#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for SECONDS (default 20), starting from its
# seed corpus and the inputs that once broke something. Fails when any target reports
# a finding (a failed check, a sanitizer report, a crash, a leak, a timeout or running
# out of memory); the input is then in build-fuzz/findings/TARGET/, which each run of
# the target empties first.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 3600 brace_text
#
# FUZZ_WORKERS=N runs N fuzzing processes per target (libFuzzer's fork mode), which go
# on after a finding and gather every one for the whole time. The inputs each run finds
# are kept in build-fuzz/corpus/TARGET/ and taken up by the next run; nothing is
# written into the tree. FUZZ_BUILD=DIR builds and runs in DIR in place of build-fuzz.
#
# An allocation above 1 GiB fails as it would under an address-space limit: libarchive
# must then fail cleanly, while one of our own (operator new) is reported as a finding.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(brace_text comma_fields config_files filters exarc_extract deflate_walk)
build=${FUZZ_BUILD:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DEXFILTER_FUZZ=ON -DEXFILTER_TESTS=OFF -DEXFILTER_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=1024
export UBSAN_OPTIONS=print_stacktrace=1
failed=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  # A run's findings are its own: copy any worth keeping into fuzz/regressions/.
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  seeds=(fuzz/corpus/"$target")
  [ -d fuzz/regressions/"$target" ] && seeds+=(fuzz/regressions/"$target")
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$findings/" -close_fd_mask=2)
  [ ! -f fuzz/"$target".dict ] || options+=(-dict=fuzz/"$target".dict)
  [ -z "${FUZZ_WORKERS:-}" ] ||
    options+=(-fork="$FUZZ_WORKERS" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
  echo "== fuzz_$target for $seconds s"
  log=$build/findings/$target.log
  status=0
  "$build"/bin/fuzz_"$target" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  found=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  if [ "$status" -eq 0 ] && [ "$found" -eq 0 ]; then
    grep -aE 'DONE|^stat::(number_of_executed_units|peak_rss_mb)|oom/timeout/crash' "$log" | tail -n 3
  else
    grep -aE -A 30 '^==[0-9]+==|fuzz check failed' "$log" | head -n 60 || tail -n 40 "$log"
    echo "fuzz_$target: exit status $status, $found finding(s) in $findings/"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/findings/)" >&2
  exit 1
fi
