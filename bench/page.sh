#!/usr/bin/env bash
# The page in the benchmark: builds the WebAssembly converter and the page, then converts a folder
# in headless Chromium beside the native binary, round by round. Exits 1 when the page takes more
# than twice the native time.
#
#   bench/page.sh FOLDER.sav NATIVE-REFOLDER [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: bench/page.sh FOLDER.sav NATIVE-REFOLDER [ROUNDS]" >&2; exit 2; }
"$root/tools/deps.sh"
"$root/tools/build_page.sh" "$root/build/bench/refolder.html" >/dev/null
node "$root/web/bench/page_bench.mjs" "$1" "$2" "$root/build/bench/refolder.html" \
  "$root/build/bench/work/page" "${3:-5}"
