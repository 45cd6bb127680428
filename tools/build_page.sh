#!/usr/bin/env bash
# Builds refolder and refolder-mail as WebAssembly in build/wasm and the page into one file (by
# default build/web/refolder.html).
#
#   tools/build_page.sh [OUT.html]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/web/refolder.html}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
# Debian's emscripten finds its JavaScript parser among Debian's node modules, also when the node
# on the machine is another one. It comes with its C and C++ libraries built, in a cache that it
# only reads; another emscripten builds them once, into a cache of ours (minutes on two cores).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export EMCC_CORES=$jobs
if [ "$(em-config FROZEN_CACHE 2>/dev/null)" != True ]; then
  export EM_CACHE=$root/build/em-cache
fi
mkdir -p "$root/build"
emcmake cmake -S "$root" -B "$root/build/wasm" -DCMAKE_BUILD_TYPE=Release -DREFOLDER_WERROR=ON \
  >"$root/build/wasm-configure.log" 2>&1 || { cat "$root/build/wasm-configure.log" >&2; exit 1; }
cmake --build "$root/build/wasm" -j"$jobs"
node "$root/web/build.mjs" "$root/build/wasm" "$out"
