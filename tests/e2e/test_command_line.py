"""Help screens, usage texts and the start-up self-check of both programs."""

import os
import re
import resource
import shutil
import subprocess
import tempfile
import unittest

from harness import (WORDFIX, WORDJOIN, elf_section_names, file_offset,
                     other_user_command, read_only_loaded, sanitizer_build,
                     transcript_lines)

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

HELP = {WORDFIX: WORDFIX_HELP, WORDJOIN: WORDJOIN_HELP}
NAME = {WORDFIX: b"WORDFIX", WORDJOIN: b"WORDJOIN"}

WORDFIX_USAGE = "Usage: WORDFIX\n or    WORDFIX ?\n"
WORDJOIN_USAGE = "\nUsage: WORDJOIN\n   or: WORDJOIN ?\n"


def project_version():
    """The version that the top CMakeLists.txt gives the project."""
    path = os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        return re.search(r"^project\(wordkit VERSION ([0-9.]+)", f.read(), re.MULTILINE)[1]


def run_to_file(program, args, stdin=subprocess.DEVNULL, prefix=(),
                memory_kib=None, cwd=None):
    """Runs with standard output redirected to a file; gives (code, bytes).
    `prefix` is a command the program runs under; `memory_kib` limits its
    address space."""
    def limit_memory():
        limit = memory_kib * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    with tempfile.TemporaryFile() as out:
        code = subprocess.run([*prefix, program, *args], stdout=out, stdin=stdin,
                              cwd=cwd, timeout=10,
                              preexec_fn=limit_memory if memory_kib else None).returncode
        out.seek(0)
        return code, out.read()


class CommandLineTest(unittest.TestCase):
    def test_help_screens_byte_for_byte_on_redirected_output(self):
        for program, text in ((WORDFIX, WORDFIX_HELP), (WORDJOIN, WORDJOIN_HELP)):
            with self.subTest(program=os.path.basename(program)):
                code, out = run_to_file(program, ["?"])
                self.assertEqual(code, 0)
                self.assertEqual(out.decode("ascii"), text)

    def test_the_help_option_gives_the_help_screen_byte_for_byte(self):
        for program in (WORDFIX, WORDJOIN):
            with self.subTest(program=os.path.basename(program)):
                self.assertEqual(run_to_file(program, ["--help"]),
                                 run_to_file(program, ["?"]))

    def test_the_version_option_gives_one_line_and_nothing_else(self):
        version = project_version()
        for program in (WORDFIX, WORDJOIN):
            name = os.path.basename(program)
            with self.subTest(program=name), tempfile.TemporaryDirectory() as parent:
                # Started in a directory removed under it: a program that
                # prepared its screen first would refuse to start.
                gone = os.path.join(parent, "gone")
                os.mkdir(gone)
                proc = subprocess.run(
                    ["sh", "-c", 'cd "$1" && rmdir "$1" && exec "$2" --version', "sh", gone,
                     program],
                    capture_output=True, stdin=subprocess.DEVNULL, timeout=10)
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(proc.stdout.decode("ascii"),
                                 f"{name} (wordkit) {version}\n")
                self.assertEqual(proc.stderr, b"")

    def test_any_other_command_line_gives_the_usage_text(self):
        cases = [
            ["x"],        # another argument
            ["?", "x"],   # two arguments
            ["/?"],       # a slash before the question mark
            ["??"],       # more text after it
            [""],         # an empty argument is still an argument
            # Of the Linux options only --help and --version, each alone.
            ["-h"],
            ["-v"],
            ["--foo"],
            ["--help", "x"],
            ["--version", "--help"],
        ]
        for program, text in ((WORDFIX, WORDFIX_USAGE), (WORDJOIN, WORDJOIN_USAGE)):
            for args in cases:
                with self.subTest(program=os.path.basename(program), args=args):
                    code, out = run_to_file(program, args)
                    self.assertEqual(code, 0)
                    self.assertEqual(out.decode("ascii"), text)


# An address space that holds the started program but not the 460000 bytes
# the editor's word table asks for: the program itself takes about 3.1 MB,
# the table and the free memory it must leave another 0.4 MB.
SMALL_MEMORY_KIB = 3300


class SelfCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wk-selfcheck-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def copy(self, program, name=None):
        path = os.path.join(self.dir, name or os.path.basename(program))
        shutil.copy2(program, path)
        return path

    def test_an_unchanged_copy_runs(self):
        for program in (WORDFIX, WORDJOIN):
            code, out = run_to_file(self.copy(program), ["x"])
            self.assertEqual(code, 0)
            self.assertIn(b"Usage: ", out)

    def changed_copy(self, program, at, path=None):
        """A copy of `program` (or the file at `path`) with byte `at` changed."""
        path = path or self.copy(program)
        with open(path, "r+b") as f:
            f.seek(at)
            byte = f.read(1)
            f.seek(at)
            f.write(bytes([byte[0] ^ 0x20]))
        return path

    def text_byte(self, path):
        """A byte of a message text: the first letter of the usage text,
        which the help screen does not show. It lies in the read-only data,
        which the stamp covers."""
        with open(path, "rb") as f:
            data = f.read()
        at = data.index(b"Usage: ")
        self.assertTrue(read_only_loaded(data, at))
        return at

    def damaged_copy(self, program):
        return self.changed_copy(program, self.text_byte(program))

    def warning(self, program):
        return (b"WARNING: THE PROGRAM FILE OF " + NAME[program] +
                b" HAS BEEN ALTERED OR DAMAGED; IT IS NOT STARTED\n")

    def test_a_copy_with_one_byte_of_text_changed_warns_before_reading_the_command_line(self):
        for program in (WORDFIX, WORDJOIN):
            with self.subTest(program=os.path.basename(program)):
                code, out = run_to_file(self.damaged_copy(program), ["?"])
                self.assertEqual(code, 0)
                self.assertEqual(out, self.warning(program))

    def test_a_copy_with_one_byte_of_code_changed_warns(self):
        nm = shutil.which("nm")
        if nm is None:
            self.skipTest("needs nm (binutils) to find a function in the program")
        # A byte in the middle of a function that the help screen never
        # runs, so that only the check can tell.
        functions = {WORDFIX: "wordkit::editor::EnterNewWords(",
                     WORDJOIN: "wordkit::merger::MergeWords("}
        for program, function in functions.items():
            with self.subTest(program=os.path.basename(program)):
                symbols = subprocess.run([nm, "-C", "--defined-only", program],
                                         capture_output=True, text=True, check=True,
                                         timeout=10).stdout
                address = next(int(line.split()[0], 16) for line in symbols.splitlines()
                               if line.split(maxsplit=2)[2].startswith(function))
                with open(program, "rb") as f:
                    at = file_offset(f.read(), address + 8)
                code, out = run_to_file(self.changed_copy(program, at), ["?"])
                self.assertEqual(code, 0)
                self.assertEqual(out, self.warning(program))

    def test_a_byte_changed_outside_what_it_runs_leaves_it_starting(self):
        # The compiler's note in .comment: no segment loads it, and strip
        # may remove it.
        for program in (WORDFIX, WORDJOIN):
            with self.subTest(program=os.path.basename(program)):
                with open(program, "rb") as f:
                    data = f.read()
                at = data.index(b"GCC: (") + 1
                self.assertFalse(read_only_loaded(data, at))
                code, out = run_to_file(self.changed_copy(program, at), ["?"])
                self.assertEqual(code, 0)
                self.assertEqual(out.decode("ascii"), HELP[program])

    def test_a_stripped_copy_starts_and_a_changed_byte_of_it_still_warns(self):
        strip = shutil.which("strip")
        if strip is None:
            self.skipTest("needs strip (binutils)")
        ways = [
            [],                                     # what CMake's and CPack's stripping does
            ["--strip-unneeded"],                   # everything not needed for relocation
            ["--remove-section=.comment",           # as Debian's dh_strip does
             "--remove-section=.note"],
        ]
        for program in (WORDFIX, WORDJOIN):
            for options in ways:
                with self.subTest(program=os.path.basename(program), options=options):
                    path = self.copy(program)
                    subprocess.run([strip, *options, path], check=True, timeout=10)
                    with open(path, "rb") as f:
                        self.assertNotIn(".symtab", elf_section_names(f.read()))
                    code, out = run_to_file(path, ["?"])
                    self.assertEqual(code, 0)
                    self.assertEqual(out.decode("ascii"), HELP[program])
                    code, out = run_to_file(self.changed_copy(program, self.text_byte(path),
                                                              path=path), ["?"])
                    self.assertEqual(code, 0)
                    self.assertEqual(out, self.warning(program))

    def test_with_little_memory_the_check_still_runs_and_the_table_is_refused(self):
        if sanitizer_build(WORDFIX):
            self.skipTest("AddressSanitizer's shadow memory does not fit in "
                          f"{SMALL_MEMORY_KIB} KiB of address space")
        for program in (WORDFIX, WORDJOIN):
            with self.subTest(program=os.path.basename(program), file="intact"):
                code, out = run_to_file(program, ["?"], memory_kib=SMALL_MEMORY_KIB)
                self.assertEqual(code, 0)
                self.assertEqual(out.decode("ascii"), HELP[program])
            # The check takes no memory of its own, so damage is still found.
            with self.subTest(program=os.path.basename(program), file="damaged"):
                code, out = run_to_file(self.damaged_copy(program), ["?"],
                                        memory_kib=SMALL_MEMORY_KIB)
                self.assertEqual(code, 0)
                self.assertEqual(out, self.warning(program))
        # The editor starts, and its word table is what does not fit.
        code, out = run_to_file(WORDFIX, [], memory_kib=SMALL_MEMORY_KIB)
        self.assertEqual(code, 0)
        lines = transcript_lines(out)
        self.assertTrue(lines[0].startswith("WORDlist FIXer, Ver 2.4"), lines)
        self.assertEqual(lines[3:], ["OUT OF MEMORY", ""])

    def test_an_execute_only_copy_run_by_another_user_is_checked_as_loaded(self):
        prefix = other_user_command()
        if prefix is None:
            self.skipTest("needs root and setpriv or runuser to run as nobody")
        # Only the directory's search right for the other user, and only the
        # execute right on the program: the file cannot be read, and what is
        # loaded of it is checked all the same.
        os.chmod(self.dir, 0o711)
        for program in (WORDFIX, WORDJOIN):
            intact = self.copy(program)
            damaged = self.changed_copy(program, self.text_byte(program),
                                        path=self.copy(program, "damaged"))
            for path, expected in ((intact, HELP[program].encode("ascii")),
                                   (damaged, self.warning(program))):
                with self.subTest(program=os.path.basename(program), path=path):
                    os.chmod(path, 0o711)
                    cannot_read = subprocess.run([*prefix, "head", "-c", "1", path],
                                                 capture_output=True, cwd=self.dir, timeout=10)
                    self.assertNotEqual(cannot_read.returncode, 0,
                                        "the other user can read the program file")
                    code, out = run_to_file(path, ["?"], prefix=prefix, cwd=self.dir)
                    self.assertEqual(code, 0)
                    self.assertEqual(out, expected)

if __name__ == "__main__":
    unittest.main()
