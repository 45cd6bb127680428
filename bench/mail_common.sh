# What refolder-mail's benchmark scripts (bench/mail.sh, check.sh, export.sh) share, sourced by
# each with its arguments BUILD DATA ROUNDS (see bench/mail.sh). Each works in a fresh directory
# of its own, build/work/NAME, with out/ for what the timed runs write.
[ $# -eq 3 ] || { echo "usage: $0 BUILD DATA ROUNDS" >&2; exit 2; }
build=$1
data=$2
rounds=$3
work=$build/work/$(basename "$0" .sh)
rm -rf "$work"
mkdir -p "$work/out"
mail=$build/refolder-mail
timer=$build/bench/refolder_bench_time
generate=$build/bench/refolder_bench_generate

# W1's pair after its conversion (copied, with the index dated as the conversion dated it) and
# its saved folder, in DIR.
put_w1() {  # DIR
  mkdir -p "$1"
  cp "$data"/w2-start/mail.cnf "$data"/w2-start/mail.idx "$1/"
  touch -r "$1/mail.cnf" "$1/mail.idx"
  ln "$data"/w1/mail.sav "$1/"
}

# A saved folder of 65,535 messages and its conversion, made once for all three scripts and
# linked into DIR (nothing here writes a folder file).
put_w65k() {  # DIR
  local made=$data/w65k
  if [ ! -f "$made/mail.idx" ]; then
    echo "Generating and converting a folder of 65,535 messages ..."
    rm -rf "$made" "$data/w65k-plans"
    mkdir -p "$made" "$data/w65k-plans"
    "$generate" folders 7 "$made" "$data/w65k-plans" 1 65535 mail
    (cd "$made" && "$build/refolder" MAIL >/dev/null)
  fi
  mkdir -p "$1"
  ln "$made"/mail.{sav,cnf,idx} "$1/"
}

results=$work/results
: >"$results"
failures=0

median() {  # NAME [FIELD]: the median of a field of the timed runs (1, seconds, by default)
  awk -v n="$1" -v f="${2:-1}" '$1 == n {print $(f + 1)}' "$results" | sort -g |
    awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
peak() { awk -v n="$1" '$1 == n && $5 > m {m = $5} END {print m + 0}' "$results"; }
verdict() {  # CONDITION(0/1) TEXT
  if [ "$1" = 1 ]; then echo "PASS  $2"; else echo "FAIL  $2"; failures=$((failures + 1)); fi
}
