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
# Not through a pipe: with pipefail, a reader that stops early fails the writer it left behind.
description=$(field Description)
[[ ${description%%$'\n'*} == *OLX* ]] || fail "Description: $description"
depends=$(field Depends)
for library in libc6 libstdc++6 libgcc-s1; do
  [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
want=$'usr/bin/refolder\nusr/bin/refolder-mail\nusr/share/doc/refolder/README.md\nusr/share/doc/refolder/check.md\nusr/share/doc/refolder/formats.md\nusr/share/doc/refolder/usage.md\nusr/share/man/man1/refolder-mail.1\nusr/share/man/man1/refolder.1'
got=$(files_below "$root")
[ "$got" = "$want" ] || fail $'packaged files differ:\n'"$got"
grep -q "\"refolder $version\"" "$root/usr/share/man/man1/refolder.1" ||
  fail "packaged manual page does not carry version $version"

# The directory line shows the scratch directory in DOS form.
convert_example C '\n' "$root/usr/bin/refolder"
[ "$(stat -c %y "$work/mail.idx")" = "$(stat -c %y "$work/mail.cnf")" ] ||
  fail "mail.idx is not dated like mail.cnf"
# The packaged refolder-mail reads back what the packaged refolder wrote.
listed=$("$root/usr/bin/refolder-mail" list "$work/mail.idx" | sed -n 2p)
[[ $listed == *"Alice Example"*"Moving my offline mai" ]] || fail "refolder-mail list: $listed"
echo "deb: ok ($(basename "$deb"), Depends: $depends)"
