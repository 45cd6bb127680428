#!/usr/bin/env bash
# refolder-mail in the benchmark: reading W1 back after its conversion, beside cp of the files it
# reads, both from the page cache, and a folder at the converter's limit of 65,535 messages,
# where memory must stay what it is at 20,000. Exits 1 when a target fails.
#
#   bench/mail.sh BUILD DATA ROUNDS
#     BUILD  the benchmark's build tree (refolder, refolder-mail, the timer, the generator)
#     DATA   bench/run.sh's data: w2-start/ holds W1 converted, w1/ its saved folder, w5/ (when
#            it is there) the folder of huge messages, which is converted here and shown whole
set -euo pipefail
. "$(dirname "$0")/mail_common.sh"
put_w1 "$work/w1"
put_w65k "$work/w65k"

huge=0
if [ -d "$data/w5" ]; then
  huge=1
  echo "Converting W5 ..."
  mkdir -p "$work/w5"
  ln "$data"/w5/*.sav "$work/w5/"
  (cd "$work/w5" && "$build/refolder" '*' >/dev/null)
fi

# One timed run: "seconds user system KiB code", standard output to a file of its own.
timed() {  # NAME DIR COMMAND...
  local name=$1 dir=$2; shift 2
  local line
  line=$(cd "$dir" && "$timer" "$work/out/$name.out" "$@")
  [ "$(echo "$line" | awk '{print $5}')" = 0 ] || { echo "FAIL: $name: $line" >&2; exit 1; }
  echo "$name $line" >>"$results"
  rm -f "$work/out/copy."*
}
# Warm the page cache, then the rounds, each run beside cp of the same files.
cat "$work"/w1/* "$work"/w65k/* >/dev/null
for ((r = 1; r <= rounds; r++)); do
  timed list-w1 "$work/w1" "$mail" list --json mail.idx
  timed cp-w1 "$work/w1" cp mail.idx mail.cnf "$work/out/"
  timed list-w65k "$work/w65k" "$mail" list --json mail.idx
  timed cp-w65k "$work/w65k" cp mail.idx mail.cnf "$work/out/"
done
if [ "$huge" = 1 ]; then
  # Both huge messages as text and as their bytes: a body of 1 GiB, a line of 100 MiB.
  timed list-w5 "$work/w5" "$mail" list --json huge.idx
  timed show-w5 "$work/w5" "$mail" show huge.idx 1 2
  timed raw-w5 "$work/w5" "$mail" show --raw huge.idx 1 2
  rm -f "$work/out/"*-w5.out
fi

echo
echo "refolder-mail: medians of $rounds rounds"
printf '%-12s %9s %9s %9s\n' run seconds cp "peak KiB"
for w in w1 w65k; do
  printf '%-12s %8.3fs %8.3fs %9d\n' "list-$w" "$(median "list-$w" 1)" "$(median "cp-$w" 1)" "$(peak "list-$w")"
done
ratio=$(awk -v a="$(median list-w1 1)" -v b="$(median cp-w1 1)" 'BEGIN {printf "%.2f", a / b}')
verdict "$(awk -v x="$ratio" 'BEGIN {print (x <= 5)}')" \
  "list --json of W1 after conversion takes $ratio times cp of its two files (at most 5)"
w1=$(peak list-w1)
w65k=$(peak list-w65k)
verdict "$(awk -v k="$w1" 'BEGIN {print (k < 8192)}')" "list --json of W1 peaks at $w1 KiB (under 8192)"
verdict "$(awk -v a="$w65k" -v b="$w1" 'BEGIN {d = a - b; if (d < 0) d = -d; print (d <= 0.10 * b)}')" \
  "memory stays flat: 65,535 messages peak at $w65k KiB, W1's 20,000 at $w1 KiB (within 10%)"
if [ "$huge" = 1 ]; then
  for run in list-w5 show-w5 raw-w5; do
    printf '%-12s %8.3fs %9s %9d\n' "$run" "$(median "$run" 1)" - "$(peak "$run")"
  done
  w5=$(awk -v a="$(peak show-w5)" -v b="$(peak raw-w5)" 'BEGIN {print (a > b) ? a : b}')
  verdict "$(awk -v k="$w5" 'BEGIN {print (k < 8192)}')" \
    "memory stays flat: showing W5's 1 GiB body and 100 MiB line peaks at $w5 KiB (under 8192)"
fi
[ "$failures" -eq 0 ]
