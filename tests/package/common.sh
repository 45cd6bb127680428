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
