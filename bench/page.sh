#!/usr/bin/env bash
# The page in the benchmark: builds the WebAssembly programs and the page, then, round by round in
# headless Chromium beside the native binaries, converts a folder, lists the folder converted and
# exports it to mbox. Exits 1 when the page converts in more than twice the native time, lists or
# exports in more than twice the native time and half a second, or stands still for more than
# 250 ms meanwhile.
#
#   bench/page.sh FOLDER.sav NATIVE-REFOLDER [ROUNDS]
#     refolder-mail is taken from beside NATIVE-REFOLDER
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: bench/page.sh FOLDER.sav NATIVE-REFOLDER [ROUNDS]" >&2; exit 2; }
"$root/tools/deps.sh"
"$root/tools/build_page.sh" "$root/build/bench/refolder.html" >/dev/null
node "$root/web/bench/page_bench.mjs" "$1" "$2" "$root/build/bench/refolder.html" \
  "$root/build/bench/work/page" "${3:-5}" "$(dirname "$2")/refolder-mail"
