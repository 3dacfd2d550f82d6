"""Both programs with a standard output that cannot be written: a full
device, a pipe that nobody reads, a reader that goes away while a save or a
merge is under way. A full device ends the program with a run-time error
report on standard error and the error number as its exit code; a reader
gone ends it as SIGPIPE ends a Unix program, with nothing said."""

import errno
import glob
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from harness import WORDFIX, WORDJOIN, Terminal, read_until, stop
from test_wordjoin import words


def report(number):
    return (f"RUN-TIME ERROR {number} ({os.strerror(number)}) ON FILE standard output\n"
            .encode())


# How a program that the loss of its reader ended looks to its parent: killed
# by SIGPIPE (a shell shows 141), nothing on standard error.
READER_GONE = (-signal.SIGPIPE, b"")


def ending(number):
    """The exit code and standard error of a program whose standard output
    failed with `number`."""
    return READER_GONE if number == errno.EPIPE else (number, report(number))


OLD = b"bee\r\ncat\r\n"
# Load without checks, type one word, save, and no second run.
EDIT = b"english.dny\n\n\n\nzzz\n/end\n\n\n\n"
MERGE = b"first.dny\rsecond.dny\rout.dny\rn\rn\r"


class StandardOutputTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wk-out-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def put(self, files):
        for name, data in files.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)

    def contents(self):
        files = {}
        for name in os.listdir(self.dir):
            with open(os.path.join(self.dir, name), "rb") as f:
                files[name] = f.read()
        return files

    def start(self, program):
        proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, cwd=self.dir,
                                env=dict(os.environ, TERM="xterm"))
        self.addCleanup(stop, proc)
        return proc

    def test_output_that_cannot_be_written_ends_the_program_with_its_error(self):
        files = {"english.dny": OLD, "first.dny": b"apple\r\n", "second.dny": b"banana\r\n"}
        full = ("a full device", errno.ENOSPC)
        unread = ("a pipe that nobody reads", errno.EPIPE)
        cases = [
            # The runs end at their first question, which nobody could see:
            # nothing is saved or merged.
            ("the editor's run", WORDFIX, (), EDIT, full),
            ("the merger's run", WORDJOIN, (), MERGE, full),
            ("the editor's run", WORDFIX, (), EDIT, unread),
            ("the merger's run", WORDJOIN, (), MERGE, unread),
            # Written before the screen is prepared.
            ("the editor's help screen", WORDFIX, ("?",), b"", full),
            ("the merger's usage text", WORDJOIN, ("a", "b"), b"", full),
            ("the merger's help screen", WORDJOIN, ("?",), b"", unread),
            ("the editor's version line", WORDFIX, ("--version",), b"", full),
            ("the merger's version line", WORDJOIN, ("--version",), b"", unread),
        ]
        for comment, program, args, keys, (sink, number) in cases:
            with self.subTest(comment, into=sink):
                for name in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, name))
                self.put(files)
                if number == errno.ENOSPC:
                    out = os.open("/dev/full", os.O_WRONLY)
                else:
                    read_end, out = os.pipe()
                    os.close(read_end)
                try:
                    proc = subprocess.run([program, *args], input=keys, stdout=out,
                                          stderr=subprocess.PIPE, cwd=self.dir, timeout=10,
                                          env=dict(os.environ, TERM="xterm"))
                finally:
                    os.close(out)
                self.assertEqual((proc.returncode, proc.stderr), ending(number))
                self.assertEqual(self.contents(), files)

    def test_a_save_under_way_finishes_before_the_end(self):
        self.put({"english.dny": OLD})
        proc = self.start(WORDFIX)
        proc.stdin.write(EDIT[:EDIT.index(b"/end\n") + len(b"/end\n\n")])
        proc.stdin.flush()
        # A row goes out once the cursor leaves it, at the next wait for a
        # key: this one when the save's question waits.
        read_until(proc.stdout, b"DELETE (SOME) OLD WORDS (N,y)?\n")
        # The reader goes away; the save is answered after that.
        proc.stdout.close()
        proc.stdin.write(b"\n\n")
        proc.stdin.close()
        self.assertEqual((proc.wait(timeout=10), proc.stderr.read()), READER_GONE)
        self.assertEqual(self.contents(), {"english.dny": b"bee\r\ncat\r\nzzz\r\n",
                                           "english.bck": OLD})

    def test_a_merge_under_way_finishes_before_the_end(self):
        # The echo of 20000 new words is some 300 KB, so the output fails
        # again and again while the merge goes on.
        first, second = words(20000, "a"), words(20000, "b")
        self.put({"first.dny": first, "second.dny": second})
        proc = self.start(WORDJOIN)
        proc.stdin.write(b"first.dny\rsecond.dny\rout.dny\r")
        proc.stdin.flush()
        # Out when the question of the echo waits.
        read_until(proc.stdout, b"NAME FOR MERGED DICTIONARY? out.dny\n")
        proc.stdout.close()
        proc.stdin.write(b"y\rn\r")
        proc.stdin.close()
        self.assertEqual((proc.wait(timeout=10), proc.stderr.read()), READER_GONE)
        self.assertEqual(self.contents(),
                         {"first.dny": first, "second.dny": second, "out.dny": first + second})
        self.assertEqual(glob.glob(os.path.join(self.dir, ".wordkit-*")), [])

    def test_a_shell_sees_a_program_whose_reader_is_gone_end_by_sigpipe(self):
        # `program --help | true`, the reader surely gone before the help is
        # written: it closes its end, then lets the program start.
        script = ('mkfifo go; (read x < go; exec "$0" "$1") | { exec <&-; echo > go; }; '
                  'echo "${PIPESTATUS[0]}"')
        for program, option in ((WORDFIX, "--help"), (WORDJOIN, "?"), (WORDFIX, "--version")):
            with self.subTest(os.path.basename(program), option=option):
                if os.path.exists(os.path.join(self.dir, "go")):
                    os.remove(os.path.join(self.dir, "go"))
                proc = subprocess.run(["bash", "-c", script, program, option],
                                      capture_output=True, cwd=self.dir, timeout=10,
                                      env=dict(os.environ, TERM="xterm"))
                self.assertEqual((proc.stdout, proc.stderr), (b"141\n", b""))

    def test_the_keyboard_is_put_back_when_the_reader_goes_away(self):
        # Keys from the terminal in raw mode, the transcript into a pipe whose
        # reader takes the first two rows and leaves; the answer typed after
        # that cannot be written, and the program ends at its next question.
        script = ('"$0" | { head -n 2; exec <&-; echo reader gone; }; '
                  'echo "status ${PIPESTATUS[0]}"')
        with Terminal("/bin/bash", args=["-c", script, WORDFIX], cwd=self.dir) as term:
            term.wait_for_text("reader gone")
            # The prompt went to the pipe: the echo shows it with the typing.
            term.send("abc")
            term.wait_for_text("NAME OF DICTIONARY? abc")
            term.send("\r")
            term.wait_for_text("status 141")
            self.assertEqual(term.exit_code(), 0)
            before, after = term.stty()
            self.assertEqual(before, after)
            rows = [row.rstrip() for row in term.rows() if row.strip()]
            self.assertEqual(rows[:3], ["WORDlist FIXer, Ver 2.4" + rows[0][23:],
                                        rows[1], "reader gone"])
            self.assertEqual(rows[-1], "status 141")
            self.assertFalse(any("ERROR" in row for row in rows), rows)

    def test_the_keyboard_is_put_back_when_the_output_fails(self):
        # Keys from the terminal in raw mode, the transcript into a full
        # device: the program ends at its first question, and the terminal
        # is as it was.
        with Terminal("/bin/sh", args=["-c", 'exec "$0" > /dev/full', WORDFIX],
                      cwd=self.dir) as term:
            self.assertEqual(term.exit_code(), errno.ENOSPC)
            before, after = term.stty()
            self.assertEqual(before, after)
            self.assertIn(report(errno.ENOSPC).decode().strip(),
                          [row.rstrip() for row in term.rows()])


if __name__ == "__main__":
    unittest.main()
