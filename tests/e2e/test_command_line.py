"""Help screens, usage texts and the start-up self-check of both programs."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import WORDFIX, WORDJOIN

MAKER = " - wordkit dictionary tools"
MAKER_LINE = "by the wordkit developers, free software for WORDCHEK"

WORDFIX_HELP = "\n".join([
    "",
    "",
    "WORDlist FIXer" + MAKER + ", (Ver. 2.4) 17-Mar-96",
    MAKER_LINE,
    "Contact: the wordkit developers, through the wordkit project's issue tracker.",
    "",
    "WORDFIX can be used to enter and delete words from the dictionaries for the",
    "spelling checker WORDCHEK.",
    "",
    "The new words can optionally be entered from keyboard or file. If a file is",
    "used, it must abide by certain conventions. 1) It must have exactly one word",
    "per row. 2) The maximum word-length is 16. 3) The words must contain",
    "lowercase English alphabets only.",
    "",
    "If you are customizing an old dictionary acquired from elsewhere, on top the",
    "the requirements above, it must be in strict alphabetical order. There is an",
    "option in WORDFIX for testing the validity of a dictionary.",
    "",
    "Updating a dictionary with WORDFIX takes awhile, since the program has to",
    "preserve the alphabetical order at entering each new word.",
    "",
    "WORDFIX and WORDCHEK hold the dictionary in memory. The size of the dictionary",
    "is limited to 16383 words.",
    "",
])

WORDJOIN_HELP = "\n".join([
    "", "", "", "", "",
    "WORDlist JOINer" + MAKER + ", (Ver. 1.6)",
    MAKER_LINE + "  17-Mar-91",
    "",
    "WORDJOIN can be used to merge new words into a dictionary, or to merge",
    "existing dictionaries.",
    "",
    "The dictionaries MUST be in strict alphabetical order, and in lower case, and",
    "so on, as explained in the documentation WORDKIT.INF. WORDJOIN checks for the",
    "potential errors.",
    "",
    "You can use the option in WORDFIX or WORDCHEK for testing the validity of the",
    "material to be merged, in advance. If you are merging DICT.TMP into your",
    "dictionary, you must apply WORDFIX first on it to guarantee the compatibility.",
    "",
    "WORDFIX and WORDCHEK hold the dictionary in memory. The size of their",
    "dictionaries is limited to 22800 words. There are no program dependent",
    "limits on WORDJOIN.",
    "",
])

WORDFIX_USAGE = "Usage: WORDFIX\n or    WORDFIX ?\n"
WORDJOIN_USAGE = "\nUsage: WORDJOIN\n   or: WORDJOIN ?\n"


def run_to_file(program, args, stdin=subprocess.DEVNULL):
    """Runs with standard output redirected to a file; gives (code, bytes)."""
    with tempfile.TemporaryFile() as out:
        code = subprocess.run([program, *args], stdout=out, stdin=stdin,
                              timeout=30).returncode
        out.seek(0)
        return code, out.read()


class CommandLineTest(unittest.TestCase):
    def test_help_screens_byte_for_byte_on_redirected_output(self):
        for program, text in ((WORDFIX, WORDFIX_HELP), (WORDJOIN, WORDJOIN_HELP)):
            with self.subTest(program=os.path.basename(program)):
                code, out = run_to_file(program, ["?"])
                self.assertEqual(code, 0)
                self.assertEqual(out.decode("ascii"), text)

    def test_any_other_command_line_gives_the_usage_text(self):
        cases = [
            ["x"],        # another argument
            ["?", "x"],   # two arguments
            ["/?"],       # a slash before the question mark
            ["??"],       # more text after it
            [""],         # an empty argument is still an argument
        ]
        for program, text in ((WORDFIX, WORDFIX_USAGE), (WORDJOIN, WORDJOIN_USAGE)):
            for args in cases:
                with self.subTest(program=os.path.basename(program), args=args):
                    code, out = run_to_file(program, args)
                    self.assertEqual(code, 0)
                    self.assertEqual(out.decode("ascii"), text)


class SelfCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wk-selfcheck-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def copy(self, program):
        path = os.path.join(self.dir, os.path.basename(program))
        shutil.copy2(program, path)
        return path

    def test_an_unchanged_copy_runs(self):
        for program in (WORDFIX, WORDJOIN):
            code, out = run_to_file(self.copy(program), ["x"])
            self.assertEqual(code, 0)
            self.assertIn(b"Usage: ", out)

    def test_a_copy_with_one_byte_changed_warns_before_reading_the_command_line(self):
        for program, name in ((WORDFIX, b"WORDFIX"), (WORDJOIN, b"WORDJOIN")):
            with self.subTest(program=name):
                path = self.copy(program)
                with open(path, "r+b") as f:
                    data = f.read()
                    # A byte of the compiler's note in the file: changing it
                    # leaves the program runnable.
                    at = data.index(b"GCC: (")
                    f.seek(at + 1)
                    f.write(b"X")
                code, out = run_to_file(path, ["?"])
                self.assertEqual(code, 0)
                self.assertEqual(
                    out, b"WARNING: THE PROGRAM FILE OF " + name +
                    b" HAS BEEN ALTERED OR DAMAGED; IT IS NOT STARTED\n")


if __name__ == "__main__":
    unittest.main()
