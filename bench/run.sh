#!/usr/bin/env bash
# Benchmark: builds refolder and the benchmark's programs optimised in build/bench, runs the
# workloads W1-W5 with refolder, with the floor (only the file work that every conversion must
# do) and with cp of the same .sav bytes, prints the figures and checks the targets.
# Exits 1 when a target fails.
#
#   bench/run.sh [--reps N] [--skip-huge]
#
# --reps N     rounds of timed runs (default 7); a round runs every program on every workload
# --skip-huge  leaves out W5 (it needs about 4 GiB of disk and a minute)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
work=$build/work
reps=7
huge=1
while [ $# -gt 0 ]; do
  case $1 in
    --reps) reps=$2; shift 2 ;;
    --skip-huge) huge=0; shift ;;
    *) echo "usage: bench/run.sh [--reps N] [--skip-huge]" >&2; exit 2 ;;
  esac
done

for tool in cmake strace; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh needs $tool" >&2; exit 2; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DREFOLDER_WERROR=ON -DREFOLDER_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target refolder refolder-mail refolder_bench_generate \
  refolder_bench_floor refolder_bench_timer >/dev/null
refolder=$build/refolder
floor=$build/bench/refolder_bench_floor
timer=$build/bench/refolder_bench_time
generate=$build/bench/refolder_bench_generate

# --- Data: the same bytes on every run (seeded) -------------------------------------------------
data=$work/data
rm -rf "$work"
mkdir -p "$data"/{w1,w1x2,w3,w5,plans,unrelated}
echo "Generating the folders in $data ..."
"$generate" folders 1 "$data/w1" "$data/plans" 1 20000 mail
"$generate" folders 2 "$data/w1x2" "$data/plans" 1 40000 double
"$generate" folders 3 "$data/w3" "$data/plans" 200 100 f
"$generate" unrelated 10000 "$data/unrelated"
[ "$huge" = 1 ] && "$generate" huge 5 "$data/w5" "$data/plans" huge

# --- Workloads ---------------------------------------------------------------------------------
# Each one has a directory that setup_<workload> brings back to its starting state before every
# run; the .sav files are hard links, since nothing ever writes them.
run=$work/run
mkdir -p "$run"
fresh() {  # DIR SOURCE...: DIR holds links to the SOURCE .sav files and nothing else
  local dir=$1; shift
  rm -rf "$dir"; mkdir -p "$dir"
  ln "$@" "$dir"/
}
setup_w1() { fresh "$run/w1" "$data"/w1/*.sav; }
setup_w1x2() { fresh "$run/w1x2" "$data"/w1x2/*.sav; }
setup_w2() { fresh "$run/w2" "$data"/w1/*.sav; cp "$data"/w2-start/* "$run/w2"/; }
setup_w3() { fresh "$run/w3" "$data"/w3/*.sav; }
setup_w4() {
  # Re-creating 10,000 files for every run would take longer than the run: clean up instead.
  if [ ! -d "$run/w4" ]; then
    mkdir -p "$run/w4"
    cp "$data"/unrelated/* "$run/w4"/
    ln "$data"/w1/*.sav "$run/w4"/
  fi
  rm -f "$run"/w4/mail.{cnf,idx,tmp,swp} "$run"/w4/copy.sav
}
setup_w4small() {
  if [ ! -d "$run/w4small" ]; then
    mkdir -p "$run/w4small"
    cp "$data"/unrelated/* "$run/w4small"/
    ln "$data"/w3/f001.sav "$run/w4small"/
  fi
  rm -f "$run"/w4small/f001.{cnf,idx,tmp,swp}
}
setup_w5() { fresh "$run/w5" "$data"/w5/*.sav; }

dir_of() { case $1 in w4small) echo "$run/w4small" ;; *) echo "$run/$1" ;; esac; }
messages_of() {
  case $1 in w1 | w2 | w4) echo 20000 ;; w1x2) echo 40000 ;; w3) echo 20000 ;; w5) echo 2 ;; w4small) echo 100 ;; esac
}
sav_bytes_of() {
  local from
  case $1 in w2 | w4) from=$data/w1/*.sav ;; w4small) from=$data/w3/f001.sav ;; *) from=$data/$1/*.sav ;; esac
  # shellcheck disable=SC2086
  stat -c %s $from | awk '{s += $1} END {print s}'
}

# The command line of a program on a workload, run inside the workload's directory.
command_of() {  # PROGRAM WORKLOAD
  local dir; dir=$(dir_of "$2")
  case $1 in
    refolder) echo "$refolder *" ;;
    floor) echo "$floor $data/plans" ;;
    cp)
      if [ "$2" = w3 ]; then
        mkdir -p "$dir/copies"
        echo "cp $(cd "$dir" && set +f && echo ./*.sav) copies/"
      else
        echo "cp $(cd "$dir" && set +f && echo ./*.sav) copy.sav"
      fi ;;
  esac
}

# Times one run: prints "seconds user system peak-KiB exit-code".
# Takes away what a run wrote while it is still fresh: deleting files that have long reached the
# disk makes it busy (discards, the journal) in the middle of the next run.
clean_up() {  # WORKLOAD
  case $1 in
    w4) rm -f "$run"/w4/mail.{cnf,idx,tmp,swp} "$run"/w4/copy.sav ;;
    w4small) rm -f "$run"/w4small/f001.{cnf,idx,tmp,swp} ;;
    *) rm -rf "${run:?}/$1" ;;
  esac
}
time_run() {  # PROGRAM WORKLOAD
  "setup_$2"
  sync
  sleep 0.5
  local dir; dir=$(dir_of "$2")
  # shellcheck disable=SC2046
  (cd "$dir" && set -f && "$timer" "$work/stdout" $(command_of "$1" "$2"))
}

# What a run leaves behind, as checksums, to compare refolder's files with the floor's.
outputs() { (cd "$(dir_of "$1")" && md5sum ./*.cnf ./*.idx | sort); }

# File-system calls of one run, counted by strace: "total getdents64".
count_calls() {  # PROGRAM WORKLOAD
  "setup_$2"
  local dir; dir=$(dir_of "$2")
  # shellcheck disable=SC2046
  (cd "$dir" && set -f && strace -f -c -o "$work/strace.txt" $(command_of "$1" "$2") >/dev/null)
  awk '
    BEGIN {
      n = split("open openat openat2 creat close close_range read pread64 readv preadv preadv2 " \
                "write pwrite64 writev pwritev pwritev2 lseek stat fstat lstat newfstatat statx " \
                "access faccessat faccessat2 getdents getdents64 unlink unlinkat rename renameat " \
                "renameat2 link linkat symlink symlinkat readlink readlinkat truncate ftruncate " \
                "utime utimes utimensat futimesat fsync fdatasync fallocate mkdir mkdirat rmdir " \
                "chdir fchdir getcwd chmod fchmod fchmodat chown fchown fchownat lchown fcntl " \
                "flock dup dup2 dup3 copy_file_range sendfile splice", names, " ")
      for (i = 1; i <= n; i++) fs[names[i]] = 1
    }
    $NF in fs && $4 ~ /^[0-9]+$/ { total += $4; if ($NF == "getdents64") dents = $4 }
    END { printf "%d %d\n", total, dents }
  ' "$work/strace.txt"
}

results=$work/results
: >"$results"
failures=0
check_ok() {  # PROGRAM WORKLOAD LINE
  local code; code=$(echo "$3" | awk '{print $5}')
  if [ "$code" != 0 ]; then
    echo "FAIL: $1 on $2 ended with exit code $code" >&2
    cat "$work/stdout" >&2
    exit 1
  fi
}

# A first run of each program, not timed: warms the caches and checks that the floor writes what
# refolder writes, byte for byte.
check_floor() {  # WORKLOAD
  local workload=$1 line
  line=$(time_run refolder "$workload"); check_ok refolder "$workload" "$line"
  outputs "$workload" >"$work/refolder.sums"
  if [ "$workload" = w1 ]; then
    mkdir -p "$data/w2-start"
    cp "$run"/w1/mail.cnf "$run"/w1/mail.idx "$data/w2-start"/
  fi
  clean_up "$workload"
  line=$(time_run floor "$workload"); check_ok floor "$workload" "$line"
  outputs "$workload" >"$work/floor.sums"
  clean_up "$workload"
  if ! cmp -s "$work/refolder.sums" "$work/floor.sums"; then
    echo "FAIL: the floor does not write what refolder writes on $workload" >&2
    diff "$work/refolder.sums" "$work/floor.sums" >&2 || true
    exit 1
  fi
}

# One round: every program on every workload, one after another, so that the ratios of a round
# compare runs made moments apart; every other round starts with the floor. Lines: round workload
# program seconds user system KiB code.
round() {  # ROUND WORKLOAD...
  local r=$1 workload program line programs=(refolder floor cp); shift
  [ $((r % 2)) = 0 ] && programs=(floor refolder cp)
  for workload in "$@"; do
    for program in "${programs[@]}"; do
      line=$(time_run "$program" "$workload"); check_ok "$program" "$workload" "$line"
      echo "$r $workload $program $line" >>"$results"
      clean_up "$workload"
    done
  done
}

# The workloads that a target compares stand side by side: W1 between W1 at 40,000 and W4.
timed=(w1x2 w1 w4 w2 w3)
workloads=(w1 w1x2 w2 w3 w4)
[ "$huge" = 1 ] && workloads+=(w5)
echo "Checking that the floor writes what refolder writes ..."
for workload in "${workloads[@]}"; do check_floor "$workload"; done
for ((r = 1; r <= reps; r++)); do
  echo "Round $r of $reps ..."
  round "$r" "${timed[@]}"
done
if [ "$huge" = 1 ]; then
  echo "W5 ..."
  round 1 w5
fi
echo "Counting system calls ..."
calls=$work/calls
: >"$calls"
for workload in w1 w2 w3 w4 w4small $([ "$huge" = 1 ] && echo w5); do
  for program in refolder floor; do
    echo "$workload $program $(count_calls "$program" "$workload")" >>"$calls"
  done
done

# --- Figures -----------------------------------------------------------------------------------
# The median of the numbers on standard input.
median_of() {
  sort -g | awk '{v[NR] = $1} END {if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2];
                                   else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
median() {  # WORKLOAD PROGRAM: the median time
  awk -v w="$1" -v p="$2" '$2 == w && $3 == p {print $4}' "$results" | median_of
}
# The median over the rounds of a ratio of times: "a/b" or "(a/b)/(c/d)", each of a to d being
# WORKLOAD:PROGRAM.
ratio() {
  awk -v expr="$1" '
    { t[$1 " " $2 ":" $3] = $4; rounds[$1] = 1 }
    END {
      n = split(expr, term, /[()\/]+/)
      for (r in rounds) {
        k = 0
        for (i = 1; i <= n; i++) if (term[i] != "") v[++k] = t[r " " term[i]]
        if (k == 2 && v[2] > 0) print v[1] / v[2]
        if (k == 4 && v[2] > 0 && v[4] > 0 && v[3] > 0) print (v[1] / v[2]) / (v[3] / v[4])
      }
    }' "$results" | median_of
}
peak() {  # WORKLOAD PROGRAM
  awk -v w="$1" -v p="$2" '$2 == w && $3 == p && $7 > m {m = $7} END {print m + 0}' "$results"
}
calls_of() {  # WORKLOAD PROGRAM FIELD (1 total, 2 getdents64)
  awk -v w="$1" -v p="$2" -v f="$3" '$1 == w && $2 == p {print $(f + 2)}' "$calls"
}
label_of() {
  case $1 in w1x2) echo W1-40k ;; *) echo "${1^^}" ;; esac
}

cores=$(nproc)
echo
echo "refolder benchmark: $cores cores, $(uname -sr), $(df -T "$work" | awk 'NR == 2 {print $2}')" \
  "file system; times are medians of $reps rounds (W5: one), ratios medians of each round's ratio"
printf '%-7s %8s %9s %9s %9s %8s %9s %9s %9s %8s %8s %9s %9s\n' workload messages "sav MiB" \
  "refolder" "msg/s" "MiB/s" "floor" "cp" "ref/floor" "ref/cp" "peak KiB" "calls/msg" "floor c/m"
for workload in "${workloads[@]}"; do
  messages=$(messages_of "$workload")
  bytes=$(sav_bytes_of "$workload")
  ref=$(median "$workload" refolder)
  flo=$(median "$workload" floor)
  cpt=$(median "$workload" cp)
  toFloor=$(ratio "$workload:refolder/$workload:floor")
  toCp=$(ratio "$workload:refolder/$workload:cp")
  rss=$(peak "$workload" refolder)
  rc=$(calls_of "$workload" refolder 1)
  fc=$(calls_of "$workload" floor 1)
  awk -v label="$(label_of "$workload")" -v m="$messages" -v b="$bytes" -v r="$ref" -v f="$flo" \
    -v c="$cpt" -v rf="$toFloor" -v rcp="$toCp" -v k="$rss" -v rc="${rc:-0}" -v fc="${fc:-0}" '
    BEGIN {
      mib = b / 1048576
      printf "%-7s %8d %9.1f %8.3fs %9.0f %8.1f %8.3fs %8.3fs %9.3f %8.1f %8d %9s %9s\n",
        label, m, mib, r, m / r, mib / r, f, c, rf, rcp, k,
        (rc > 0 ? sprintf("%.2f", rc / m) : "-"), (fc > 0 ? sprintf("%.2f", fc / m) : "-")
    }'
done
echo

# --- Targets -----------------------------------------------------------------------------------
verdict() {  # CONDITION(0/1) TEXT
  if [ "$1" = 1 ]; then echo "PASS  $2"; else echo "FAIL  $2"; failures=$((failures + 1)); fi
}
for workload in w1 w2 w3; do
  x=$(ratio "$workload:refolder/$workload:floor")
  verdict "$(awk -v x="$x" 'BEGIN {print (x <= 1.25)}')" \
    "close to the limit: ${workload^^} takes $(printf %.3f "$x") times the floor (at most 1.25)"
done
x=$(ratio "w1x2:refolder/w1:refolder")
floorGrowth=$(ratio "w1x2:floor/w1:floor")
verdict "$(awk -v x="$x" 'BEGIN {print (x <= 2.1)}')" \
  "linear cost: W1 at 40,000 messages takes $(printf %.3f "$x") times W1 at 20,000 (at most 2.1; the floor's: $(printf %.3f "$floorGrowth"))"
x=$(ratio "(w4:refolder/w1:refolder)/(w4:floor/w1:floor)")
ours=$(ratio "w4:refolder/w1:refolder")
theirs=$(ratio "w4:floor/w1:floor")
verdict "$(awk -v x="$x" 'BEGIN {print (x <= 1.05)}')" \
  "directory size: refolder's W4/W1 is $(printf %.3f "$ours"), the floor's $(printf %.3f "$theirs"); refolder's is $(printf %.3f "$x") times the floor's (at most 1.05)"
worst=0
for workload in "${workloads[@]}"; do
  rss=$(peak "$workload" refolder)
  [ "$rss" -gt "$worst" ] && worst=$rss
done
verdict "$(awk -v k="$worst" 'BEGIN {print (k < 6144)}')" \
  "memory: peak resident memory at most $worst KiB in every workload (under 6144)"
if [ "$huge" = 1 ]; then
  w5=$(peak w5 refolder)
  w1=$(peak w1 refolder)
  verdict "$(awk -v a="$w5" -v b="$w1" 'BEGIN {d = a - b; if (d < 0) d = -d; print (d <= 0.10 * b)}')" \
    "memory: W5 peaks at $w5 KiB, W1 at $w1 KiB (within 10%)"
fi
extra=$(awk -v r="$(calls_of w1 refolder 1)" -v f="$(calls_of w1 floor 1)" \
  'BEGIN {printf "%.3f", (r - f) / 20000}')
verdict "$(awk -v x="$extra" 'BEGIN {print (x <= 3)}')" \
  "system calls: W1 makes $extra file-system calls per message more than the floor (at most 3)"
big=$(calls_of w4 refolder 2)
small=$(calls_of w4small refolder 2)
verdict "$([ "$big" -le "$small" ] && echo 1 || echo 0)" \
  "no directory scans: W4 reads its directory in $big getdents64 calls at 20,000 messages, $small at 100"
"$root/bench/page.sh" "$data/w1/mail.sav" "$refolder" "$reps" || failures=$((failures + 1))
"$root/bench/mail.sh" "$build" "$data" "$reps" || failures=$((failures + 1))
"$root/bench/check.sh" "$build" "$data" "$reps" || failures=$((failures + 1))
"$root/bench/export.sh" "$build" "$data" "$reps" || failures=$((failures + 1))

echo
if [ "$failures" -gt 0 ]; then
  echo "$failures target(s) failed."
  exit 1
fi
echo "All targets met."
