#!/usr/bin/env bash
# Builds refolder and converts the bundled example folder in a scratch directory, then lists the
# converted folder with refolder-mail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
cmake -S "$root" -B "$root/build/example" -DCMAKE_BUILD_TYPE=Release -DREFOLDER_TESTS=OFF >/dev/null
cmake --build "$root/build/example" --target refolder refolder-mail -j"$(nproc)" >/dev/null
work=$(mktemp -d)
cp "$root"/examples/*.sav "$work"/
cd "$work"
"$root/build/example/refolder" '*'
echo
echo "Files written in $work:"
ls -l "$work"
echo
echo "The converted folder, as refolder-mail lists it:"
"$root/build/example/refolder-mail" list mail.idx
