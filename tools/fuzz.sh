#!/usr/bin/env bash
# Builds the fuzz targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz and runs each for a bounded time, starting from the committed seed corpus. Any crash,
# leak, timeout or broken property fails; the input that did it is left in build/fuzz/.
# FUZZ_SECONDS sets the time per target (60 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
seconds=${FUZZ_SECONDS:-60}
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DREFOLDER_SANITIZE=ON -DREFOLDER_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_reading fuzz_conversion fuzz_olx_reader fuzz_speed_reader
# The readers of refolder-mail start from the seeds of the converter's reading and of a pair.
declare -A corpus_of=([reading]=reading [conversion]=conversion [olx_reader]=reading [speed_reader]=speed_pairs)
for target in reading conversion olx_reader speed_reader; do
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  corpus=$(mktemp -d)
  scratch=$(mktemp -d)
  log="$build/fuzz_$target.log"
  # The readers' targets are smaller: half the time each.
  time_for=$seconds
  case $target in *_reader) time_for=$(( (seconds + 1) / 2 )) ;; esac
  echo "fuzz_$target: $time_for s"
  status=0
  REFOLDER_FUZZ_DIR="$scratch" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/fuzz_$target" -max_total_time="$time_for" -timeout=30 -rss_limit_mb=4096 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/fuzz_$target-" \
    "$corpus" "$root/fuzz/corpus/${corpus_of[$target]}" >"$log" 2>&1 || status=$?
  rm -rf "$corpus" "$scratch"
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz_$target failed (exit $status); the input is in $build/fuzz_$target-*" >&2
    exit 1
  fi
done
