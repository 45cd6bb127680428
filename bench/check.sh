#!/usr/bin/env bash
# refolder-mail check in the benchmark: W1's pair after its conversion beside cp of its two files,
# the question whether W1's saved folder is in it already beside cp of the pair and the saved
# folder, all from the page cache; and the memory of that question at 20,000 and at 65,535
# messages. Exits 1 when a target fails.
#
#   bench/check.sh BUILD DATA ROUNDS
#     BUILD  the benchmark's build tree (refolder, refolder-mail, the timer, the generator)
#     DATA   bench/run.sh's data: w2-start/ holds W1 converted, w1/ its saved folder
set -euo pipefail
. "$(dirname "$0")/mail_common.sh"
# The conversion gave the index its text's date; the copy keeps it, or check says so.
put_w1 "$work/w1"
put_w65k "$work/w65k"

# One timed run: "seconds user system KiB code", standard output to a file of its own.
timed() {  # NAME EXPECTED-EXIT DIR COMMAND...
  local name=$1 expected=$2 dir=$3; shift 3
  local line
  line=$(cd "$dir" && "$timer" "$work/out/$name.out" "$@")
  [ "$(echo "$line" | awk '{print $5}')" = "$expected" ] || {
    echo "FAIL: $name: $line" >&2
    cat "$work/out/$name.out" >&2
    exit 1
  }
  echo "$name $line" >>"$results"
  rm -f "$work/out/mail."*
}
# What check is to find: nothing in the pair; in the saved folder the fields SPEED cuts, and
# every message in the pair already.
(cd "$work/w1" && "$mail" check mail.idx mail.sav) >"$work/found.txt" || true
grep -q '^mail.idx: no findings$' "$work/found.txt" ||
  { echo "FAIL: check finds something in W1's pair" >&2; cat "$work/found.txt" >&2; exit 1; }
grep -q '^mail.sav: twice: 20000 of 20000 messages are in mail.idx already' "$work/found.txt" ||
  { echo "FAIL: check does not find W1's messages in its pair" >&2; cat "$work/found.txt" >&2; exit 1; }
grep -q '65535 of 65535 messages' <(cd "$work/w65k" && "$mail" check mail.sav || true) ||
  { echo "FAIL: check does not find the 65,535 messages in their pair" >&2; exit 1; }

cat "$work"/w1/* "$work"/w65k/* >/dev/null
for ((r = 1; r <= rounds; r++)); do
  timed check-pair 0 "$work/w1" "$mail" check mail.idx
  timed cp-pair 0 "$work/w1" cp mail.idx mail.cnf "$work/out/"
  timed check-sav 1 "$work/w1" "$mail" check mail.sav
  timed cp-three 0 "$work/w1" cp mail.idx mail.cnf mail.sav "$work/out/"
done
timed check-sav-w65k 1 "$work/w65k" "$mail" check mail.sav
timed check-pair-w65k 1 "$work/w65k" "$mail" check mail.idx

echo
echo "refolder-mail check: medians of $rounds rounds (65,535 messages: one run)"
printf '%-16s %9s %9s %9s\n' run seconds cp "peak KiB"
printf '%-16s %8.3fs %8.3fs %9d\n' check-pair "$(median check-pair)" "$(median cp-pair)" "$(peak check-pair)"
printf '%-16s %8.3fs %8.3fs %9d\n' check-sav "$(median check-sav)" "$(median cp-three)" "$(peak check-sav)"
for run in check-pair-w65k check-sav-w65k; do
  printf '%-16s %8.3fs %9s %9d\n' "$run" "$(median "$run")" - "$(peak "$run")"
done
ratio=$(awk -v a="$(median check-pair)" -v b="$(median cp-pair)" 'BEGIN {printf "%.2f", a / b}')
verdict "$(awk -v x="$ratio" 'BEGIN {print (x <= 5)}')" \
  "check of W1 after conversion takes $ratio times cp of its two files (at most 5)"
ratio=$(awk -v a="$(median check-sav)" -v b="$(median cp-three)" 'BEGIN {printf "%.2f", a / b}')
verdict "$(awk -v x="$ratio" 'BEGIN {print (x <= 10)}')" \
  "check of W1's saved folder against its pair takes $ratio times cp of the three files (at most 10)"
for case in "check-sav 20000" "check-sav-w65k 65535"; do
  set -- $case
  kib=$(peak "$1")
  limit=$(awk -v n="$2" 'BEGIN {printf "%d", 8192 + 100 * n / 1024}')
  verdict "$(awk -v k="$kib" -v l="$limit" 'BEGIN {print (k < l)}')" \
    "check of a saved folder of $2 messages against its pair peaks at $kib KiB (under 8 MiB and 100 bytes a message: $limit)"
done
[ "$failures" -eq 0 ]
