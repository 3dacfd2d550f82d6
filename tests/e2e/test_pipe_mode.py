"""Both programs driven through pipes: keys from standard input, a plain
transcript on standard output."""

import os
import random
import re
import shutil
import tempfile
import subprocess
import unittest

from harness import WORDFIX, WORDJOIN, read_until, run_piped, stop, transcript_lines

BANNER_RULE = "\u2550" * 80
CLOSING = re.compile(r"^ DATE: (Sun|Mon|Tue|Wed|Thu|Fri|Sat)-\d{1,2}-[A-Z][a-z]+-\d{4} "
                     r"\d\d:\d\d:\d\d   ELAPSED: \d\d:\d\d:\d\d\.\d\d$")


class PipeModeTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wk-pipe-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_abort_and_tab_end_with_the_closing_line_and_code_0(self):
        for program, first_rows in (
                (WORDFIX, ["Wait... reserving dynamic memory", "NAME OF DICTIONARY?"]),
                (WORDJOIN, ["REMINDER: The material MUST be in alphabetical order, "
                            "and in lower case, etc.", "FIRST DICTIONARY ?"])):
            with self.subTest(program=os.path.basename(program)):
                code, out, _ = run_piped(program, b"abc\x03\t", cwd=self.dir)
                self.assertEqual(code, 0)
                self.assertNotIn(b"\x1b", out)
                lines = transcript_lines(out)
                self.assertEqual(lines[2], BANNER_RULE)
                self.assertEqual(lines[3:5], [first_rows[0], first_rows[1] + " abc"])
                self.assertEqual(lines[5:7], ["You requested program abort",
                                              "Press TAB to confirm, any other key to cancel"])
                self.assertRegex(lines[7], CLOSING)
                self.assertEqual(lines[8:], [""])

    def test_a_prompt_is_in_the_pipe_while_it_waits_for_its_answer(self):
        for program, prompt in ((WORDFIX, b"NAME OF DICTIONARY?"),
                                (WORDJOIN, b"FIRST DICTIONARY ?")):
            with self.subTest(program=os.path.basename(program)):
                proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        cwd=self.dir, env=dict(os.environ, TERM="xterm"))
                self.addCleanup(stop, proc)
                # Out as far as it is written, without its blank or a line end.
                self.assertTrue(read_until(proc.stdout, prompt).endswith(b"\n" + prompt))
                proc.stdin.write(b"abc\x03\t")
                proc.stdin.close()
                self.assertEqual(proc.wait(timeout=10), 0)
                # The rest of the row follows, so the row reads once.
                rest = proc.stdout.read()
                self.assertTrue(rest.startswith(b" abc\nYou requested program abort\n"), rest)

    def test_the_end_of_input_ends_with_code_1(self):
        for program in (WORDFIX, WORDJOIN):
            with self.subTest(program=os.path.basename(program)):
                code, out, _ = run_piped(program, b"", cwd=self.dir)
                self.assertEqual(code, 1)
                lines = transcript_lines(out)
                self.assertEqual(lines[-3], "END OF KEYBOARD INPUT")
                self.assertRegex(lines[-2], CLOSING)
                self.assertEqual(lines[-1], "")

    def test_lf_and_cr_lf_both_mean_enter(self):
        # Two empty names, the first ended by LF, the second by CR LF, each
        # refused and asked again; then an abort.
        code, out, _ = run_piped(WORDFIX, b"\n\r\n\x03\t", cwd=self.dir)
        self.assertEqual(code, 0)
        lines = transcript_lines(out)
        self.assertEqual(lines[4:9], ["NAME OF DICTIONARY?", "NO FILENAME", "NAME OF DICTIONARY?",
                                      "NO FILENAME", "NAME OF DICTIONARY?"])

    def test_esc_then_a_key_from_a_script(self):
        # ESC ESC is Esc, then whatever the second ESC starts. The abort key
        # ends each line, so the transcript shows the row as it stood. "con"
        # is refused and comes back as the default of the next prompt.
        up, left = b"\x1b[A", b"\x1b[D"
        cases = [
            ("Esc clears the line; Left then moves nothing", b"abc\x1b" + left + b"x", b"", "x", 0),
            ("Esc makes the typed letters the recall text", b"abc\x1b" + up, b"", "abc", 0),
            ("a second Esc on the empty line empties it: Up beeps",
             b"abc\x1b\x1b" + up, b"", "", 1),
            ("Esc before any edit keeps the default", b"\x1b" + up, b"con\r", "con", 1),
            ("Esc after a recall keeps the default", up + b"\x1b" + up, b"con\r", "con", 1),
            ("Esc, then a letter: no Alt key", b"abc\x1b/end", b"", "/end", 0),
        ]
        for comment, keys, before, shown, bells in cases:
            with self.subTest(comment):
                code, out, _ = run_piped(WORDFIX, before + keys + b"\x03\t", cwd=self.dir)
                self.assertEqual(code, 0)
                lines = transcript_lines(out)
                row = lines.index("You requested program abort") - 1
                self.assertEqual(lines[row], ("NAME OF DICTIONARY? " + shown).rstrip())
                self.assertEqual(out.count(b"\a"), bells)

    def test_the_house_is_the_character_127_and_byte_127_is_backspace(self):
        house = "\u2302".encode()
        code, out, _ = run_piped(WORDFIX, b"a" + house + b"\x7fb" + house + b"\x03\t",
                                 cwd=self.dir)
        self.assertEqual(code, 0)
        lines = transcript_lines(out)
        self.assertEqual(lines[4], "NAME OF DICTIONARY? ab\u2302")
        self.assertEqual(out.count(b"\a"), 0)

    def test_bad_input_never_crashes_or_hangs(self):
        rng = random.Random(20261221)
        inputs = [
            bytes(rng.randrange(256) for _ in range(100_000)),
            b"\xff\xfe\xc3\x28\xe2\x82" * 50,         # invalid UTF-8
            b"\x1b[999;999;999X\x1b[\x1bO\x1b" * 50,  # unknown and truncated sequences
            b"\0" * 1000,                             # NUL bytes
        ]
        for program in (WORDFIX, WORDJOIN):
            for data in inputs:
                with self.subTest(program=os.path.basename(program), size=len(data)):
                    code, out, err = run_piped(program, data, cwd=self.dir, timeout=10)
                    self.assertIn(code, (0, 1), err.decode(errors="replace"))
                    out.decode("utf-8")  # the transcript is valid UTF-8


if __name__ == "__main__":
    unittest.main()
