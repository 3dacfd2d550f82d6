"""The working directory wherever it is: deeper than PATH_MAX, in a mount
namespace without /proc; and a start-up that reads no directory."""

import os
import re
import shutil
import subprocess
import sys
import unittest

import harness
from harness import (STRACE, WORDFIX, WORDJOIN, dos_name, other_user_command, plain_lines,
                     sanitizer_build, traced_env)

# Twenty directories of 250-byte names: a path of over 5000 bytes, more
# than the kernel's getcwd gives.
LONG = "d" * 250
DEPTH = 20

MERGE_KEYS = b"in1.dny\nin2.dny\nout.dny\nn\n"
# The dictionary, no check, the word dog from the keyboard, no deletions,
# saved, no second cycle.
SAVE_KEYS = b"words.dny\n\n\n\ndog\n/end\n\n\n\n"


class TempDirTest(harness.TempDirTest):
    PREFIX = "wk-cwd-"


class PastPathMaxTest(TempDirTest):
    def setUp(self):
        super().setUp()
        # Made one step at a time, since no path to it can be opened.
        fd = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
        for _ in range(DEPTH):
            os.mkdir(LONG, dir_fd=fd)
            deeper = os.open(LONG, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = deeper
        self.deep = fd
        self.addCleanup(os.close, fd)

    def write_deep(self, name, data):
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=self.deep)
        with os.fdopen(fd, "wb") as f:
            f.write(data)

    def read_deep(self, name):
        with os.fdopen(os.open(name, os.O_RDONLY, dir_fd=self.deep), "rb") as f:
            return f.read()

    def run_deep(self, program, keys, prefix=(), args=()):
        # Entered one relative step at a time (a shell's cd would build
        # the whole path), then the program started there.
        enter = ("import os, sys\n"
                 "for _ in range(int(sys.argv[1])): os.chdir(sys.argv[2])\n"
                 "os.execv(sys.argv[3], sys.argv[3:])\n")
        proc = subprocess.run(
            [*prefix, sys.executable, "-c", enter, str(DEPTH), LONG, program, *args],
            input=keys, capture_output=True, cwd=self.dir, timeout=10,
            env=dict(os.environ, TERM="xterm"))
        return proc.returncode, plain_lines(proc.stdout), proc.stderr.decode()

    def test_the_merger_reads_and_writes_there(self):
        self.write_deep("in1.dny", b"ant\r\ncat\r\n")
        self.write_deep("in2.dny", b"bee\r\n")
        code, lines, err = self.run_deep(WORDJOIN, MERGE_KEYS)
        self.assertEqual(err, "")
        self.assertIn("FILE c:\\...\\out.dny READY", lines)
        self.assertIn("CONTAINS 3 WORDS", lines)
        self.assertEqual(self.read_deep("out.dny"), b"ant\r\nbee\r\ncat\r\n")
        self.assertFalse(os.path.exists("/out.dny"))

    @unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
    def test_each_directory_above_is_read_once(self):
        self.write_deep("in1.dny", b"ant\r\ncat\r\n")
        self.write_deep("in2.dny", b"bee\r\n")
        log = self.path("trace")
        self.run_deep(STRACE, MERGE_KEYS, args=("-f", "-qq", "-o", log, "-e",
                                                "trace=getdents64,getdents", WORDJOIN))
        with open(log) as f:
            passes = sum(1 for line in f if re.search(r"getdents(64)?\(.*\)\s+=\s+0$", line))
        # Every directory from the root down to the parent of the working
        # directory once, and the working directory once, for the merged
        # file's name that is not there yet.
        above = self.dir.count("/") + DEPTH
        self.assertEqual(passes, above + 1)
        self.assertEqual(self.read_deep("out.dny"), b"ant\r\nbee\r\ncat\r\n")

    def test_the_editor_saves_with_a_backup_there(self):
        self.write_deep("words.dny", b"cat\r\n")
        code, lines, err = self.run_deep(WORDFIX, SAVE_KEYS)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("CONTAINS 2 WORDS", lines)
        self.assertEqual(self.read_deep("words.dny"), b"cat\r\ndog\r\n")
        self.assertEqual(self.read_deep("words.bck"), b"cat\r\n")

    def test_a_directory_above_that_cannot_be_read_is_named_as_the_cause(self):
        prefix = other_user_command()
        if prefix is None:
            self.skipTest("needs root and a way to run as nobody (root reads every directory)")
        os.chmod(self.dir, 0o755)
        # Halfway down, a directory that others may pass but not read.
        middle = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
        for _ in range(DEPTH // 2):
            deeper = os.open(LONG, os.O_RDONLY | os.O_DIRECTORY, dir_fd=middle)
            os.close(middle)
            middle = deeper
        os.chmod(middle, 0o711)
        os.close(middle)
        for program in (WORDFIX, WORDJOIN):
            with self.subTest(program=os.path.basename(program)):
                code, lines, err = self.run_deep(program, MERGE_KEYS, prefix)
                self.assertEqual(code, 1)
                self.assertEqual(err, os.path.basename(program).upper() +
                                 ": a directory above the working directory cannot be read"
                                 " (Permission denied)\n")
                self.assertEqual(lines, [""])


def without_proc():
    """The command prefix that runs a program in a mount namespace of its
    own with an empty file system over /proc; None where that is not
    allowed (it takes root, and a kernel and container that permit it)."""
    unshare = shutil.which("unshare")
    if os.geteuid() != 0 or unshare is None:
        return None
    prefix = [unshare, "-m", "sh", "-c",
              'mount -t tmpfs wk-noproc /proc && [ ! -e /proc/self ] && exec "$0" "$@"']
    probe = subprocess.run([*prefix, "true"], capture_output=True, timeout=10)
    return prefix if probe.returncode == 0 else None


WITHOUT_PROC = without_proc()


@unittest.skipUnless(WITHOUT_PROC, "needs root and a mount namespace of its own "
                     "(unshare -m and a mount over /proc)")
@unittest.skipIf(sanitizer_build(WORDFIX), "the sanitizers' runtime itself needs /proc")
class WithoutProcTest(TempDirTest):
    def run_here(self, program, keys=b"", args=()):
        proc = subprocess.run([*WITHOUT_PROC, program, *args], input=keys, capture_output=True,
                              cwd=self.dir, timeout=10, env=dict(os.environ, TERM="xterm"))
        return proc.returncode, proc.stdout, proc.stderr.decode()

    def test_the_merger_works_in_the_working_directory(self):
        self.write("in1.dny", b"ant\r\ncat\r\n")
        self.write("in2.dny", b"bee\r\n")
        code, out, err = self.run_here(WORDJOIN, MERGE_KEYS)
        self.assertEqual(err, "")
        self.assertIn("FILE " + dos_name(self.path("out.dny")) + " READY", plain_lines(out))
        self.assertEqual(self.read("out.dny"), b"ant\r\nbee\r\ncat\r\n")
        self.assertFalse(os.path.exists("/out.dny"))

    def test_a_backup_beside_the_target_of_a_link_is_named_by_its_directory(self):
        os.mkdir(self.path("sub"))
        self.write("sub/words.dny", b"cat\r\n")
        os.symlink("sub/words.dny", self.path("words.dny"))
        code, out, err = self.run_here(WORDFIX, SAVE_KEYS)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("BACKUP " + dos_name(self.path("sub", "words.bck")) + " READY",
                      plain_lines(out))
        self.assertEqual(self.read("sub/words.dny"), b"cat\r\ndog\r\n")
        self.assertEqual(self.read("sub/words.bck"), b"cat\r\n")

    def test_the_self_check_needs_no_proc(self):
        for program in (WORDFIX, WORDJOIN):
            with self.subTest(program=os.path.basename(program)):
                copy = self.path(os.path.basename(program))
                shutil.copy2(program, copy)
                code, out, _ = self.run_here(copy, args=["x"])
                self.assertEqual(code, 0)
                self.assertIn(b"Usage: ", out)
                # One letter of the usage text changed, in the read-only
                # data that the stamp covers.
                with open(copy, "r+b") as f:
                    at = f.read().index(b"Usage: ")
                    f.seek(at)
                    f.write(b"u")
                code, out, _ = self.run_here(copy, args=["x"])
                self.assertEqual(code, 0)
                self.assertEqual(out, b"WARNING: THE PROGRAM FILE OF " +
                                 os.path.basename(program).upper().encode() +
                                 b" HAS BEEN ALTERED OR DAMAGED; IT IS NOT STARTED\n")


def libraries(program):
    """The shared libraries and the loader that `program` needs, by path."""
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True,
                         timeout=10).stdout
    return [word for line in out.splitlines() for word in line.split() if word.startswith("/")]


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("ldd"), "needs root (chroot) and ldd")
@unittest.skipIf(sanitizer_build(WORDJOIN), "the sanitizers' runtime needs /proc")
class OutsideTheRootTest(TempDirTest):
    def test_a_working_directory_outside_the_processs_root_is_not_found(self):
        # A root with the merger and what it loads, and a working directory
        # beside it, which the program cannot reach from its root.
        jail = self.path("jail")
        for path in [WORDJOIN, *libraries(WORDJOIN)]:
            target = jail + (path if path != WORDJOIN else "/wordjoin")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(path, target)
        os.mkdir(self.path("outside"))
        with open(self.path("outside", "in1.dny"), "wb") as f:
            f.write(b"ant\r\n")
        enter = ("import os, sys\n"
                 "os.chdir(sys.argv[1]); os.chroot(sys.argv[2])\n"
                 "os.execv('/wordjoin', ['/wordjoin'])\n")
        proc = subprocess.run([sys.executable, "-c", enter, self.path("outside"), jail],
                              input=b"in1.dny\nin1.dny\nout.dny\nn\n", capture_output=True,
                              timeout=10, env=dict(os.environ, TERM="xterm"))
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(proc.stderr.decode(), "WORDJOIN: the working directory cannot be found"
                                               " (No such file or directory)\n")
        self.assertEqual(proc.stdout, b"")
        self.assertFalse(os.path.exists(os.path.join(jail, "out.dny")))


_READ = re.compile(r"^\d+\s+getdents(?:64)?\((\d+)<([^>]*)>.*\)\s+=\s+(-?\d+)")


@unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
class NoDirectoryReadTest(TempDirTest):
    def reads(self, program, keys=b"", args=(), cwd=None):
        """The directories a run read, one host path per pass over one."""
        log = self.path("trace")
        subprocess.run([STRACE, "-f", "-qq", "-y", "-o", log, "-e", "trace=getdents64,getdents",
                        program, *args], input=keys, capture_output=True, cwd=cwd or self.dir,
                       timeout=10, env=traced_env())
        with open(log, encoding="utf-8", errors="replace") as f:
            passes = [m.group(2) for m in map(_READ.match, f) if m and m.group(3) == "0"]
        os.remove(log)
        return passes

    def test_the_command_line_and_the_first_prompt_read_none(self):
        # Names that only a listing could show: still nothing is read
        # before a name is typed.
        here = self.path("Mixed", "Long-Named.Directory")
        os.makedirs(here)
        for program in (WORDFIX, WORDJOIN):
            for args in (["--version"], ["?"], []):
                with self.subTest(program=os.path.basename(program), args=args):
                    self.assertEqual(self.reads(program, args=args, cwd=here), [])

    def test_a_name_there_as_typed_takes_no_listing_and_a_missing_one_takes_one(self):
        here = self.path("dicts")
        os.mkdir(here)
        with open(os.path.join(here, "words.dny"), "wb") as f:
            f.write(b"cat\r\n")
        # The name, then the keys run out at the check question.
        self.assertNotIn(here, self.reads(WORDFIX, b"words.dny\n", cwd=here))
        # A missing name is reported, then Ctrl-C and TAB abort.
        self.assertEqual(self.reads(WORDFIX, b"missing.dny\n\x03\t", cwd=here).count(here), 1)


if __name__ == "__main__":
    unittest.main()
