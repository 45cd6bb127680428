#!/usr/bin/env bash
# cmake --install puts the binary, the manual page and the documents under the prefix, and
# nothing else.
. "$(dirname "$0")/common.sh"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install failed"; }

want=$'bin/refolder\nbin/refolder-mail\nshare/doc/refolder/README.md\nshare/doc/refolder/check.md\nshare/doc/refolder/formats.md\nshare/doc/refolder/usage.md\nshare/man/man1/refolder-mail.1\nshare/man/man1/refolder.1'
got=$(files_below "$prefix")
[ "$got" = "$want" ] || fail $'installed files differ:\n'"$got"

cmp "$prefix/bin/refolder" "$binary" || fail "installed binary is not the built one"
[ -x "$prefix/bin/refolder" ] || fail "installed binary is not executable"
cmp "$prefix/share/man/man1/refolder.1" "$build/man/refolder.1" ||
  fail "installed manual page is not the configured one"
cmp "$prefix/share/doc/refolder/formats.md" "$source/docs/formats.md" || fail "formats.md differs"

# The version reaches the manual page and the binary's identification, never the banner.
grep -q "^\.TH REFOLDER 1 \"[0-9-]*\" \"refolder $version\"" "$prefix/share/man/man1/refolder.1" ||
  fail "manual page does not carry version $version"
grep -aq "@(#)refolder $version" "$prefix/bin/refolder" ||
  fail "binary does not carry the identification of version $version"
cmp "$prefix/share/man/man1/refolder-mail.1" "$build/man/refolder-mail.1" ||
  fail "installed manual page of refolder-mail is not the configured one"
"$prefix/bin/refolder-mail" --version | grep -qx "refolder-mail $version" ||
  fail "installed refolder-mail does not show version $version"
echo "install: ok"
