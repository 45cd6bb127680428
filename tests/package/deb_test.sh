#!/usr/bin/env bash
# The Debian package built from this tree: its control fields, its files, and its binary run on
# the bundled example folder, compared byte for byte with the expected conversion.
. "$(dirname "$0")/common.sh"

need cpack dpkg dpkg-deb dpkg-shlibdeps

out=$scratch/out
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb=$out/refolder_${version}_${arch}.deb
[ -f "$deb" ] || { ls -l "$out"; fail "no package $deb"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = refolder ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | head -1 | grep -q 'OLX' || fail "Description: $(field Description)"
depends=$(field Depends)
for library in libc6 libstdc++6 libgcc-s1; do
  [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
want=$'usr/bin/refolder\nusr/share/doc/refolder/README.md\nusr/share/doc/refolder/formats.md\nusr/share/doc/refolder/usage.md\nusr/share/man/man1/refolder.1'
got=$(files_below "$root")
[ "$got" = "$want" ] || fail $'packaged files differ:\n'"$got"
grep -q "\"refolder $version\"" "$root/usr/share/man/man1/refolder.1" ||
  fail "packaged manual page does not carry version $version"

# The directory line shows the scratch directory in DOS form.
work=$scratch/work
mkdir "$work"
cp "$source/examples/mail.sav" "$work/"
dos=$(printf 'C:%s\\' "$(printf '%s' "$work" | tr 'a-z/' 'A-Z\\')")
set +e
(cd "$work" && "$root/usr/bin/refolder" '*') >"$scratch/stdout"
status=$?
set -e
[ "$status" -eq 0 ] || { cat "$scratch/stdout"; fail "exit status $status"; }
{
  printf 'REFOLDER - Free DOS utility: Converts folders from OLX to SPEED 1.40 format.\n'
  printf 'v1.02: September 14, 1994.\n'
  printf '\n'
  printf 'Converting folders from OLX to SPEED in directory: %s\n' "$dos"
  printf 'Converting folder: MAIL...., added  4 message(s) to  0, for a total of  4.\n'
  printf 'Converted 1 folder(s).\n'
} >"$scratch/want"
cmp "$scratch/stdout" "$scratch/want" ||
  { diff "$scratch/want" "$scratch/stdout" || true; fail "standard output differs"; }

[ "$(files_below "$work")" = $'mail.cnf\nmail.idx\nmail.sav' ] ||
  fail $'files left differ:\n'"$(files_below "$work")"
cmp "$work/mail.sav" "$source/examples/mail.sav" || fail "mail.sav was changed"
cmp "$work/mail.cnf" "$source/examples/converted/mail.cnf" || fail "mail.cnf differs"
cmp "$work/mail.idx" "$source/examples/converted/mail.idx" || fail "mail.idx differs"
[ "$(stat -c %y "$work/mail.idx")" = "$(stat -c %y "$work/mail.cnf")" ] ||
  fail "mail.idx is not dated like mail.cnf"
echo "deb: ok ($(basename "$deb"), Depends: $depends)"
