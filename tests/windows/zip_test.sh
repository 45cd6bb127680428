#!/usr/bin/env bash
# The Windows zip: its files, text with CR LF line ends, a refolder.exe and a refolder-mail.exe
# that need no DLL beside the system's own, a refolder.exe that converts the bundled example under
# Wine byte for byte as on Linux, its index dated like its message text file, and a
# refolder-mail.exe that runs.
. "$(dirname "$0")/../package/common.sh"
wine=$5

need cpack cmake x86_64-w64-mingw32-objdump "$wine"

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
zip=$scratch/out/refolder-$version-win64.zip
[ -f "$zip" ] || { ls -l "$scratch/out"; fail "no zip $zip"; }
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
top=$scratch/unpacked/refolder-$version-win64
want=$'README.txt\nexamples/README.txt\nexamples/converted/mail.cnf\nexamples/converted/mail.idx\nexamples/mail.sav\nrefolder-mail.exe\nrefolder-mail.txt\nrefolder.exe\nrefolder.txt'
got=$(files_below "$top")
[ "$got" = "$want" ] || fail $'zipped files differ:\n'"$got"

for text in README.txt refolder.txt refolder-mail.txt examples/README.txt; do
  lines=$(tr -cd '\n' <"$top/$text" | wc -c)
  crlf=$(grep -c $'\r$' "$top/$text" || true)
  [ "$lines" -gt 10 ] && [ "$lines" -eq "$crlf" ] || fail "$text: $crlf of $lines lines end in CR LF"
  if LC_ALL=C grep -q $'\r\r' "$top/$text"; then fail "$text has a doubled CR"; fi
done
grep -q 'Usage:  REFOLDER folders(s)_to_convert\[.SAV\]' "$top/refolder.txt" ||
  fail "the manual lacks the usage line"
grep -q 'refolder-mail list' "$top/refolder-mail.txt" || fail "refolder-mail's manual lacks list"
for text in refolder.txt refolder-mail.txt; do
  if LC_ALL=C grep -q $'\b' "$top/$text"; then fail "$text holds overstriking"; fi
done
for file in mail.sav converted/mail.cnf converted/mail.idx; do
  cmp "$top/examples/$file" "$source/examples/$file" || fail "examples/$file differs"
done

# Files that run on a clean Windows: they import only DLLs that come with the system
# (refolder-mail.exe splits its wide command line with shell32's CommandLineToArgvW).
summary=""
for exe in refolder.exe refolder-mail.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$top/$exe" | sed -n 's/^\s*DLL Name: //p')
  [ -n "$imports" ] || fail "$exe: no imports found"
  while read -r dll; do
    case "$exe:${dll,,}" in
      *:kernel32.dll | *:msvcrt.dll | *:ntdll.dll | *:advapi32.dll | *:user32.dll) ;;
      *:api-ms-win-* | refolder-mail.exe:shell32.dll) ;;
      *) fail "$exe needs $dll" ;;
    esac
  done <<<"$imports"
  summary+="; $exe imports: $(echo $imports)"
done

# refolder-mail.exe starts and tells its version, with the line end it has on every host.
set +e
"$wine" "$top/refolder-mail.exe" --version >"$scratch/mail.out" 2>"$scratch/mail.err"
status=$?
set -e
[ "$status" -eq 0 ] ||
  { cat "$scratch/mail.out" "$scratch/mail.err"; fail "refolder-mail.exe: exit status $status"; }
[ ! -s "$scratch/mail.err" ] || { cat "$scratch/mail.err"; fail "refolder-mail.exe wrote errors"; }
printf 'refolder-mail %s\n' "$version" | cmp - "$scratch/mail.out" ||
  fail "refolder-mail.exe --version printed: $(cat -A "$scratch/mail.out")"

convert_example Z '\r\n' "$wine" "$top/refolder.exe"
# Dated like the message text file, in the 100 ns steps of Windows' file times.
cnf=$(date -r "$work/mail.cnf" +%s%N)
idx=$(date -r "$work/mail.idx" +%s%N)
[ "${cnf%??}" = "${idx%??}" ] || fail "mail.idx is dated $idx, mail.cnf $cnf"
echo "zip: ok ($(basename "$zip")$summary)"
