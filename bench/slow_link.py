#!/usr/bin/env python3
"""The echo of 30,000 new words by wordjoin, from the answer Y to the
READY line and the next question: the bytes of the transcript (standard output a pipe), of a
terminal at full speed and of one at the end of a 20 KB/s link (a
pseudo-terminal read no faster, TERM=xterm-256color, which erases in the
background colour), all in the same run. Goals: the fast terminal at most
1.06 x the transcript's bytes; the slow link at most 160 KB, READY within
8 s.

    bench/slow_link.py [BUILD_DIR]     (default: build)"""

import os
import select
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LINK = os.path.join(HERE, "..", "tests", "e2e", "slow_link.py")
ANSWERS = [(b"FIRST DICTIONARY ?", b"base.dny\r"), (b"SECOND DICTIONARY?", b"new.dny\r"),
           (b"NAME FOR MERGED DICTIONARY?", b"out.dny\r"), (b"ECHO NEW WORDS (n,Y)?", b"y\r")]
# Output silent this long: the program waits at its next question.
QUIET = 1.0


def words(count):
    out = []
    for n in range(count):
        w = ""
        for _ in range(4):
            w = chr(ord("a") + n % 26) + w
            n //= 26
        out.append("b" + w)
    return out


def run(command, cwd, env, line_end):
    """Answers the questions up to the echo's as they show (on a fresh
    screen, so as plain text); returns the bytes from the answer Y until
    the program waits at the next question (READY and that question
    included: a terminal gets only what changed, not the text), and the
    seconds until the last of them arrived."""
    merged = os.path.join(cwd, "out.dny")
    if os.path.exists(merged):
        os.remove(merged)
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE)
    out = proc.stdout.fileno()
    seen = b""
    for prompt, answer in ANSWERS:
        while prompt not in seen:
            data = os.read(out, 65536) if select.select([out], [], [], 10)[0] else b""
            if not data:
                proc.kill()
                raise SystemExit(f"no {prompt!r}: {seen[-200:]!r}")
            seen += data
        time.sleep(0.2)
        proc.stdin.write(answer.replace(b"\r", line_end))
        proc.stdin.flush()
    start = last = time.monotonic()
    size = 0
    while select.select([out], [], [], QUIET)[0]:
        data = os.read(out, 65536)
        if not data:
            break
        size += len(data)
        last = time.monotonic()
    proc.stdin.write(line_end)
    proc.stdin.flush()
    while os.read(out, 65536):
        pass
    proc.wait()
    return size, last - start


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.environ.get(
        "WORDKIT_BUILD", os.path.join(HERE, "..", "build"))
    wordjoin = os.path.abspath(os.path.join(build, "wordjoin"))
    with tempfile.TemporaryDirectory(prefix="wk-bench-") as work:
        with open(os.path.join(work, "base.dny"), "wb") as f:
            f.write(b"a\r\n")
        with open(os.path.join(work, "new.dny"), "wb") as f:
            f.write("".join(w + "\r\n" for w in words(30000)).encode())
        env = dict(os.environ, TERM="xterm-256color")
        count = os.path.join(work, "count")
        transcript, _ = run([wordjoin], work, env, b"\n")
        fast, _ = run([sys.executable, LINK, "0", count, wordjoin], work, env, b"\r")
        slow, seconds = run([sys.executable, LINK, "20000", count, wordjoin], work, env, b"\r")
    print(f"transcript      {transcript:9d} bytes")
    print(f"fast terminal   {fast:9d} bytes   {fast / transcript:.3f} x the transcript"
          " (goal: at most 1.06)")
    print(f"20 KB/s link    {slow:9d} bytes   {slow / transcript:.3f} x the transcript,"
          f" READY after {seconds:.2f} s (goals: at most 160,000 bytes, 8 s)")


if __name__ == "__main__":
    main()
