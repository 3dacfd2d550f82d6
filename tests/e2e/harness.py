"""Helpers for the end-to-end tests: the built programs in a real terminal
emulator (tmux on its own socket) and through pipes."""

import functools
import grp
import itertools
import os
import pwd
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import time

BUILD = os.environ.get("WORDKIT_BUILD") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build")
WORDFIX = os.path.abspath(os.path.join(BUILD, "wordfix"))
WORDJOIN = os.path.abspath(os.path.join(BUILD, "wordjoin"))

_counter = itertools.count()


class TempDirTest(unittest.TestCase):
    """A directory of the test's own, removed afterwards."""

    PREFIX = "wk-"

    def setUp(self):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix=self.PREFIX))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()



def dos_name(path):
    """The name the programs show for a host path: drive C: is the root."""
    return "c:" + path.replace("/", "\\").lower()

def words(count, prefix="", letters=4):
    """`count` distinct words of `letters` letters after `prefix`, in
    order: the count written in base 26 with the letters a to z."""
    out = []
    for n in range(count):
        w = ""
        for _ in range(letters):
            w = chr(ord("a") + n % 26) + w
            n //= 26
        out.append(prefix + w)
    return out


def dictionary(ws):
    """The dictionary file of the words `ws`, CR LF after each."""
    return b"".join(w.encode() + b"\r\n" for w in ws)


def wait_until(condition, timeout, failure):
    """Asks `condition` every few hundredths of a second until it gives a
    true value, and gives that value. Past `timeout` seconds the test fails
    with `failure`: a text, or a function that makes it at that moment (to
    show the screen as it stands)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(failure() if callable(failure) else failure)
        time.sleep(0.03)


def read_until(pipe, data, timeout=10):
    """Reads a program's output from `pipe` until `data` has come, and gives
    all that was read. Each read waits for the output with poll, within the
    deadline, so a program that stops writing fails the test in time instead
    of blocking it."""
    fd = pipe.fileno()
    poller = select.poll()
    poller.register(fd, select.POLLIN)
    seen = b""

    def arrived():
        nonlocal seen
        if poller.poll(0):
            chunk = os.read(fd, 4096)
            if not chunk:
                raise AssertionError(f"the output ended before {data!r}: {seen!r}")
            seen += chunk
        return data in seen

    wait_until(arrived, timeout, lambda: f"{data!r} not read within {timeout} s: {seen!r}")
    return seen


def stop(proc):
    """Kills a program that a test started with Popen, if it still runs, and
    reaps it; for a test's clean-up, so that a failed test leaves no program
    waiting for input."""
    if proc.poll() is None:
        proc.kill()
    proc.wait(timeout=10)
    for pipe in (proc.stdin, proc.stdout, proc.stderr):
        if pipe:
            pipe.close()


def usable_strace():
    """strace, when it is installed and may trace here (ptrace can be
    forbidden in containers); None otherwise."""
    path = shutil.which("strace")
    if path and subprocess.run([path, "-o", os.devnull, "true"],
                               capture_output=True, timeout=10).returncode == 0:
        return path
    return None


STRACE = usable_strace()


_TRACE_LINE = re.compile(r"^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)")


class Trace:
    """The calls of one run, numbered per syscall as strace's when= counts
    them."""

    def __init__(self, log):
        self.calls = []  # (name, number, args, result)
        counts = {}
        with open(log, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for line in lines:
            m = _TRACE_LINE.match(line)
            if not m:
                continue
            name, args, result = m.group(1), m.group(2), int(m.group(3))
            counts[name] = counts.get(name, 0) + 1
            self.calls.append((name, counts[name], args, result))

    def opened(self, path_part, nth=1):
        """The fd of the nth successful openat of a path containing
        `path_part`, and the position of that call."""
        seen = 0
        for i, (name, _, args, result) in enumerate(self.calls):
            if name == "openat" and path_part in args and result >= 0:
                seen += 1
                if seen == nth:
                    return result, i
        raise AssertionError(f"no openat {nth} of {path_part}")

    def temporary(self, nth=1):
        """The fd of the nth temporary file made, one without a name
        (O_TMPFILE) or one under a hidden name, and the position of that
        call."""
        seen = 0
        for i, (name, _, args, result) in enumerate(self.calls):
            if name == "openat" and result >= 0 and (
                    "O_TMPFILE" in args or (".wordkit-" in args and "O_CREAT" in args)):
                seen += 1
                if seen == nth:
                    return result, i
        raise AssertionError(f"no temporary {nth} made")

    def numbers(self, syscall, fd, after):
        """when= numbers of the `syscall` calls on `fd` after position
        `after`, up to the fd's close."""
        out = []
        for name, number, args, _ in self.calls[after + 1:]:
            first = args.split(",")[0]
            if first != str(fd):
                continue
            if name == syscall:
                out.append(number)
            if name == "close":
                break
        return out

    def number_of(self, syscall, path_part, nth=1):
        """when= number of the nth `syscall` whose arguments name the path."""
        seen = 0
        for name, number, args, _ in self.calls:
            if name == syscall and path_part in args:
                seen += 1
                if seen == nth:
                    return number
        raise AssertionError(f"no {syscall} {nth} of {path_part}")


def sanitizer_build(program):
    """True when the program is built with AddressSanitizer, whose shadow
    memory takes far more address space than the program itself. The
    runtime's entry point is named in the file whether it is linked in or
    loaded as a shared library."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


PT_LOAD, PT_NOTE, PF_W = 1, 4, 2


def elf_segments(data):
    """The program headers of an ELF64 little-endian file: (type, flags,
    offset in the file, address, size in the file) each."""
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    segments = []
    for i in range(phnum):
        kind, flags, offset, address, _, size, _, _ = struct.unpack_from(
            "<IIQQQQQQ", data, phoff + i * phentsize)
        segments.append((kind, flags, offset, address, size))
    return segments


def elf_section_names(data):
    """The names of the sections of an ELF64 little-endian file; none when
    it has no section headers."""
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    if shoff == 0 or shnum == 0:
        return []
    headers = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize)
               for i in range(shnum)]
    names_at = headers[shstrndx][4]
    return [data[names_at + h[0]:data.index(b"\0", names_at + h[0])].decode()
            for h in headers]


def read_only_loaded(data, at):
    """True when byte `at` of a program file lies in a loadable segment that
    is not writable: in what the program runs, which its stamp covers."""
    return any(kind == PT_LOAD and not flags & PF_W and offset <= at < offset + size
               for kind, flags, offset, _, size in elf_segments(data))


def file_offset(data, address):
    """Where the byte loaded at `address` lies in a program file."""
    for kind, _, offset, start, size in elf_segments(data):
        if kind == PT_LOAD and start <= address < start + size:
            return offset + address - start
    raise AssertionError(f"no segment loads the address {address:#x}")


def other_user_command():
    """The command prefix that runs a program as the user nobody, with no
    groups of ours; None when we are not root or no tool for it is here."""
    if os.geteuid() != 0:
        return None
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        return None
    if shutil.which("setpriv"):
        return ["setpriv", "--reuid=nobody", "--regid=" + _group_of("nobody"),
                "--clear-groups"]
    if shutil.which("runuser"):
        return ["runuser", "-u", "nobody", "--"]
    return None


def _group_of(user):
    return grp.getgrgid(pwd.getpwnam(user).pw_gid).gr_name


def traced_env():
    """The environment for a program run under strace. LeakSanitizer cannot
    work under ptrace, so a sanitizer build is told not to try."""
    options = os.environ.get("ASAN_OPTIONS", "")
    return dict(os.environ, TERM="xterm",
                ASAN_OPTIONS=(options + ":" if options else "") + "detect_leaks=0")


def run_piped(program, keys=b"", args=(), cwd=None, timeout=10, env=None):
    """Runs a program with `keys` on standard input and its transcript on
    standard output; gives (exit code, stdout bytes, stderr bytes)."""
    full_env = dict(os.environ, TERM="xterm")
    if env:
        full_env.update(env)
    proc = subprocess.run([program, *args], input=keys, capture_output=True,
                          cwd=cwd, timeout=timeout, env=full_env)
    return proc.returncode, proc.stdout, proc.stderr


@functools.cache
def _ulimit_block():
    """The bytes in one block of sh's `ulimit -f`: 512 in a POSIX shell,
    1024 in bash. Asked of the shell itself, by a child that reads the
    limit that one block set."""
    probe = "import resource; print(resource.getrlimit(resource.RLIMIT_FSIZE)[0])"
    out = subprocess.run(["sh", "-c", 'ulimit -f 1 && exec "$0" -c "$1"', sys.executable,
                          probe], capture_output=True, check=True, timeout=10).stdout
    return int(out)


def run_with_file_size_limit(program, keys, limit, cwd, timeout=10):
    """Runs a program as run_piped does, from a shell that set `ulimit -f`
    to `limit` bytes (a multiple of 1024): no file it writes can grow past
    that."""
    block = _ulimit_block()
    assert limit % block == 0, (limit, block)
    return run_piped("sh", keys, args=("-c", f'ulimit -f {limit // block} && exec "$0"',
                                       program), cwd=cwd, timeout=timeout)


def transcript_lines(out):
    """The transcript as text lines, bells removed."""
    return out.decode("utf-8").replace("\a", "").split("\n")


def plain_lines(out):
    """The transcript as lines without bells, a row that filled all 80
    columns joined with the one it wrapped into."""
    lines = []
    wrapped = False
    for line in transcript_lines(out):
        if wrapped:
            lines[-1] += line
        else:
            lines.append(line)
        wrapped = len(line) == 80
    return lines


class Cell:
    __slots__ = ("ch", "fg", "bg", "blink", "bold")

    def __init__(self, ch, fg, bg, blink, bold):
        self.ch, self.fg, self.bg, self.blink, self.bold = ch, fg, bg, blink, bold


def parse_attributed(lines):
    """Parses `capture-pane -e` output into rows of Cells. Colours are kept as
    tmux reports them: SGR numbers 30-37/90-97 for foreground, 40-47 for
    background, None for the default."""
    rows = []
    sgr = re.compile(r"\x1b\[([0-9;]*)m")
    # tmux sends only the changes, so attributes carry over from line to line.
    fg = bg = None
    blink = bold = False
    for line in lines:
        row = []
        pos = 0
        while pos < len(line):
            m = sgr.match(line, pos)
            if m:
                params = [int(p) if p else 0 for p in m.group(1).split(";")]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg = bg = None
                        blink = bold = False
                    elif p == 1:
                        bold = True
                    elif p == 5:
                        blink = True
                    elif p == 22:
                        bold = False
                    elif p == 25:
                        blink = False
                    elif 30 <= p <= 37 or 90 <= p <= 97:
                        fg = p
                    elif p == 39:
                        fg = None
                    elif 40 <= p <= 47 or 100 <= p <= 107:
                        bg = p
                    elif p == 49:
                        bg = None
                    elif p in (38, 48):
                        # Extended colours: 38;5;n or 38;2;r;g;b.
                        if i + 1 < len(params) and params[i + 1] == 5:
                            value = params[i + 2]
                            if p == 38:
                                fg = 30 + value if value < 8 else 90 + value - 8
                            else:
                                bg = 40 + value if value < 8 else 100 + value - 8
                            i += 2
                    i += 1
                pos = m.end()
                continue
            row.append(Cell(line[pos], fg, bg, blink, bold))
            pos += 1
        rows.append(row)
    return rows


class Terminal:
    """A program running in a tmux pane of 80 x 25 (or the size given)."""

    def __init__(self, program, args=(), width=80, height=25, cwd=None, env=None):
        self.dir = tempfile.mkdtemp(prefix="wk-e2e-")
        self.socket = f"wk{os.getpid()}x{next(_counter)}"
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -s escape-time 0\nset -g status off\n"
                    "set -g history-limit 0\n")
        self.log = os.path.join(self.dir, "output.log")
        wrapper = os.path.join(self.dir, "run.sh")
        with open(wrapper, "w") as f:
            # The program starts once the harness records the pane's output.
            f.write('#!/bin/sh\nd="$1"; shift\n'
                    'while [ ! -e "$d/go" ]; do sleep 0.01; done\n'
                    'stty -g > "$d/stty.before"\n'
                    '"$@"\necho $? > "$d/rc.tmp"; mv "$d/rc.tmp" "$d/rc"\n'
                    'stty -g > "$d/stty.after"\nexec sleep 600\n')
        os.chmod(wrapper, 0o755)
        cmd = [wrapper, self.dir, program, *args]
        full_env = dict(os.environ)
        if env:
            full_env.update(env)
        self._tmux("-f", conf, "new-session", "-d", "-x", str(width), "-y",
                   str(height), "-s", "main", "-c", cwd or self.dir,
                   " ".join(_quote(c) for c in cmd), env=full_env)
        self._tmux("pipe-pane", "-t", "main", "-o", f"cat >> {_quote(self.log)}")
        open(os.path.join(self.dir, "go"), "w").close()

    def _tmux(self, *args, env=None, check=True):
        return subprocess.run(["tmux", "-L", self.socket, *args], check=check,
                              capture_output=True, env=env, timeout=10)

    def close(self):
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Keys.
    def send(self, text):
        """Sends text as typed, byte for byte."""
        data = text.encode("utf-8") if isinstance(text, str) else text
        self.send_bytes(data)

    def send_bytes(self, data):
        if data:
            self._tmux("send-keys", "-t", "main", "-H", *("%02x" % b for b in data))

    def resize(self, width, height):
        """Gives the window a new size, as a user dragging its corner does."""
        self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))

    # Screen.
    def rows(self):
        out = self._tmux("capture-pane", "-p", "-t", "main").stdout.decode("utf-8")
        rows = out.split("\n")
        if rows and rows[-1] == "":
            rows.pop()
        return rows

    def cells(self):
        out = self._tmux("capture-pane", "-p", "-e", "-t", "main").stdout.decode("utf-8")
        lines = out.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        return parse_attributed(lines)

    def look(self):
        """What every cell looks like, and the cursor. A blank shows only
        its background."""
        return ([[(" ", None, c.bg, False, False) if c.ch == " " else
                  (c.ch, c.fg, c.bg, c.blink, c.bold) for c in row] for row in self.cells()],
                self.cursor())

    def cursor(self):
        out = self._tmux("display", "-p", "-t", "main", "#{cursor_x} #{cursor_y}")
        x, y = out.stdout.decode().split()
        return int(x) + 1, int(y) + 1

    def cursor_visible(self):
        out = self._tmux("display", "-p", "-t", "main", "#{cursor_flag}")
        return out.stdout.decode().strip() == "1"

    def wait_for(self, predicate, timeout=10, what="the expected screen"):
        rows = []

        def shown():
            nonlocal rows
            rows = self.rows()
            return predicate(rows)

        wait_until(shown, timeout,
                   lambda: f"timed out waiting for {what}; screen:\n" + "\n".join(rows))
        return rows

    def wait_for_text(self, text, timeout=10):
        return self.wait_for(lambda rows: any(text in r for r in rows), timeout,
                             repr(text))

    def wait_for_row(self, row, text, timeout=10):
        """Waits until row `row` (1-based) reads `text` (trailing blanks ignored)."""
        return self.wait_for(
            lambda rows: len(rows) >= row and rows[row - 1].rstrip() == text,
            timeout, f"row {row} = {text!r}")

    def exit_code(self, timeout=10):
        path = os.path.join(self.dir, "rc")
        wait_until(lambda: os.path.exists(path), timeout,
                   lambda: "the program did not end; screen:\n" + "\n".join(self.rows()))
        with open(path) as f:
            return int(f.read())

    def stty(self):
        """The terminal settings before the program started and after it ended."""
        self.exit_code()
        with open(os.path.join(self.dir, "stty.before")) as f:
            before = f.read()
        after_path = os.path.join(self.dir, "stty.after")
        wait_until(lambda: os.path.exists(after_path) and os.path.getsize(after_path) > 0, 10,
                   "no terminal settings after the end")
        with open(after_path) as f:
            return before, f.read()

    def output(self):
        """Every byte the program sent to the terminal so far."""
        with open(self.log, "rb") as f:
            return f.read()

    def tty_settings(self):
        """The terminal settings of the pane as they stand (`stty -g`), read
        from outside whatever runs in it."""
        tty = self._tmux("display", "-p", "-t", "main", "#{pane_tty}").stdout.decode().strip()
        return subprocess.run(["stty", "-F", tty, "-g"], capture_output=True, check=True,
                              timeout=10).stdout.decode()

    def settings_before(self):
        """The terminal settings before the wrapper started the command."""
        path = os.path.join(self.dir, "stty.before")
        wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 10,
                   "no terminal settings at the start")
        with open(path) as f:
            return f.read()

    def pid_of(self, program):
        """The process id of `program` running anywhere below the pane's
        command (started from a shell in the pane, say)."""
        def find():
            out = self._tmux("display", "-p", "-t", "main", "#{pane_pid}")
            queue = [out.stdout.decode().strip()]
            while queue:
                pid = queue.pop()
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        if f.read().split(b"\0")[0] == program.encode():
                            return int(pid)
                    with open(f"/proc/{pid}/task/{pid}/children") as f:
                        queue.extend(f.read().split())
                except FileNotFoundError:
                    pass
            return None
        return wait_until(find, 5, f"no process of {program}")

    def pid(self):
        """The process id of the program (the child of the wrapper)."""
        out = self._tmux("display", "-p", "-t", "main", "#{pane_pid}")
        wrapper = int(out.stdout.decode().strip())
        children = wait_until(
            lambda: subprocess.run(["pgrep", "-P", str(wrapper)], capture_output=True,
                                   timeout=10).stdout.split(),
            5, "no program process")
        return int(children[0])


def _quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


def under_gnu_screen(test, command, settings=""):
    """A Terminal running `command` under GNU screen inside tmux, removed
    with the test: no start-up message to dismiss, an escape key that no
    test types, and the session gone with its terminal, never left
    detached. `settings` are further lines of its configuration."""
    work = tempfile.mkdtemp(prefix="wk-screen-")
    test.addCleanup(shutil.rmtree, work, ignore_errors=True)
    os.chmod(work, 0o700)
    conf = os.path.join(work, "screenrc")
    with open(conf, "w") as f:
        f.write(settings + "startup_message off\nescape ^^^^\nautodetach off\n")
    term = Terminal("screen", args=["-c", conf, *command], env={"SCREENDIR": work})
    test.addCleanup(term.close)
    return term


def mount_tmpfs(test, directory, size):
    """A fresh tmpfs of `size` ("16k") mounted on `directory` for the test,
    unmounted after it; the test is skipped, saying why, where mounting is
    not allowed (it needs root)."""
    proc = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", directory],
                          capture_output=True, timeout=10)
    if proc.returncode != 0:
        test.skipTest("cannot mount a tmpfs here (needs root): "
                      + proc.stderr.decode(errors="replace").strip())
    test.addCleanup(subprocess.run, ["umount", directory], timeout=10)
