"""The files users really have, through the built programs: a Unix word
list with LF line ends, a working directory that is gone, an input whose
reads would wait, and a directory of many files that share a stem."""

import gzip
import os
import subprocess
import time
import unittest

import harness
from harness import (STRACE, WORDFIX, WORDJOIN, dos_name, plain_lines, run_piped,
                     sanitizer_build, traced_env)

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                        "wordlists")


def real_words(count):
    """The first `count` words of a real word list."""
    with gzip.open(os.path.join(FIXTURES, "american.dny.gz"), "rb") as f:
        return f.read().split(b"\r\n")[:count]


class TempDirTest(harness.TempDirTest):
    PREFIX = "wk-host-"


class UnixWordListTest(TempDirTest):
    def test_an_lf_dictionary_keeps_every_word_in_both_load_modes(self):
        words = real_words(500)
        old = b"".join(w + b"\n" for w in words)
        for check in (b"y", b"n"):
            with self.subTest(check=check):
                self.write("words.dny", old)
                if os.path.exists(self.path("words.bck")):
                    os.remove(self.path("words.bck"))
                keys = b"words.dny\n" + check + b"\n\n\nzzz\n/end\n\n\n\n"
                code, out, _ = run_piped(WORDFIX, keys, cwd=self.dir)
                self.assertEqual(code, 0)
                self.assertTrue(any(l.endswith("LOADED 500 WORDS") for l in plain_lines(out)))
                self.assertIn("CONTAINS 501 WORDS", plain_lines(out))
                # Written with CR LF, every word kept; the backup is the old
                # file byte for byte.
                self.assertEqual(self.read("words.dny"),
                                 b"".join(w + b"\r\n" for w in words + [b"zzz"]))
                self.assertEqual(self.read("words.bck"), old)


class RemovedWorkingDirectoryTest(TempDirTest):
    def test_both_programs_refuse_to_start(self):
        gone = self.path("gone")
        for program in (WORDFIX, WORDJOIN):
            with self.subTest(program=os.path.basename(program)):
                os.mkdir(gone)
                # The shell enters the directory, which is then removed
                # under it before the program starts there.
                proc = subprocess.run(
                    ["sh", "-c", 'cd "$1" && rmdir "$1" && exec "$2"', "sh", gone, program],
                    input=b"wkgone.dny\n" * 4, capture_output=True, timeout=10,
                    env=dict(os.environ, TERM="xterm"))
                name = os.path.basename(program).upper()
                self.assertEqual(proc.returncode, 1)
                self.assertEqual(proc.stderr.decode(),
                                 f"{name}: the working directory cannot be found "
                                 "(No such file or directory)\n")
                self.assertEqual(proc.stdout, b"")
                self.assertFalse(os.path.exists("/wkgone.dny"))
                self.assertEqual(os.listdir(self.dir), [])


@unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
class InputsNeverWaitTest(TempDirTest):
    def test_a_read_that_would_wait_is_a_run_time_error(self):
        self.write("first.dny", b"ant\r\ncat\r\n")
        self.write("second.dny", b"bee\r\n")
        log = self.path("trace")
        keys = b"first.dny\nsecond.dny\nout.dny\nn\nn\n"
        # Every read of the first input would wait, as one of /proc/kmsg
        # does; the program must not.
        proc = subprocess.run(
            [STRACE, "-f", "-qq", "-o", log, "-e", "trace=openat,read",
             "-e", "inject=read:error=EAGAIN:when=1+", "-P", self.path("first.dny"),
             # The input is opened by its name in its directory.
             "-P", self.dir, WORDJOIN],
            input=keys, capture_output=True, cwd=self.dir, timeout=10, env=traced_env())
        lines = plain_lines(proc.stdout)
        self.assertEqual(proc.returncode, 11)
        self.assertIn("RUN-TIME ERROR 11 (Resource temporarily unavailable) ON FILE "
                      + dos_name(self.path("first.dny")), lines)
        self.assertEqual(sorted(os.listdir(self.dir)), ["first.dny", "second.dny", "trace"])
        with open(log) as f:
            opens = [line for line in f if "openat(" in line and "first.dny" in line]
        self.assertTrue(opens)
        for line in opens:
            self.assertIn("O_NONBLOCK", line)


@unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
class ReadFailuresTest(TempDirTest):
    def test_a_read_that_fails_is_a_run_time_error_on_its_file_at_once(self):
        self.write("english.dny", b"ant\r\nbee\r\ncat\r\n")
        self.write("new.txt", b"dog\r\n")
        self.write("first.dny", b"ant\r\nzoo\r\n")
        self.write("second.dny", b"bee\r\ncat\r\n")
        cases = [
            # The dictionary as it loads: no word is counted.
            (WORDFIX, "english.dny", 1, b"english.dny\nn\n",
             ["WAIT... LOADING DICTIONARY " + dos_name(self.path("english.dny"))]),
            # The word file at its first read: no word is entered.
            (WORDFIX, "new.txt", 1, b"english.dny\nn\ny\nn\nnew.txt\n",
             ["NEW WORDS FROM WHICH FILE? new.txt"]),
            # The second input at the end of its first buffer: the first
            # input's word after it is never shown.
            (WORDJOIN, "second.dny", 2, b"first.dny\nsecond.dny\ncon\ny\nn\nn\n",
             ["ant", "bee", "cat"]),
        ]
        # Only the one read fails: a program that took it for the end of
        # the file, or asked again, would go on.
        for program, name, failing_read, keys, before in cases:
            with self.subTest(file=name):
                proc = subprocess.run(
                    [STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "trace=read",
                     "-e", f"inject=read:error=EIO:when={failing_read}",
                     "-P", self.path(name), program],
                    input=keys, capture_output=True, cwd=self.dir, timeout=10,
                    env=traced_env())
                lines = plain_lines(proc.stdout)
                self.assertEqual(proc.returncode, 5)
                report = ("RUN-TIME ERROR 5 (Input/output error) ON FILE "
                          + dos_name(self.path(name)))
                self.assertEqual(lines[-len(before) - 2:], before + [report, ""])


class ManyFilesTest(TempDirTest):
    """A directory of 20,000 files whose names share a stem."""

    def setUp(self):
        super().setUp()
        for n in range(20000):
            open(self.path(f"english-words-{n:05d}.txt"), "wb").close()
        self.write("english-words.dny", b"cat\r\n")

    # A sanitizer build is several times slower; only the outcome counts there.
    LIMIT = 20 if sanitizer_build(WORDFIX) else 1

    def timed(self, keys):
        start = time.monotonic()
        code, out, _ = run_piped(WORDFIX, keys, cwd=self.dir)
        return code, plain_lines(out), time.monotonic() - start

    def test_a_missing_name_and_a_first_save_take_well_under_a_second(self):
        code, lines, seconds = self.timed(b"missing.dny\n\x03\t")
        self.assertEqual(code, 0)
        self.assertIn(f"FILE {dos_name(self.path('missing.dny'))} NOT FOUND or IS PROTECTED", lines)
        self.assertLess(seconds, 0.5 * self.LIMIT)
        code, lines, seconds = self.timed(b"englis~1.dny\n\n\n\ndog\n/end\n\n\n\n")
        self.assertEqual(code, 0)
        self.assertIn("CONTAINS 2 WORDS", lines)
        self.assertEqual(self.read("english-words.dny"), b"cat\r\ndog\r\n")
        self.assertEqual(self.read("english-words.bck"), b"cat\r\n")
        self.assertLess(seconds, 1.0 * self.LIMIT)


if __name__ == "__main__":
    unittest.main()
