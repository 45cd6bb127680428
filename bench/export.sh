#!/usr/bin/env bash
# refolder-mail export in the benchmark: W1 after its conversion exported to an mbox beside cp of
# its .cnf (both from the page cache; the final flush timed apart), beside the user's other way,
# a short Python script (bench/export_python.py); W1 as a Maildir and as .eml files with a flush
# for every file; and memory at 20,000 and 65,535 messages and on W5. Exits 1 when a target fails.
#
#   bench/export.sh BUILD DATA ROUNDS
#     BUILD  the benchmark's build tree (refolder, refolder-mail, the timer, the generator)
#     DATA   bench/run.sh's data: w2-start/ holds W1 converted, w5/ W5's saved folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/mail_common.sh"
put_w1 "$work/w1"
put_w65k "$work/w65k"
# One timed run: "seconds user system KiB code"; what it wrote is taken away afterwards.
timed() {  # NAME DIR COMMAND...
  local name=$1 dir=$2; shift 2
  local line
  sync
  line=$(cd "$dir" && "$timer" "$work/$name.out" "$@")
  [ "$(echo "$line" | awk '{print $5}')" = 0 ] || { echo "FAIL: $name: $line" >&2; cat "$work/$name.out" >&2; exit 1; }
  echo "$name $line" >>"$results"
  rm -rf "${work:?}/out/"*
}
# A run under strace: its seconds, the seconds it spends in fsync and fdatasync as strace -T
# shows them, and how many there were ("NAME total flush calls").
flushes() {  # NAME DIR COMMAND...
  local name=$1 dir=$2; shift 2
  local start end
  sync
  start=$(date +%s.%N)
  (cd "$dir" && strace -f -T -e trace=fsync,fdatasync -o "$work/$name.strace" "$@" >/dev/null)
  end=$(date +%s.%N)
  awk -F'<' -v name="$name" -v total="$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')" \
    '/fsync|fdatasync/ {n++; s += $NF + 0} END {printf "%s %.3f %.3f %d\n", name, total, s, n}' \
    "$work/$name.strace" >>"$work/flushes"
  rm -rf "${work:?}/out/"*
}
: >"$work/flushes"
cat "$work"/w1/* "$work"/w65k/* >/dev/null
for ((r = 1; r <= rounds; r++)); do
  timed mbox-w1 "$work/w1" "$mail" export --mbox "$work/out" mail.idx
  timed cp-w1 "$work/w1" cp mail.cnf "$work/out/copy.cnf"
  timed mbox-w65k "$work/w65k" "$mail" export --mbox "$work/out" mail.idx
done
flushes mbox-w1 "$work/w1" "$mail" export --mbox "$work/out" mail.idx
echo "W1 as a Maildir and as .eml files, a flush for every file ..."
timed maildir-w1 "$work/w1" "$mail" export --maildir "$work/out" mail.idx
flushes maildir-w1 "$work/w1" "$mail" export --maildir "$work/out" mail.idx
timed eml-w1 "$work/w1" "$mail" export --eml "$work/out" mail.idx
flushes eml-w1 "$work/w1" "$mail" export --eml "$work/out" mail.idx
echo "The same messages through Python's email and mailbox (once; minutes) ..."
timed python-w1 "$work/w1" /usr/bin/python3 "$root/bench/export_python.py" mail.idx mail.cnf \
  "$work/out/python.mbox"
huge=0
if [ -d "$data/w5" ] && ls "$data"/w5/*.sav >/dev/null 2>&1; then
  huge=1
  echo "W5 ..."
  timed mbox-w5 "$data/w5" "$mail" export --mbox "$work/out" "$(cd "$data/w5" && ls ./*.sav | head -1)"
fi

traced_of() { awk -v n="$1" '$1 == n {print $2}' "$work/flushes"; }
flush_of() { awk -v n="$1" '$1 == n {print $3}' "$work/flushes"; }
flush_count() { awk -v n="$1" '$1 == n {print $4}' "$work/flushes"; }
echo
echo "refolder-mail export: medians of $rounds rounds (Maildir, .eml, Python, W5: one run)"
printf '%-12s %9s %9s\n' run seconds "peak KiB"
for name in mbox-w1 cp-w1 mbox-w65k maildir-w1 eml-w1 python-w1 $([ "$huge" = 1 ] && echo mbox-w5); do
  printf '%-12s %8.3fs %9d\n' "$name" "$(median "$name")" "$(peak "$name")"
done
mbox=$(median mbox-w1)
flush=$(flush_of mbox-w1)
ratio=$(awk -v a="$mbox" -v f="$flush" -v b="$(median cp-w1)" 'BEGIN {printf "%.2f", (a - f) / b}')
verdict "$(awk -v x="$ratio" 'BEGIN {print (x <= 10)}')" \
  "export --mbox of W1 takes $ratio times cp of its .cnf without its final flush of ${flush}s (at most 10)"
python=$(awk -v a="$(median python-w1)" -v b="$mbox" 'BEGIN {printf "%.0f", a / b}')
echo "INFO  the Python script takes $python times as long as export --mbox"
echo "INFO  export --mbox of W1 under strace: $(traced_of mbox-w1)s, of which $(flush_of mbox-w1)s in $(flush_count mbox-w1) flushes"
for name in maildir-w1 eml-w1; do
  echo "INFO  export --${name%-w1} of W1: $(median "$name")s; under strace $(traced_of "$name")s, of which $(flush_of "$name")s in $(flush_count "$name") flushes"
done
limit() { echo $((8192 + $1 * 100 / 1024)); }  # KiB: 8 MiB and 100 bytes a message
memory_runs=(mbox-w1:20000 mbox-w65k:65535)
[ "$huge" = 1 ] && memory_runs+=(mbox-w5:2)
for run in "${memory_runs[@]}"; do
  name=${run%:*} count=${run#*:}
  verdict "$(awk -v k="$(peak "$name")" -v l="$(limit "$count")" 'BEGIN {print (k < l)}')" \
    "memory: ${name#mbox-} ($count messages) peaks at $(peak "$name") KiB (under $(limit "$count"))"
done
[ "$failures" -eq 0 ]
