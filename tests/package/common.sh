# Shared by the package tests: arguments, a scratch directory removed on exit, and failing.
set -euo pipefail
build=$1
source=$2
version=$3
binary=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# tools/deps.sh installs every tool these tests use.
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (tools/deps.sh installs it)"
  done
}

# Lists every file below a directory, one relative path a line, sorted.
files_below() {
  (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
}

# Converts the bundled example with a packaged refolder: copies it into $scratch/work, runs
# the command given ('*' is its argument) there, and checks the exit code, the output for the
# DOS spelling of the directory under drive $1 with line ends $2 ('\n' or '\r\n'), and every
# file left, byte for byte.
convert_example() {
  local drive=$1 end=$2
  shift 2
  work=$scratch/work
  mkdir "$work"
  cp "$source/examples/mail.sav" "$work/"
  local dos status
  dos=$(printf '%s:%s\\' "$drive" "$(printf '%s' "$work" | tr 'a-z/' 'A-Z\\')")
  set +e
  (cd "$work" && "$@" '*') >"$scratch/stdout" 2>"$scratch/stderr"
  status=$?
  set -e
  [ "$status" -eq 0 ] || { cat "$scratch/stdout" "$scratch/stderr"; fail "exit status $status"; }
  [ ! -s "$scratch/stderr" ] || { cat "$scratch/stderr"; fail "standard error is not empty"; }
  {
    printf "REFOLDER - Free DOS utility: Converts folders from OLX to SPEED 1.40 format.$end"
    printf "v1.02: September 14, 1994.$end"
    printf "$end"
    printf "Converting folders from OLX to SPEED in directory: %s$end" "$dos"
    printf "Converting folder: MAIL...., added  4 message(s) to  0, for a total of  4.$end"
    printf "Converted 1 folder(s).$end"
  } >"$scratch/want"
  cmp "$scratch/stdout" "$scratch/want" ||
    { diff "$scratch/want" "$scratch/stdout" || true; fail "standard output differs"; }
  [ "$(files_below "$work")" = $'mail.cnf\nmail.idx\nmail.sav' ] ||
    fail $'files left differ:\n'"$(files_below "$work")"
  cmp "$work/mail.sav" "$source/examples/mail.sav" || fail "mail.sav was changed"
  cmp "$work/mail.cnf" "$source/examples/converted/mail.cnf" || fail "mail.cnf differs"
  cmp "$work/mail.idx" "$source/examples/converted/mail.idx" || fail "mail.idx differs"
}
