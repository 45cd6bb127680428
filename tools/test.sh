#!/usr/bin/env bash
# Builds refolder and every test twice, optimised with warnings as errors and under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test in both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
jobs=$(nproc)
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DREFOLDER_WERROR=ON -DREFOLDER_TESTS=ON >/dev/null
cmake --build "$root/build/release" -j"$jobs"
ctest --test-dir "$root/build/release" --output-on-failure -j"$jobs"
cmake -S "$root" -B "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DREFOLDER_SANITIZE=ON -DREFOLDER_TESTS=ON >/dev/null
cmake --build "$root/build/asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j"$jobs"
"$root/tools/test_windows.sh"
"$root/tools/test_browser.sh"
