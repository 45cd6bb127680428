#!/usr/bin/env bash
# The manual page renders without a warning, and what it shows can be typed or compared as is:
# ASCII quotes in the examples, every error message exactly as refolder prints it.
. "$(dirname "$0")/common.sh"

page=$build/man/refolder.1
[ -f "$page" ] || fail "no configured manual page $page"
need groff man mandoc

warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
[ -z "$warnings" ] || fail $'groff warns:\n'"$warnings"
mandoc -T lint -W warning "$page" >"$scratch/lint" 2>&1 || { cat "$scratch/lint"; fail "mandoc lint"; }
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail $'man -l warns:\n'"$warnings"

# Wide lines keep each message on one line of the rendering.
groff -man -Tutf8 -rLL=300n -P-cbou "$page" 2>/dev/null >"$scratch/text"
while IFS= read -r expected; do
  grep -qF -- "$expected" "$scratch/text" || fail "the page lacks: $expected"
done <<'LINES'
No files found.  First parameter must be a valid file specification.
Invalid first line of .IDX file.
The current .TMP temporary file already exists.  Rename or delete it.
You cannot just specify a path, add "*.*" or "\*.*" for all files.
Error opening, closing, or renaming a file.  Original may be renamed!
The folder is full.  It can hold no more than 65535 messages.
Usage:  REFOLDER folders(s)_to_convert[.SAV]
REFOLDER - Free DOS utility: Converts folders from OLX to SPEED 1.40 format.
Converting folder: MAIL...., added  4 message(s) to  0, for a total of  4.
refolder '*'
refolder 'C:\home\me\mail\*'
find ~/mail -type f -iname '*.sav' -printf '%h\0' | sort -zu |
LINES
for code in 0 3 4 5 6 7 8 255; do
  grep -qE "^ +$code( |\$)" "$scratch/text" || fail "EXIT STATUS lacks code $code"
done
grep -q "refolder $version" "$scratch/text" || fail "the page does not show version $version"

# refolder-mail's page: as clean, and its exit codes all there.
page=$build/man/refolder-mail.1
[ -f "$page" ] || fail "no configured manual page $page"
warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
[ -z "$warnings" ] || fail $'groff warns on refolder-mail.1:\n'"$warnings"
mandoc -T lint -W warning "$page" >"$scratch/lint" 2>&1 || { cat "$scratch/lint"; fail "mandoc lint of refolder-mail.1"; }
groff -man -Tutf8 -rLL=300n -P-cbou "$page" 2>/dev/null >"$scratch/mailtext"
for code in 0 1 2; do
  grep -qE "^ +$code( |\$)" "$scratch/mailtext" || fail "refolder-mail's EXIT STATUS lacks code $code"
done
echo "manual: ok"
