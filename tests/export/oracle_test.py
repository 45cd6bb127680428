#!/usr/bin/python3
"""refolder-mail export read back by real mail software: Python's mailbox and email (default
policy), notmuch over the Maildir, and Dovecot's doveadm over the mbox and the Maildir. The test
folders are made here: saved folders, and SPEED folders converted from them by refolder.

    oracle_test.py REFOLDER REFOLDER_MAIL
"""
import email
import email.policy
import json
import mailbox
import os
import re
import shutil
import subprocess
import sys
import tempfile
import datetime

REFOLDER, MAIL = sys.argv[1], sys.argv[2]
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)


# --- The test folders ---------------------------------------------------------------------------

def message(headers, body, closing=b"--- end ---"):
    """One message of a saved folder: header lines, the empty line, body lines, closing line."""
    lines = [b"|OLX$SOM|"] + headers + [b""] + body + ([closing] if closing is not None else [])
    return b"".join(line + b"\r\n" for line in lines)


LONG_LINE = b"x" * 1000
LONG_SUBJECT = b"A long subject " + b"that goes on and on " * 5 + b"and ends here"
RICH = [
    # (headers, body, expected: from, to, subject, body lines as exported, read, private)
    ([b"BBS: Harbour Lights BBS", b"Conference: 12,Offline Readers", b"Number: 100",
      b"From: Alice Example", b"To: All", b"Subject: Thread start", b"Date: 1994-09-14,13:45",
      b"Private: No", b"Flags: Read"],
     [b"From the sysop: the board moves on Friday.", b">From a quoted line",
      b">>From a twice-quoted line", b"From", b"Alice"],
     dict(frm="Alice Example", to="All", subject="Thread start", read=True, private=False,
          date=(1994, 9, 14, 13, 45),
          body=["From the sysop: the board moves on Friday.", ">From a quoted line",
                ">>From a twice-quoted line", "From", "Alice"])),
    ([b"BBS: Harbour Lights BBS", b"Conference: 12,Offline Readers", b"Number: 101",
      b"Reply-to: 100", b"From: Bob Sample", b"To: Alice Example", b"Subject: Re: Thread start",
      b"Date: 1994-09-15,09:07", b"Private: Yes", b"Flags: Read"],
     [b"Alice,", b"one line\nand its second half after a lone LF", b"Bob"],
     dict(frm="Bob Sample", to="Alice Example", subject="Re: Thread start", read=True,
          private=True, date=(1994, 9, 15, 9, 7),
          body=["Alice,", "one line", "and its second half after a lone LF", "Bob"])),
    ([b"BBS: Harbour Lights BBS", b"Conference: 12,Offline Readers", b"Number: 102",
      b"Reply-to: 101", b"From: J\x81rgen M\x81ller", b'To: Smith, "Bob"',
      b'Subject: Re: Gr\x81\xe1e, "quoted": yes', b"Date: 1994-09-16,23:59", b"Private: No",
      b"Receipt: Yes", b"Tagline: keep me"],
     [b"ANSI: \x1b[1;31mRed\x1b[0m and plain", b"K\x94ln and \x8eu"],
     dict(frm="Jürgen Müller", to='Smith, "Bob"', subject='Re: Grüße, "quoted": yes',
          read=False, private=False, date=(1994, 9, 16, 23, 59),
          body=["ANSI: Red and plain", "Köln and Äu"])),
    ([b"BBS: Harbour Lights BBS", b"Number: 103", b"From: Carol\nDavis", b"To: All",
      b"Subject: Bad date", b"Date: 1994-13-45,25:99"],
     [LONG_LINE, b"one more line"],
     dict(frm="Carol\u240aDavis", to="All", subject="Bad date", read=False, private=False,
          date=None, body=["x" * 1000, "one more line"])),
    ([], [b"Saved without header lines."],
     dict(frm="", to="", subject="", read=False, private=False, date=None,
          body=["Saved without header lines."])),
    ([b"BBS: Harbour Lights BBS", b"Number: 104", b"From: Erin", b"To: All",
      b"Subject: Empty body", b"Date: 1994-09-17,08:00"], None,
     dict(frm="Erin", to="All", subject="Empty body", read=False, private=False,
          date=(1994, 9, 17, 8, 0), body=[])),
    ([b"BBS: Harbour Lights BBS", b"Number: 105", b"From: Frank", b"To: All",
      b"Subject: " + LONG_SUBJECT, b"Date: 1994-09-18,12:00", b"Private: Yes"],
     [b"The subject is long."],
     dict(frm="Frank", to="All", subject=LONG_SUBJECT.decode(), read=False, private=True,
          date=(1994, 9, 18, 12, 0), body=["The subject is long."])),
]


def rich_sav():
    text = b"Saved by OLX\r\n"
    for headers, body, _ in RICH:
        if body is None:
            text += b"".join(line + b"\r\n" for line in [b"|OLX$SOM|"] + headers + [b""])
        else:
            text += message(headers, body)
    return text


def many_sav(count):
    text = b""
    for n in range(1, count + 1):
        headers = [b"BBS: Night Owl", b"Conference: 1,General", b"Number: %d" % n,
                   b"From: Caller %d" % (n % 37), b"To: All", b"Subject: Note %d" % n,
                   b"Date: 1995-%02d-%02d,%02d:%02d" % (n % 12 + 1, n % 28 + 1, n % 24, n % 60)]
        if n % 3 == 0:
            headers.append(b"Reply-to: %d" % (n - 1))
        text += message(headers, [b"Body of note %d" % n, b"From here on", b"end"])
    return text


# --- What every exported message must be -------------------------------------------------------

ENCODED_WORD = re.compile(rb"=\?[^?\s]*\?[qQbB]\?[^?\s]*\?=")
DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]


def header_and_body(raw):
    end = raw.index(b"\n\n") if b"\n\n" in raw else len(raw)
    return raw[:end], raw[end + 2:]


def check_raw(raw, where):
    head, _ = header_and_body(raw.replace(b"\r\n", b"\n"))
    check(b"\x00" not in raw, f"{where}: no NUL")
    for line in head.split(b"\n"):
        check(all(0x20 <= b <= 0x7E for b in line), f"{where}: header line {line!r} is printable ASCII")
        check(len(line) <= 998, f"{where}: header line under 998")
        for word in ENCODED_WORD.findall(line):
            check(len(word) <= 75, f"{where}: encoded word {word!r} at most 75")
        if ENCODED_WORD.search(line):
            check(len(line) <= 76, f"{where}: a line with encoded words at most 76: {line!r}")
    check(head.startswith(b"From: ") or b"\nFrom: " in head, f"{where}: From present")
    date = re.search(rb"\nDate: (\w{3}), (\d+) (\w{3}) (\d{4}) ", b"\n" + head)
    if date:
        day, month = date.group(1).decode(), date.group(3).decode()
        months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
        real = datetime.date(int(date.group(4)), months.index(month) + 1, int(date.group(2)))
        check(DAYS[real.weekday()] == day, f"{where}: weekday {day} fits {real}")


def parse(raw, where):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    check(not msg.defects, f"{where}: no defects: {msg.defects}")
    for name in msg.keys():
        check(not getattr(msg[name], "defects", ()), f"{where}: header {name}: {msg[name].defects}")
    return msg


def display_name(msg, field):
    addresses = msg[field].addresses
    check(len(addresses) == 1, f"{field}: one address, not {addresses}")
    return addresses[0].display_name if addresses else None


def check_message(msg, expected, where, body_lines):
    check(display_name(msg, "From") == expected["frm"], f"{where}: From {msg['From']!r}")
    check(display_name(msg, "To") == expected["to"], f"{where}: To {msg['To']!r}")
    check(str(msg["Subject"]) == expected["subject"], f"{where}: Subject {str(msg['Subject'])!r}")
    if expected["date"]:
        check(msg["Date"].datetime.timetuple()[:5] == expected["date"], f"{where}: Date")
    else:
        check(msg["Date"] is None, f"{where}: no Date")
    check((msg["Sensitivity"] == "Private") == expected["private"], f"{where}: Sensitivity")
    check(body_lines == expected["body"], f"{where}: body {body_lines!r}")


def body_lines_of(msg, unquote):
    text = msg.get_content()
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if unquote:  # mboxrd's added ">", which none of the readers takes off
        lines = [line[1:] if re.match(r">+From ", line) else line for line in lines]
    return lines


# --- The oracles ------------------------------------------------------------------------------

def python_mbox(path, expected):
    box = mailbox.mbox(path, create=False)
    keys = list(box.keys())
    check(len(keys) == len(expected), f"{path}: {len(keys)} messages, {len(expected)} expected")
    for key, want in zip(keys, expected):
        raw = box.get_bytes(key)
        where = f"{path} #{key}"
        check_raw(raw, where)
        msg = parse(raw, where)
        check_message(msg, want, where, body_lines_of(msg, True))
        check(("R" in box[key].get_flags()) == want["read"], f"{where}: read flag")


def python_maildir(path, expected):
    box = mailbox.Maildir(path, factory=None, create=False)
    items = sorted(box.items(), key=lambda item: item[0])
    check(len(items) == len(expected), f"{path}: {len(items)} messages")
    for (key, message_), want in zip(items, expected):
        raw = box.get_bytes(key)
        where = f"{path} {key}"
        check_raw(raw, where)
        msg = parse(raw, where)
        check_message(msg, want, where, body_lines_of(msg, False))
        check(("S" in message_.get_flags()) == want["read"], f"{where}: S flag")


def python_eml(directory, expected):
    names = sorted(os.listdir(directory))
    check(len(names) == len(expected), f"{directory}: {len(names)} files")
    for name, want in zip(names, expected):
        raw = open(os.path.join(directory, name), "rb").read()
        check(b"\n" not in raw.replace(b"\r\n", b""), f"{name}: CR LF line ends")
        check_raw(raw, name)
        msg = parse(raw.replace(b"\r\n", b"\n"), name)
        check_message(msg, want, name, body_lines_of(msg, False))


def notmuch(root, expected, threads):
    config = os.path.join(root, "..", "notmuch-config")
    with open(config, "w") as f:
        f.write(f"[database]\npath={root}\n[user]\nname=T\nprimary_email=t@t.invalid\n"
                "[new]\ntags=new\n[maildir]\nsynchronize_flags=true\n")
    env = dict(os.environ, NOTMUCH_CONFIG=config)
    run = lambda *words: subprocess.run(["notmuch", *words], env=env, check=True,
                                        capture_output=True).stdout
    run("new", "--quiet")
    total = sum(len(each) for each in expected.values())
    check(int(run("count", "*")) == total, "notmuch: count")
    shown = json.loads(run("show", "--format=json", "--entire-thread=false", "--body=false",
                           "--sort=oldest-first", "*"))
    found = []

    def walk(node):
        if isinstance(node, dict) and "headers" in node:
            found.append(node)
        elif isinstance(node, list):
            for each in node:
                walk(each)
    walk(shown)
    by_id = {m["id"]: m for m in found}
    for m in found:
        entry = int(m["id"].split(".")[0]) - 1
        want = expected[m["id"].split("@")[1].split(".")[0]][entry]
        check(want["subject"] == m["headers"].get("Subject", ""), f"notmuch {entry + 1}: subject")
        if want["frm"]:
            check(m["headers"]["From"].startswith(f'"{want["frm"]}"' if "," in want["frm"] else want["frm"]),
                  f"notmuch {entry + 1}: From {m['headers']['From']!r}")
        check(("unread" in m["tags"]) != want["read"], f"notmuch {entry + 1}: unread tag")
        if want["date"]:
            when = datetime.datetime.fromtimestamp(m["timestamp"], datetime.timezone.utc)
            check(when.timetuple()[:5] == want["date"], f"notmuch {entry + 1}: date {when}")
    check(len(by_id) == total, "notmuch: every message shown")
    for members in threads:
        ids = run("search", "--output=threads", f"id:{members[0]}").split()
        for member in members[1:]:
            check(run("search", "--output=threads", f"id:{member}").split() == ids,
                  f"notmuch: {member} in the thread of {members[0]}")


DOVECOT_USER = 65534


def doveadm(kind, path, expected, work):
    conf = os.path.join(work, f"dovecot-{kind}.conf")
    home = os.path.join(work, "dovecot-home")
    os.makedirs(home, exist_ok=True)
    location = f"mbox:{os.path.dirname(path)}:INBOX={path}" if kind == "mbox" else f"maildir:{path}"
    with open(conf, "w") as f:
        f.write(f"mail_location = {location}\nmail_uid = {DOVECOT_USER}\nmail_gid = {DOVECOT_USER}\n"
                f"first_valid_uid = 1\nfirst_valid_gid = 1\nssl = no\nbase_dir = {work}/dovecot-run\n"
                f"state_dir = {work}/dovecot-state\nlog_path = /dev/stderr\n"
                "passdb {\n  driver = static\n  args = password=x\n}\n"
                f"userdb {{\n  driver = static\n  args = uid={DOVECOT_USER} gid={DOVECOT_USER} home={home}\n}}\n")
    for top, dirs, files in os.walk(work):
        for name in dirs + files:
            os.lchown(os.path.join(top, name), DOVECOT_USER, DOVECOT_USER)
    os.chown(work, DOVECOT_USER, DOVECOT_USER)
    command = ["doveadm", "-c", conf, "-f", "json", "fetch",
               "uid flags date.sent text.utf8 body imap.envelope", "mailbox", "INBOX", "all"]
    if os.getuid() == 0:
        command = ["setpriv", f"--reuid={DOVECOT_USER}", f"--regid={DOVECOT_USER}",
                   "--clear-groups"] + command
    env = dict(os.environ, USER="nobody", HOME=home)
    out = subprocess.run(command, env=env, capture_output=True)
    check(out.returncode == 0, f"doveadm {kind}: {out.stderr.decode(errors='replace')}")
    fetched = json.loads(out.stdout)
    check(len(fetched) == len(expected), f"doveadm {kind}: {len(fetched)} messages")
    for got, want in zip(fetched, expected):
        where = f"doveadm {kind} uid {got['uid']}"
        check(("\\Seen" in got["flags"]) == want["read"], f"{where}: \\Seen")
        head, _ = got["text.utf8"].split("\n\n", 1) if "\n\n" in got["text.utf8"] else (got["text.utf8"], "")
        fields = dict(re.findall(r"^([\w-]+): (.*(?:\n[ \t].*)*)", head, re.M))
        subject = re.sub(r"\n[ \t]", " ", fields.get("Subject", "")).strip()
        check(subject == want["subject"], f"{where}: subject {subject!r}")
        # The envelope's address lists: one sender, one addressee, whatever the names hold.
        check(got["imap.envelope"].count("invalid") >= 2, f"{where}: envelope")
        if want["date"] is None:
            check(got["date.sent"].startswith("1970-01-01"), f"{where}: undated")
        body = got["body"]
        if "quoted-printable" not in got["text.utf8"].split("\n\n", 1)[0]:
            lines = body.split("\n")[:-1] if body else []
            if kind == "mbox":
                lines = [line[1:] if re.match(r">+From ", line) else line for line in lines]
            check(lines == want["body"], f"{where}: body {lines!r}")


def export(work, *words, expect=0):
    run = subprocess.run([MAIL, "export", *words], cwd=work, capture_output=True)
    check(run.returncode == expect, f"export {' '.join(words)}: exit {run.returncode}, "
                                    f"{run.stderr.decode(errors='replace')}")
    return run


def main():
    work = tempfile.mkdtemp(prefix="export-oracles.")
    os.chmod(work, 0o755)  # Dovecot reads mail as its own user
    try:
        folders = os.path.join(work, "folders")
        os.makedirs(folders)
        with open(os.path.join(folders, "rich.sav"), "wb") as f:
            f.write(rich_sav())
        many = [dict(frm=f"Caller {n % 37}", to="All", subject=f"Note {n}", read=False,
                     private=False, date=(1995, n % 12 + 1, n % 28 + 1, n % 24, n % 60),
                     body=[f"Body of note {n}", "From here on", "end"]) for n in range(1, 1001)]
        with open(os.path.join(folders, "many.sav"), "wb") as f:
            f.write(many_sav(1000))
        subprocess.run([REFOLDER, "*"], cwd=folders, check=True, capture_output=True)
        expected = [want for _, _, want in RICH]
        # SPEED keeps 25 characters of a name, 51 of a subject, and 255 of a line.
        speed = [dict(w) for w in expected]
        speed[3] = dict(speed[3], body=["x" * 255, "one more line"])
        speed[6] = dict(speed[6], subject=LONG_SUBJECT[:51].decode().rstrip())
        for name in ("mbox", "maildir"):
            os.makedirs(os.path.join(work, name))
        export(work, "--mbox", "mbox", "folders/rich.sav", "folders/many.sav")
        export(work, "--maildir", "maildir", "folders/rich.sav", "folders/many.sav")
        export(work, "--eml", "eml", "folders/rich.sav")
        export(work, "--mbox", "speed-mbox", "folders/rich.idx")
        python_mbox(os.path.join(work, "mbox/rich.mbox"), expected)
        python_mbox(os.path.join(work, "mbox/many.mbox"), many)
        python_mbox(os.path.join(work, "speed-mbox/rich.mbox"), speed)
        python_maildir(os.path.join(work, "maildir/rich"), expected)
        python_eml(os.path.join(work, "eml/rich"), expected)
        thread = [m for m in os.listdir(os.path.join(work, "maildir/rich/cur"))]
        ids = sorted(f"{name.split(':')[0]}@rich.refolder.invalid" for name in thread)
        notmuch(os.path.join(work, "maildir"), {"rich": expected, "many": many}, [ids[0:3]])
        # A damaged SPEED folder: one entry points nowhere, one block's count runs into the next.
        idx = open(os.path.join(folders, "rich.idx"), "rb").read().split(b"\r\n")
        idx[1 + 6 * 4] = b"999999"
        cnf = open(os.path.join(folders, "rich.cnf"), "rb").read()
        with open(os.path.join(folders, "damaged.idx"), "wb") as f:
            f.write(b"\r\n".join(idx))
        first = cnf.split(b"\r\n")
        first[7] = b"9"
        with open(os.path.join(folders, "damaged.cnf"), "wb") as f:
            f.write(b"\r\n".join(first))
        run = export(work, "--mbox", "damaged", "folders/damaged.idx", expect=1)
        check(b"entry 1: its 9 lines" in run.stderr and b"entry 5: the offset" in run.stderr,
              f"damaged: both problems named: {run.stderr!r}")
        python_mbox(os.path.join(work, "damaged/damaged.mbox"), speed[1:4] + speed[5:])
        dovecot = os.path.join(work, "dovecot")
        os.makedirs(dovecot)
        shutil.copy(os.path.join(work, "mbox/rich.mbox"), os.path.join(dovecot, "rich.mbox"))
        shutil.copytree(os.path.join(work, "maildir/rich"), os.path.join(dovecot, "rich"))
        doveadm("mbox", os.path.join(dovecot, "rich.mbox"), expected, dovecot)
        doveadm("maildir", os.path.join(dovecot, "rich"), expected, dovecot)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed")
        sys.exit(1)
    print("export read back by Python's mailbox and email, notmuch and doveadm: all checks hold")


main()
