#!/usr/bin/env python3
"""A terminal link of a set speed: runs a program on a pseudo-terminal of
80 x 25 and copies what it writes to standard output at most RATE bytes a
second, reading the pseudo-terminal no faster, so that the program finds
the link full as over a slow line. Keys on standard input go to the
program at once (standard input is put in raw mode if it is a terminal).
The number of bytes copied so far is kept in COUNT_FILE. A RATE of 0 is
a link as fast as the reader.

    slow_link.py RATE COUNT_FILE PROGRAM [ARG...]

Exits with the program's exit code."""

import fcntl
import os
import select
import struct
import sys
import termios
import time
import tty

TICK = 0.01


def main():
    rate, count_file, argv = float(sys.argv[1]), sys.argv[2], sys.argv[3:]
    pid, master = os.forkpty()
    if pid == 0:
        os.execvp(argv[0], argv)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    if os.isatty(0):
        tty.setraw(0)
    copied = 0
    allowance = 0.0
    last = time.monotonic()
    stdin_open = True
    while True:
        now = time.monotonic()
        # At most a tick's worth may be saved up, so no burst outruns the rate.
        allowance = (min(allowance + (now - last) * rate, max(rate * TICK, 1.0)) if rate > 0
                     else 65536.0)
        last = now
        watched = [0] if stdin_open else []
        if allowance >= 1:
            watched.append(master)
        ready, _, _ = select.select(watched, [], [], TICK)
        if 0 in ready:
            keys = os.read(0, 4096)
            if keys:
                os.write(master, keys)
            else:
                stdin_open = False
        if master in ready:
            try:
                data = os.read(master, int(allowance))
            except OSError:
                data = b""
            if not data:
                break
            allowance -= len(data)
            view = memoryview(data)
            while view:
                view = view[os.write(1, view):]
            copied += len(data)
            with open(count_file + ".tmp", "w") as f:
                f.write(str(copied))
            os.replace(count_file + ".tmp", count_file)
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
