"""A power loss at any moment of a save or a merge, simulated in the manner
of SQLite's simulated power failures and of the ALICE crash explorer: the
file calls of one real run are recorded with strace, and the directory is
rebuilt as a crash after each call could leave it, three ways:

- every call done: the state as the program saw it;
- only what fsync made durable: each file holds its data as of its last
  fsync, and the directory holds its names as of its last fsync;
- every name change but only fsync'd data: the directory's names as the
  calls left them, each file with its data as of its last fsync;
- one name change alone: the names as of the directory's last fsync but
  one name as the calls left it, with only fsync'd data, since the
  entries of a directory reach the disk in no promised order until it is
  synced.

In each, the dictionary, its backup and the merged file must be one of
their versions whole, and a file the transcript has called READY must be
its new version."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass, field

from harness import STRACE, WORDFIX, WORDJOIN, traced_env
from test_save_faults import EARLIER, KEYS, Trace, dictionary, words
from test_wordjoin import OLD, MergerRun, dos_name

# Every call that opens, writes, syncs, names or unnames a file, in the
# path forms and the forms relative to a held directory. "?" lets a name
# that this machine's system lacks (open, rename, ... on some) pass.
CALLS = ("open", "openat", "openat2", "creat", "read", "lseek", "write", "pwrite64",
         "writev", "ftruncate", "truncate", "fsync", "fdatasync", "sync", "syncfs",
         "close", "dup", "dup2", "dup3", "fcntl", "rename", "renameat", "renameat2",
         "link", "linkat", "unlink", "unlinkat", "mkdir", "mkdirat", "flock",
         "fchmod", "fchown", "utimensat")
# -y names the file behind each descriptor; -xx writes every byte of names
# and data as \xNN, so written data replays exactly and no byte of it can
# be taken for the syntax around it.
TRACING = ["-qq", "-y", "-xx", "-s", str(1 << 20),
           "-e", "trace=" + ",".join("?" + c for c in CALLS)]
TEMPORARY = re.compile(r"^\.wordkit-.*\.tmp$")

ALL_DONE = "every call done"
DURABLE = "only what fsync made durable"
NAMES_DONE = "every name change, only fsync'd data"
ONE_NAME = "one name change alone, only fsync'd data"

TORN = "neither version whole"
LOST = "not the new version after its READY"
UNBACKED = "not the old dictionary while the new one is in place"
STRAY = "a file no step makes"


@dataclass
class Op:
    """One change to the directory or its files (create, write, truncate,
    fsync, dirsync, sync, rename, exchange, link, unlink), or a write to
    standard output (report). `file` is the file object that a descriptor
    or a name led to; `offset` is also a truncate's size."""
    kind: str
    text: str
    name: str = None
    other: str = None
    file: object = None
    offset: int = 0
    data: bytes = b""


@dataclass
class Handle:
    file: object  # None for the directory itself
    name: str
    position: int = 0
    append: bool = False
    synchronous: bool = False


_ESCAPE = re.compile(rb"\\(x[0-9a-fA-F]{2}|[0-7]{1,3}|.)", re.S)
_SIMPLE = {b"n": b"\n", b"t": b"\t", b"r": b"\r", b"v": b"\v", b"f": b"\f",
           b"\\": b"\\", b'"': b'"'}


def unescape(text):
    """The bytes of a string as strace writes it."""
    def one(m):
        e = m.group(1)
        if e[:1] == b"x":
            return bytes([int(e[1:], 16)])
        if e[:1].isdigit():
            return bytes([int(e, 8)])
        return _SIMPLE.get(e, e)
    return _ESCAPE.sub(one, text.encode("ascii"))


def split_args(text):
    """The top-level arguments of a call, as written."""
    args, depth, start, quoted, i = [], 0, 0, False, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    args.append(text[start:].strip())
    return args


def string_arg(arg):
    m = re.fullmatch(r'"((?:[^"\\]|\\.)*)"(\.\.\.)?', arg, re.S)
    if not m:
        raise AssertionError(f"not a string in the trace: {arg[:80]}")
    if m.group(2):
        raise AssertionError("strace cut a string short: raise its -s")
    return unescape(m.group(1))


def fd_arg(arg):
    """The descriptor (AT_FDCWD as None) and the path -y gives for it."""
    # A file without a name shows as "<dir/#inode>(deleted)", and so does
    # a lock's file once a new version took its name.
    m = re.fullmatch(r"(-?\d+|AT_FDCWD)(?:<(.*)>(?:\(deleted\))?)?", arg, re.S)
    if not m:
        raise AssertionError(f"not a descriptor in the trace: {arg[:80]}")
    fd = None if m.group(1) == "AT_FDCWD" else int(m.group(1))
    path = os.fsdecode(unescape(m.group(2))) if m.group(2) is not None else None
    return fd, path


class TraceReader:
    """Reads the calls of a run into Ops on the files of one directory.

    Descriptors are followed to the file objects they were opened on, so a
    write lands in the file (at the descriptor's position) whatever names
    it has by then; a name is resolved against the directory that -y shows
    for the descriptor it is relative to, so the path forms and the forms
    relative to a held directory read the same."""

    def __init__(self, directory, initial):
        self.directory = directory
        # The files there before the run are known by their first names.
        self.names = {name: name for name in initial}
        self.sizes = {name: len(content) for name, content in initial.items()}
        self.fds = {}
        self.ops = []
        self.next_file = 0

    def read(self, log):
        with open(log, encoding="ascii", errors="replace") as f:
            if "resumed>" in f.read():
                raise AssertionError("calls of several threads interleave in the trace")
        for call, _, args, result in Trace(log).calls:
            if result >= 0:
                getattr(self, "on_" + call, self.on_other)(call, split_args(args), result)
        return self.ops

    # --- names ---

    def name_in(self, dir_arg, path_arg):
        """The name in the directory that a path relative to `dir_arg`
        leads to; "." for the directory itself, None outside it."""
        path = os.fsdecode(string_arg(path_arg))
        if not path.startswith("/"):
            _, base = fd_arg(dir_arg)
            if base is None:
                raise AssertionError(f"no path shown for {dir_arg}: trace with -y")
            path = os.path.join(base, path)
        path = os.path.normpath(path)
        if os.path.realpath(path) == self.directory:
            return "."
        if os.path.realpath(os.path.dirname(path)) == self.directory:
            return os.path.basename(path)
        return None

    def handle(self, fd_text, call):
        """The handle of a descriptor of the directory or its files; None
        for any other. A descriptor the trace never showed opened that -y
        places in the directory is a call this reader does not follow."""
        fd, path = fd_arg(fd_text)
        if fd in self.fds:
            return self.fds[fd]
        if path and (path == self.directory or os.path.dirname(path) == self.directory):
            raise AssertionError(f"{call} on {path} through a descriptor not seen opened")
        return None

    def emit(self, kind, text, **fields):
        self.ops.append(Op(kind, text, **fields))

    # --- opening and closing ---

    def open(self, call, name, flags, fd):
        if name is None:
            return
        if "O_TMPFILE" in flags:
            # A new file without a name in the directory `name` stands for.
            if name != ".":
                raise AssertionError(f"{call} made a file without a name in {name}")
            file = self.next_file
            self.next_file += 1
            self.sizes[file] = 0
            self.emit("create", f"{call} creates a file without a name", file=file)
            self.fds[fd] = Handle(file, f"#{file}")
            return
        if name == ".":
            self.fds[fd] = Handle(None, name)
            return
        if "O_DIRECTORY" in flags:
            return  # a directory in it, which holds nothing checked here
        file = self.names.get(name)
        if file is None:
            if "O_CREAT" not in flags:
                raise AssertionError(f"{call} opened {name}, which the trace never made")
            file = self.next_file
            self.next_file += 1
            self.names[name] = file
            self.sizes[file] = 0
            self.emit("create", f"{call} creates {name}", name=name, file=file)
        elif "O_EXCL" in flags:
            raise AssertionError(f"{call} made {name} exclusively, but it existed")
        elif "O_TRUNC" in flags and "O_RDONLY" not in flags:
            self.sizes[file] = 0
            self.emit("truncate", f"{call} truncates {name}", file=file)
        self.fds[fd] = Handle(file, name, append="O_APPEND" in flags,
                              synchronous="O_SYNC" in flags or "O_DSYNC" in flags)

    def on_open(self, call, args, result):
        self.open(call, self.name_in("AT_FDCWD", args[0]), args[1], result)

    def on_creat(self, call, args, result):
        self.open(call, self.name_in("AT_FDCWD", args[0]), "O_CREAT|O_WRONLY|O_TRUNC", result)

    def on_openat(self, call, args, result):
        self.open(call, self.name_in(args[0], args[1]), args[2], result)

    def on_openat2(self, call, args, result):
        m = re.search(r"flags=([\w|]+)", args[2])
        self.open(call, self.name_in(args[0], args[1]), m.group(1) if m else "", result)

    def on_close(self, call, args, result):
        self.handle(args[0], call)
        self.fds.pop(fd_arg(args[0])[0], None)

    def duplicate(self, call, old, new):
        h = self.handle(old, call)
        self.fds.pop(new, None)
        if h:
            self.fds[new] = h  # one open file: the position is shared

    def on_dup(self, call, args, result):
        self.duplicate(call, args[0], result)

    on_dup2 = on_dup3 = on_dup

    def on_fcntl(self, call, args, result):
        if args[1].startswith("F_DUPFD"):
            self.duplicate(call, args[0], result)
        else:
            self.handle(args[0], call)

    # --- data ---

    def write(self, call, h, data, offset=None):
        if h.file is None:
            raise AssertionError(f"{call} writes to the directory {h.name}")
        if offset is None:
            if h.append:
                h.position = self.sizes[h.file]
            offset = h.position
            h.position += len(data)
        self.sizes[h.file] = max(self.sizes[h.file], offset + len(data))
        self.emit("write", f"{call} {len(data)} bytes at {offset} of {h.name}",
                  file=h.file, offset=offset, data=data)
        if h.synchronous:
            self.emit("fsync", f"{call} to {h.name}, opened for synchronous writes",
                      file=h.file)

    def written(self, call, args, data, result, offset=None):
        if len(data) < result:
            raise AssertionError(f"{call} wrote {result} bytes, the trace shows {len(data)}")
        h = self.handle(args[0], call)
        if h:
            self.write(call, h, data[:result], offset)
        elif fd_arg(args[0])[0] == 1:
            self.emit("report", "standard output", data=data[:result])

    def on_write(self, call, args, result):
        self.written(call, args, string_arg(args[1]), result)

    def on_pwrite64(self, call, args, result):
        self.written(call, args, string_arg(args[1]), result, int(args[3]))

    def on_writev(self, call, args, result):
        parts = re.findall(r'iov_base=("(?:[^"\\]|\\.)*"(?:\.\.\.)?)', args[1])
        self.written(call, args, b"".join(string_arg(p) for p in parts), result)

    def on_read(self, call, args, result):
        h = self.handle(args[0], call)
        if h:
            h.position += result

    def on_lseek(self, call, args, result):
        h = self.handle(args[0], call)
        if h:
            h.position = result

    def truncate(self, call, file, name, size):
        self.sizes[file] = size
        self.emit("truncate", f"{call} {name} to {size}", file=file, offset=size)

    def on_ftruncate(self, call, args, result):
        h = self.handle(args[0], call)
        if h:
            self.truncate(call, h.file, h.name, int(args[1]))

    def on_truncate(self, call, args, result):
        name = self.name_in("AT_FDCWD", args[0])
        if name is not None:
            self.truncate(call, self.names[name], name, int(args[1]))

    # --- durability ---

    def on_fsync(self, call, args, result):
        h = self.handle(args[0], call)
        if h and h.file is None:
            self.emit("dirsync", f"{call} of the directory")
        elif h:
            self.emit("fsync", f"{call} {h.name}", file=h.file)

    on_fdatasync = on_fsync

    def on_sync(self, call, args, result):
        self.emit("sync", call)

    on_syncfs = on_sync

    # --- names ---

    def both(self, call, old, new):
        if (old is None) != (new is None):
            raise AssertionError(f"{call} moves a name into or out of the directory")
        return old is not None

    def rename(self, call, old, new, flags=""):
        if not self.both(call, old, new):
            return
        if "RENAME_EXCHANGE" in flags:
            self.names[old], self.names[new] = self.names[new], self.names[old]
            self.emit("exchange", f"{call} {old} <-> {new}", name=old, other=new)
            return
        file = self.names.pop(old)
        self.names[new] = file
        self.emit("rename", f"{call} {old} -> {new}", name=old, other=new, file=file)

    def on_rename(self, call, args, result):
        self.rename(call, self.name_in("AT_FDCWD", args[0]), self.name_in("AT_FDCWD", args[1]))

    def on_renameat(self, call, args, result):
        self.rename(call, self.name_in(args[0], args[1]), self.name_in(args[2], args[3]),
                    args[4] if len(args) > 4 else "")

    on_renameat2 = on_renameat

    def link(self, call, old, new):
        if self.both(call, old, new):
            self.link_file(call, self.names[old], old, new)

    def link_file(self, call, file, old, new):
        self.names[new] = file
        self.emit("link", f"{call} {old} -> {new}", name=old, other=new, file=file)

    def on_link(self, call, args, result):
        self.link(call, self.name_in("AT_FDCWD", args[0]), self.name_in("AT_FDCWD", args[1]))

    def on_linkat(self, call, args, result):
        new = self.name_in(args[2], args[3])
        old_path = os.fsdecode(string_arg(args[1]))
        proc = re.fullmatch(r"/proc/self/fd/(\d+)", old_path)
        if "AT_EMPTY_PATH" in args[4] and old_path == "":
            # The file that a descriptor is open on, named or not.
            h = self.handle(args[0], call)
            label = f"descriptor of {h.name}" if h else ""
        elif proc:
            # The same through /proc, which leads to the descriptor's file.
            h = self.fds.get(int(proc.group(1)))
            label = f"{old_path} ({h.name})" if h else ""
        else:
            self.link(call, self.name_in(args[0], args[1]), new)
            return
        if h is None or h.file is None:
            if new is not None:
                raise AssertionError(f"{call} links a file not followed here to {new}")
            return
        if new is None:
            raise AssertionError(f"{call} links {h.name} out of the directory")
        self.link_file(call, h.file, label, new)

    def unlink(self, call, name):
        if name is not None:
            del self.names[name]
            self.emit("unlink", f"{call} {name}", name=name)

    def on_unlink(self, call, args, result):
        self.unlink(call, self.name_in("AT_FDCWD", args[0]))

    def on_unlinkat(self, call, args, result):
        if "AT_REMOVEDIR" in args[2] and self.name_in(args[0], args[1]) is not None:
            raise AssertionError("a directory removed in the directory: not followed")
        self.unlink(call, self.name_in(args[0], args[1]))

    def made_directory(self, call, name):
        if name is not None:
            raise AssertionError(f"{call} {name}: directories in it are not followed")

    def on_mkdir(self, call, args, result):
        self.made_directory(call, self.name_in("AT_FDCWD", args[0]))

    def on_mkdirat(self, call, args, result):
        self.made_directory(call, self.name_in(args[0], args[1]))

    # flock, fchmod, fchown and utimensat change no name and no byte.
    def on_other(self, call, args, result):
        if args and re.match(r"\d+<", args[0]):
            self.handle(args[0], call)


def crash_states(initial, ops):
    """For a crash before the first op and after each: (number of ops
    done, what standard output got so far, {way: {name: bytes}})."""
    data = {name: bytearray(content) for name, content in initial.items()}
    synced = dict(initial)
    names = {name: name for name in initial}
    durable = dict(names)
    reported = b""

    def views():
        found = [(ALL_DONE, {n: bytes(data[f]) for n, f in names.items()}),
                 (DURABLE, {n: synced[f] for n, f in durable.items()}),
                 (NAMES_DONE, {n: synced[f] for n, f in names.items()})]
        for changed in sorted(set(names) | set(durable)):
            if names.get(changed) != durable.get(changed):
                alone = dict(durable)
                alone.pop(changed, None)
                if changed in names:
                    alone[changed] = names[changed]
                found.append((ONE_NAME, {n: synced[f] for n, f in alone.items()}))
        return found

    yield 0, reported, views()
    for k, op in enumerate(ops, 1):
        if op.kind == "create":
            if op.name is not None:
                names[op.name] = op.file
            data[op.file], synced[op.file] = bytearray(), b""
        elif op.kind == "write":
            buf = data[op.file]
            if op.offset > len(buf):
                buf.extend(bytes(op.offset - len(buf)))
            buf[op.offset:op.offset + len(op.data)] = op.data
        elif op.kind == "truncate":
            buf = data[op.file]
            del buf[op.offset:]
            buf.extend(bytes(op.offset - len(buf)))
        elif op.kind == "fsync":
            synced[op.file] = bytes(data[op.file])
        elif op.kind == "dirsync":
            durable = dict(names)
        elif op.kind == "sync":
            synced = {f: bytes(b) for f, b in data.items()}
            durable = dict(names)
        elif op.kind == "rename":
            names[op.other] = names.pop(op.name)
        elif op.kind == "exchange":
            names[op.name], names[op.other] = names[op.other], names[op.name]
        elif op.kind == "link":
            names[op.other] = op.file
        elif op.kind == "unlink":
            del names[op.name]
        elif op.kind == "report":
            reported += op.data
        yield k, reported, views()


@dataclass(frozen=True)
class Violation:
    after: int  # ops done
    op: str
    way: str
    name: str
    kind: str

    def __str__(self):
        return f"after op {self.after} ({self.op}), {self.way}: {self.name} {self.kind}"


@dataclass
class Run:
    """One recorded run and what every state of its directory must hold.
    `allowed` gives each file's versions (None: absent); `reports` the
    READY line of a file and the version it vouches for; `keeps` (new
    file, its new version, backup, old version) that the old words are
    kept while the new ones are in place."""
    title: str
    directory: str
    initial: dict
    allowed: dict
    reports: dict
    keeps: tuple = None
    ops: list = field(default_factory=list)
    final: dict = field(default_factory=dict)

    def faults(self, files, reported):
        for name, versions in self.allowed.items():
            if files.get(name) not in versions:
                yield name, TORN
        seen = reported.replace(b"\n", b"")  # a long line wraps at column 80
        for name, (report, version) in self.reports.items():
            if report.encode() in seen and files.get(name) != version:
                yield name, LOST
        if self.keeps:
            new_name, new, backup, old = self.keeps
            if files.get(new_name) == new and files.get(backup) != old:
                yield backup, UNBACKED
        for name in files:
            if name not in self.allowed and not TEMPORARY.match(name):
                yield name, STRAY

    def violations(self, ops=None):
        ops = self.ops if ops is None else ops
        found = []
        for k, reported, views in crash_states(self.initial, ops):
            for way, files in views:
                found += [Violation(k, ops[k - 1].text if k else "none", way, name, kind)
                          for name, kind in self.faults(files, reported)]
        return found


def installs(ops, name):
    """Where a temporary is renamed or linked onto `name`: the positions.
    None at all means the calls that replace a file have changed beyond
    what this test reads, and every check here would be empty."""
    found = [i for i, op in enumerate(ops) if op.kind in ("rename", "link")
             and op.other == name and TEMPORARY.match(op.name)]
    if not found:
        raise AssertionError(f"the trace shows no temporary renamed onto {name}: "
                             "the test must learn the new calls")
    return found


def without_directory_sync(ops, name):
    """The ops without the directory's fsync that follows the last
    replacement of `name`."""
    last = installs(ops, name)[-1]
    syncs = [i for i in range(last, len(ops)) if ops[i].kind == "dirsync"]
    if not syncs:
        raise AssertionError(f"no fsync of the directory after {ops[last].text}")
    return ops[:syncs[0]] + ops[syncs[0] + 1:]


def without_file_syncs(ops, name):
    """The ops without any fsync of the file that last replaces `name`
    before it is put in place."""
    last = installs(ops, name)[-1]
    file = ops[last].file
    dropped = {i for i in range(last) if ops[i].kind == "fsync" and ops[i].file == file}
    if not dropped:
        raise AssertionError(f"no fsync of the file before {ops[last].text}")
    return [op for i, op in enumerate(ops) if i not in dropped]


def listing(directory):
    files = {}
    for name in os.listdir(directory):
        with open(os.path.join(directory, name), "rb") as f:
            files[name] = f.read()
    return files


def record(run, command, log, keys=b"", injections=()):
    """Runs `command` in the run's directory under strace, with its
    `injections`, and reads the calls; the directory as the run left it is
    kept in `run.final`."""
    proc = subprocess.run([STRACE, "-f", "-o", log, *TRACING, *injections, *command], input=keys,
                          capture_output=True, cwd=run.directory, timeout=10,
                          env=traced_env())
    if proc.returncode != 0:
        raise AssertionError(f"{run.title}: exit code {proc.returncode}: {proc.stderr!r}")
    run.ops = TraceReader(run.directory, run.initial).read(log)
    run.final = listing(run.directory)


# How the temporaries of a run are made: without a name, linked through
# their descriptors; the same, linked through /proc where the descriptor
# may not be (before Linux 6.10, without privilege); and with a hidden
# name from the start where neither link is allowed.
BY_DESCRIPTOR = ""
THROUGH_PROC = ", linked through /proc"
NAMED = ", named temporaries"
WAYS = {BY_DESCRIPTOR: [], THROUGH_PROC: ["-e", "inject=linkat:error=ENOENT:when=1+3"],
        NAMED: ["-e", "inject=linkat:error=ENOENT:when=1+"]}


def save_run(base, way=BY_DESCRIPTOR):
    """The typical editing run: a dictionary with an earlier backup, one
    word typed, saved with a new backup."""
    directory = os.path.join(base, "save" + str(list(WAYS).index(way)))
    os.mkdir(directory)
    old, new = dictionary(words(1500)), dictionary(words(1500) + ["zzz"])
    initial = {"english.dny": old, "english.bck": EARLIER}
    for name, content in initial.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(content)
    dos = dos_name(directory)
    run = Run("save with backup" + way, directory, initial,
              allowed={"english.dny": (old, new), "english.bck": (EARLIER, old)},
              reports={"english.bck": (f"BACKUP {dos}\\english.bck READY", old),
                       "english.dny": (f"DICTIONARY {dos}\\english.dny READY", new)},
              keeps=("english.dny", new, "english.bck", old))
    record(run, [WORDFIX], directory + ".trace", KEYS, WAYS[way])
    return run


def merge_run(base, title, old):
    """A merge of two small dictionaries into out.dny: over `old`, or
    into a name that is free when `old` is None."""
    first, second = dictionary(words(40, "a")), dictionary(words(40, "b"))
    merged = first + second
    merge = MergerRun(first, second, old)
    try:
        run = Run(title, merge.dir, merge.contents(),
                  allowed={"first.dny": (first,), "second.dny": (second,),
                           "out.dny": (old, merged)},
                  reports={"out.dny": (f"FILE {merge.out_name} READY", merged)})
        record(run, [WORDJOIN], os.path.join(base, title.replace(" ", "-") + ".trace"),
               merge.keys)
    finally:
        merge.close()
    return run


@unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
class PowerLossTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        base = os.path.realpath(tempfile.mkdtemp(prefix="wk-", dir="/tmp"))
        cls.addClassCleanup(shutil.rmtree, base, True)
        cls.runs = {run.title: run for run in (
            save_run(base), save_run(base, THROUGH_PROC), save_run(base, NAMED),
            merge_run(base, "merge over an old file", OLD),
            merge_run(base, "merge into a new name", None))}

    def assertReplayed(self, run):
        """The replay of the whole trace is the directory the run left: no
        call that changed it went unread."""
        *_, (_, _, views) = crash_states(run.initial, run.ops)
        self.assertEqual(dict(views)[ALL_DONE], run.final,
                         "a call that changes the files is missing from the trace's reading")

    def assertNoViolation(self, run):
        found = run.violations()
        self.assertEqual(found, [], "\n".join(map(str, found[:12])))

    def test_a_power_loss_after_any_call_leaves_every_file_whole(self):
        for run in self.runs.values():
            with self.subTest(run.title):
                self.assertReplayed(run)
                # Without these the checks after each call would be empty.
                reported = b"".join(op.data for op in run.ops if op.kind == "report")
                for name, (report, _) in run.reports.items():
                    installs(run.ops, name)
                    self.assertIn(report.encode(), reported.replace(b"\n", b""),
                                  "the READY line is not in the traced transcript")
                self.assertNoViolation(run)

    def test_each_way_of_making_a_temporary_is_read(self):
        for way, made, linked in (
                (BY_DESCRIPTOR, "without a name", "descriptor of"),
                (THROUGH_PROC, "without a name", "/proc/self/fd/"),
                (NAMED, "creates .wordkit-", None)):
            with self.subTest(way or "by descriptor"):
                texts = [op.text for op in self.runs["save with backup" + way].ops]
                self.assertEqual(sum(made in text for text in texts), 2, texts)
                links = [text for text in texts if text.startswith("linkat")]
                if linked:
                    self.assertEqual(len(links), 2, texts)
                    self.assertTrue(all(linked in text for text in links), links)
                else:
                    self.assertEqual(links, [])

    def test_a_missing_fsync_is_found(self):
        for title, name, doctor, way, kind in (
                # The new name can be lost with the directory's cache
                # after the dictionary was reported READY.
                ("save with backup", "english.dny", without_directory_sync, DURABLE, LOST),
                ("merge over an old file", "out.dny", without_directory_sync, DURABLE, LOST),
                ("merge into a new name", "out.dny", without_directory_sync, DURABLE, LOST),
                # The new dictionary's name can reach the disk before the
                # backup's, which the directory's sync after the backup's
                # rename puts first.
                ("save with backup", "english.bck", without_directory_sync, ONE_NAME, UNBACKED),
                # The name reaches the disk before the data it names.
                ("save with backup", "english.dny", without_file_syncs, NAMES_DONE, TORN),
                ("save with backup", "english.bck", without_file_syncs, NAMES_DONE, TORN),
                # ... and the new version stands with no whole old one.
                ("save with backup", "english.bck", without_file_syncs, NAMES_DONE, UNBACKED),
                ("merge into a new name", "out.dny", without_file_syncs, NAMES_DONE, TORN)):
            with self.subTest(f"{title}, {doctor.__name__} of {name}"):
                run = self.runs[title]
                found = {(v.way, v.name, v.kind) for v in run.violations(doctor(run.ops, name))}
                self.assertIn((way, name, kind), found)

    def test_calls_relative_to_a_held_directory_are_read_alike(self):
        # The file layer is moving to openat, renameat2 and linkat on a
        # held directory. A small program makes a file in that manner,
        # each way a new name can be put in place, so the reader is shown
        # to follow those calls before the programs make them.
        for style in ("renameat", "renameat2", "linkat"):
            with self.subTest(style):
                run = self.relative_run(style)
                self.assertReplayed(run)
                self.assertNoViolation(run)
                found = {(v.way, v.name, v.kind)
                         for v in run.violations(without_directory_sync(run.ops, "out.dny"))}
                self.assertIn((DURABLE, "out.dny", LOST), found)

    def relative_run(self, style):
        directory = os.path.realpath(tempfile.mkdtemp(prefix="wk-", dir="/tmp"))
        self.addCleanup(shutil.rmtree, directory, True)
        data = dictionary(words(30))
        report = f"FILE {dos_name(os.path.join(directory, 'out.dny'))} READY"
        run = Run(style, directory, {}, allowed={"out.dny": (None, data)},
                  reports={"out.dny": (report, data)})
        log = directory + ".trace"
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        record(run, [sys.executable, "-I", "-c", RELATIVE_REPLACER, style, directory,
                     data.decode(), report], log)
        return run


# Makes out.dny as a lock-holding, directory-relative replacement does.
RELATIVE_REPLACER = r"""
import ctypes, fcntl, os, sys
style, directory, data, report = sys.argv[1:]
d = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
fcntl.flock(d, fcntl.LOCK_EX)
temporary = f".wordkit-{os.getpid()}-0.tmp"
fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=d)
os.write(fd, data.encode())
os.fsync(fd)
os.close(fd)
if style == "renameat":
    os.rename(temporary, "out.dny", src_dir_fd=d, dst_dir_fd=d)
elif style == "renameat2":
    renameat2 = ctypes.CDLL(None, use_errno=True).renameat2
    RENAME_NOREPLACE = 1
    if renameat2(d, temporary.encode(), d, b"out.dny", RENAME_NOREPLACE) != 0:
        sys.exit(ctypes.get_errno())
else:
    os.link(temporary, "out.dny", src_dir_fd=d, dst_dir_fd=d)
    os.unlink(temporary, dir_fd=d)
os.fsync(d)
os.close(d)
os.write(1, report.encode() + b"\n")
"""


if __name__ == "__main__":
    unittest.main()
