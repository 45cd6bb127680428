#!/usr/bin/env bash
# Builds refolder and refolder-mail as WebAssembly (build/wasm) and the page
# (build/web/refolder.html), runs both end-to-end suites on the WebAssembly builds under node, and
# the page's tests in headless Chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
"$root/tools/build_page.sh" "$root/build/web/refolder.html"

# The end-to-end suites of the native builds, run on the WebAssembly builds through the launcher.
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DREFOLDER_WERROR=ON -DREFOLDER_TESTS=ON >/dev/null
cmake --build "$root/build/release" -j"$jobs" --target e2e_tests mail_e2e_tests refolder-mail
launcher="$(command -v node) $root/tests/wasm/launcher.js"
REFOLDER_TEST_BINARY="$root/build/wasm/refolder.js" REFOLDER_TEST_LAUNCHER="$launcher" \
  REFOLDER_TEST_HOST=wasm \
  "$root/build/release/tests/e2e/e2e_tests" --gtest_brief=1
REFOLDER_MAIL_TEST_BINARY="$root/build/wasm/refolder-mail.js" REFOLDER_TEST_LAUNCHER="$launcher" \
  REFOLDER_TEST_HOST=wasm \
  "$root/build/release/tests/mail_e2e/mail_e2e_tests" --gtest_brief=1

# The page in headless Chromium, against the native binaries on the same files; one file of
# tests at a time, so that two browsers never share the machine's cores.
for tests in "$root"/web/tests/*.test.mjs; do
  REFOLDER_NATIVE="$root/build/release/refolder" REFOLDER_NATIVE_MAIL="$root/build/release/refolder-mail" \
    REFOLDER_PAGE="$root/build/web/refolder.html" \
    node --test --test-timeout=120000 "$tests"
done
