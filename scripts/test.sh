#!/usr/bin/env bash
# The whole test suite on a fresh Debian machine: installs what is missing, checks the
# format of every C++ file, builds, runs every test, then builds and runs the same suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer included),
# the tests of what runs on several threads under ThreadSanitizer,
# runs each fuzz target for 20 s (clang, ASan + UBSan), then the 64- and 32-bit Windows
# builds under Wine, then the packages made from these builds, and last README.md's
# "Deploying on Linux" followed in a fresh Debian 12 root (as root; debootstrap).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Every C++ file of the tree follows .clang-format.
find src tools bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror

jobs=$(nproc)
# Nothing recurses on the depth of the data, so the suite runs on a small stack.
ulimit -S -s 1024

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DEXFILTER_SANITIZE=ON -DEXFILTER_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# ThreadSanitizer over what runs on several threads: the bases at once (the schedule and
# whole runs, exfilter and exarc both instrumented), the stop signals, the whole runs.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DEXFILTER_TSAN=ON -DEXFILTER_BENCH=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
  -R '^(ScheduleBases|BasesAtOnce|Interruption|WholeRun|Jobs)\.'

# Every fuzz target for a short, bounded time; any finding fails the suite.
scripts/fuzz.sh 20

# The Windows builds: cross-built with mingw-w64, each suite run under Wine, 64-bit and
# 32-bit.
scripts/test-windows.sh
scripts/test-windows.sh --win32

# The packages of these builds: the .deb and the two Windows zips, each unpacked and run.
scripts/test-packages.sh

# README.md's "Deploying on Linux", block by block, in a fresh Debian 12 root made with
# debootstrap: needs root and Debian's archive.
scripts/test-deploy-linux.sh
