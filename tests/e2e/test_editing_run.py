"""The typical editing run of wordfix, through a pipe and in a real
terminal: load a dictionary, type two words, save with a backup; the files
left on disk checked byte for byte."""

import os
import re
import shutil
import stat
import tempfile
import unittest

from harness import WORDFIX, Terminal, run_piped, transcript_lines

CLOSING = re.compile(r"^ DATE: (Sun|Mon|Tue|Wed|Thu|Fri|Sat)-\d{1,2}-[A-Z][a-z]+-\d{4} "
                     r"\d\d:\d\d:\d\d   ELAPSED: \d\d:\d\d:\d\d\.\d\d$")
OLD = b"bee\r\ncat\r\n"
NEW = b"apple\r\nbee\r\ncat\r\ndog\r\n"
# 2021-03-04 05:06:07.123456789 UTC: nanoseconds that a packed stamp lacks.
OLD_TIME_NS = 1614834367_123456789


class EditingRunTest(unittest.TestCase):
    def setUp(self):
        # A short directory name keeps every message on one row.
        self.dir = tempfile.mkdtemp(prefix="wk-", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.dos = "c:" + self.dir.replace("/", "\\")
        self.put("english.dny", OLD)

    def put(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, ns=(OLD_TIME_NS, OLD_TIME_NS))

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def expected_run(self):
        d = self.dos
        return [
            "Wait... reserving dynamic memory",
            "NAME OF DICTIONARY? english.dny",
            "CHECK DICTIONARY (N,y)?",
            f"WAIT... LOADING DICTIONARY {d}\\english.dny",
            "LOADED 2 WORDS",
            "ENTER NEW WORDS (n,Y)?",
            "ENTER FROM KEYBOARD (n,Y)?",
            "ENTER WORD (/end TO EXIT)? Apple",
            "ENTERED apple",
            "ENTER WORD (/end TO EXIT)? dog",
            "ENTERED dog",
            "ENTER WORD (/end TO EXIT)? /end",
            "DELETE (SOME) OLD WORDS (N,y)?",
            f"CONFIRM SAVING THE CHANGES IN {d}\\english.dny (n,Y)?",
            "WAIT... BACKING UP THE OLD VERSION",
            f"BACKUP {d}\\english.bck READY",
            "WAIT... SAVING THE NEW VERSION",
            f"DICTIONARY {d}\\english.dny READY",
            "CONTAINS 4 WORDS",
            "AGAIN (from beginning) (N,y)?",
            "Wait... releasing dynamic memory",
        ]

    @staticmethod
    def answer(term, steps):
        for keys, next_text in steps:
            term.send(keys)
            term.wait_for_text(next_text)

    def check_files(self):
        self.assertEqual(self.read("english.bck"), OLD)
        self.assertEqual(os.stat(os.path.join(self.dir, "english.bck")).st_mtime_ns, OLD_TIME_NS)
        self.assertEqual(self.read("english.dny"), NEW)
        self.assertNotEqual(os.stat(os.path.join(self.dir, "english.dny")).st_mtime_ns,
                            OLD_TIME_NS)
        self.assertEqual(sorted(os.listdir(self.dir)), ["english.bck", "english.dny"])

    def test_through_a_pipe(self):
        code, out, err = run_piped(WORDFIX, b"english.dny\n\n\n\nApple\ndog\n/end\n\n\n\n",
                                   cwd=self.dir)
        self.assertEqual((code, err), (0, b""))
        self.assertNotIn(b"\a", out)
        lines = transcript_lines(out)
        self.assertEqual(lines[3:-2], self.expected_run())
        # The closing line ends with a line end in a transcript.
        self.assertRegex(lines[-2], CLOSING)
        self.assertEqual(lines[-1], "")
        self.check_files()

    def test_in_a_terminal(self):
        with Terminal(WORDFIX, cwd=self.dir) as term:
            self.answer(term, [
                    ("", "NAME OF DICTIONARY?"),
                    ("english.dny\r", "CHECK DICTIONARY (N,y)?"),
                    ("\r", "ENTER NEW WORDS (n,Y)?"),
                    ("\r", "ENTER FROM KEYBOARD (n,Y)?"),
                    ("\r", "ENTER WORD (/end TO EXIT)?"),
                    ("Apple\r", "ENTERED apple"),
                    ("dog\r", "ENTERED dog"),
                    ("/end\r", "DELETE (SOME) OLD WORDS (N,y)?"),
                    ("\r", "CONFIRM SAVING THE CHANGES IN"),
                    ("\r", "AGAIN (from beginning) (N,y)?")])
            term.send("\r")
            self.assertEqual(term.exit_code(), 0)
            rows = [r.rstrip() for r in term.rows()]
            # The window scrolled: its last rows hold the end of the run.
            self.assertEqual(rows[3:23], self.expected_run()[1:])
            self.assertRegex(rows[23], CLOSING)
            before, after = term.stty()
            self.assertEqual(before, after)
        self.check_files()

    def test_alert_colours_in_a_terminal(self):
        # A read-only backup: its report in black on brown, the next lines
        # in yellow on black again.
        self.put("english.bck", b"earlier\r\n")
        os.chmod(os.path.join(self.dir, "english.bck"), stat.S_IRUSR | stat.S_IRGRP)
        with Terminal(WORDFIX, cwd=self.dir) as term:
            # Each answer waits for its question: questions flush the keys
            # typed ahead.
            self.answer(term, [("", "NAME OF DICTIONARY?"),
                               ("english.dny\r", "CHECK DICTIONARY"),
                               ("\r", "ENTER NEW WORDS"),
                               ("\r", "ENTER FROM KEYBOARD"),
                               ("\r", "ENTER WORD"),
                               ("dog\r", "ENTERED dog"),
                               ("/end\r", "DELETE (SOME)"),
                               ("\r", "CONFIRM SAVING"),
                               ("\r", "AGAIN (from beginning)")])
            rows = [r.rstrip() for r in term.rows()]
            text = f"BACKUP {self.dos}\\english.bck NOT MADE"
            row = rows.index(text)
            cells = term.cells()[row]
            self.assertEqual({(c.fg, c.bg) for c in cells[:len(text)]}, {(30, 43)})
            self.assertEqual(rows[row - 1], "FILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE")
            self.assertEqual(rows[row + 1], "WAIT... SAVING THE NEW VERSION")
            for c in term.cells()[row + 1][:10]:
                self.assertEqual((c.fg, c.bg), (93, 40))
            term.send("\r")
            self.assertEqual(term.exit_code(), 0)
        self.assertEqual(self.read("english.bck"), b"earlier\r\n")
        self.assertEqual(self.read("english.dny"), b"bee\r\ncat\r\ndog\r\n")


if __name__ == "__main__":
    unittest.main()
