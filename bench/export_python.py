#!/usr/bin/python3
"""The user's alternative to refolder-mail export --mbox, for the benchmark: a short script that
reads a SPEED folder (the .idx entries, the .cnf blocks they point at) and writes its messages
with Python's email.message.EmailMessage and mailbox.mbox.

    export_python.py NAME.idx NAME.cnf OUT.mbox
"""
import email.message
import email.policy
import mailbox
import sys

index_path, text_path, out_path = sys.argv[1:4]
lines = open(index_path, "rb").read().split(b"\r\n")
count = int(lines[0])
text = open(text_path, "rb").read()
box = mailbox.mbox(out_path)
box.lock()
for n in range(count):
    offset, sender, to, number, subject = (lines[1 + 6 * n + i] for i in range(5))
    block = text[int(offset):]
    head = block.split(b"\r\n", 8)
    status, board, date, time, body_count = head[0], head[3][1:], head[4], head[5], int(head[7])
    body = head[8].split(b"\r\n", body_count)[:body_count]
    if body and body[0].startswith(b"\xff@SUBJECT:"):
        subject = body.pop(0)[10:70]
    message = email.message.EmailMessage(policy=email.policy.default)
    message["From"] = sender.decode("cp437").strip()
    message["To"] = to.decode("cp437").strip()
    message["Subject"] = subject.decode("cp437").strip()
    message["X-Board"] = board.decode("cp437")
    message.set_content(b"\n".join(body).decode("cp437") + "\n")
    box.add(mailbox.mboxMessage(message))
box.flush()
box.unlock()
box.close()
