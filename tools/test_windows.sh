#!/usr/bin/env bash
# Cross-builds refolder.exe, refolder-mail.exe, their Windows host tests and the win64 zip with
# mingw-w64, and runs them under Wine: the host tests, the zip, and the end-to-end suites of the
# native tree on refolder.exe and on refolder-mail.exe with the same expected files and output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
build=$root/build/windows
native=$root/build/release

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DREFOLDER_WERROR=ON -DREFOLDER_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs"
# The end-to-end suite is the native one; tools/test.sh has built it already.
if [ ! -x "$native/tests/e2e/e2e_tests" ] || [ ! -x "$native/tests/mail_e2e/mail_e2e_tests" ]; then
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DREFOLDER_WERROR=ON -DREFOLDER_TESTS=ON >/dev/null
  cmake --build "$native" -j"$jobs" --target e2e_tests mail_e2e_tests refolder refolder-mail
fi

# A Wine of our own: nothing fetched at its first start, no debug output, code page 437 (Wine
# takes the OEM code page from the locale), and a server kept running across the suite.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >"$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log"; exit 1; }
fi
if wineserver -p 2>/dev/null; then
  trap 'wineserver -k || true' EXIT
fi
"$wine" cmd /c exit 0 >/dev/null 2>&1 || true  # the prefix settles before the first test

# A second drive, Y:, on a scratch directory of its own (hidden and system attributes are kept
# in extended attributes, which the file system under build/ has).
drive=$build/drive_y
rm -rf "$drive"
mkdir -p "$drive"
ln -sfn "$drive" "$WINEPREFIX/dosdevices/y:"
export REFOLDER_TEST_SECOND_DRIVE=Y

ctest --test-dir "$build" --output-on-failure -j"$jobs"
# A label is a pattern, and "e2e" is in "mail_e2e" too: each suite by its whole label.
REFOLDER_TEST_BINARY=$build/refolder.exe REFOLDER_TEST_LAUNCHER=$wine REFOLDER_TEST_DRIVE=Z \
  REFOLDER_TEST_CONSOLE=crlf REFOLDER_TEST_HOST=windows \
  ctest --test-dir "$native" --output-on-failure -j"$jobs" -L '^e2e$'
# refolder-mail writes the same bytes on every host: LF line ends, the same messages.
REFOLDER_MAIL_TEST_BINARY=$build/refolder-mail.exe REFOLDER_TEST_LAUNCHER=$wine \
  REFOLDER_TEST_HOST=windows \
  ctest --test-dir "$native" --output-on-failure -j"$jobs" -L '^mail_e2e$'
