"""The editor's dictionary prompt, loading and the directory lister, tried in
a real terminal as a new user would: names typed in any case, short aliases
of long names, files that cannot be opened, devices, and a dictionary file
too large to hold."""

import os
import resource
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from harness import WORDFIX, Terminal, run_piped, transcript_lines

PROMPT = "NAME OF DICTIONARY? "
MASK_PROMPT = "Enter a directory mask, e.g. *.* (Enter 0 to exit directory)"


def dos_path(host_path):
    """The lower-case full path that the editor shows for a host path."""
    return "c:" + os.path.realpath(host_path).replace("/", "\\").lower()


class FilePromptTerminalTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wk-names-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def write(self, name, data=b"apple\r\nbee\r\ncat\r\n"):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def start(self):
        term = Terminal(WORDFIX, cwd=self.dir)
        self.addCleanup(term.close)
        term.wait_for_text(PROMPT.rstrip())
        return term

    def answer(self, term, text, then):
        term.send(text + "\r")
        return term.wait_for_text(then)

    def test_a_name_in_any_case_loads_the_file_and_shows_its_full_path(self):
        for host_name in ("words.dny", "Words.DNY"):
            with self.subTest(host_name=host_name):
                path = self.write(host_name)
                term = self.start()
                self.answer(term, "WORDS.DNY", "CHECK DICTIONARY (N,y)?")
                rows = self.answer(term, "y", "NO FATAL ERRORS IN DICTIONARY, LOADED 3 WORDS")
                full = dos_path(os.path.join(self.dir, "words.dny"))
                self.assertIn("WAIT... LOADING AND CHECKING DICTIONARY " + full,
                              [r.rstrip() for r in rows])
                self.answer(term, "n", "DELETE (SOME) OLD WORDS (N,y)?")
                self.answer(term, "", "AGAIN (from beginning) (N,y)?")
                term.send("\r")
                self.assertEqual(term.exit_code(), 0)
                os.remove(path)

    def test_a_long_name_is_listed_and_typed_as_its_alias(self):
        self.write("english-words.dny")
        term = self.start()
        self.answer(term, "english.dny", "DIRECTORY (N,y)?")
        self.answer(term, "y", MASK_PROMPT)
        rows = self.answer(term, "*.dny", " files, 0 directories")
        self.assertIn("Directory using mask " + dos_path(self.dir).upper() + "\\*.DNY",
                      [r.rstrip() for r in rows])
        self.assertIn("ENGLIS~1.DNY", [r.rstrip() for r in rows])
        self.answer(term, "0", "AGAIN (from beginning) (n,Y)?")
        self.answer(term, "", PROMPT.rstrip())
        self.answer(term, "ENGLIS~1.DNY", "CHECK DICTIONARY (N,y)?")
        rows = self.answer(term, "", "LOADED 3 WORDS")
        self.assertIn("WAIT... LOADING DICTIONARY " + dos_path(self.dir) + "\\englis~1.dny",
                      [r.rstrip() for r in rows])

    def test_missing_and_read_only_files_offer_the_directory(self):
        locked = self.write("locked.dny")
        os.chmod(locked, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        self.write("other.dny")
        for typed in ("missing.dny", "LOCKED.DNY"):
            with self.subTest(typed=typed):
                term = self.start()
                full = dos_path(self.dir) + "\\" + typed.lower()
                self.answer(term, typed, "FILE " + full + " NOT FOUND or IS PROTECTED")
                rows = term.wait_for_text("DIRECTORY (N,y)?")
                self.assertEqual(rows[rows.index("FILE " + full + " NOT FOUND or IS PROTECTED")
                                      + 1].rstrip(), "DIRECTORY (N,y)?")
                self.answer(term, "y", MASK_PROMPT)
                rows = [r.rstrip() for r in self.answer(term, "", " files, 2 directories")]
                self.assertIn(".d             ..d            LOCKED.DNYr    OTHER.DNY", rows)
                totals = [r for r in rows if "files, 2 directories" in r][0]
                self.assertRegex(totals, r"^   2 files, 2 directories, \d+ bytes free of \d+ on C:$")
                self.answer(term, "0", "AGAIN (from beginning) (n,Y)?")
                term.send("n\r")
                self.assertEqual(term.exit_code(), 0)

    def test_nul_loads_as_empty_and_other_devices_are_refused(self):
        term = self.start()
        for device in ("con", "prn", "lpt1", "com2", "aux"):
            report = "DEVICE " + device + " IS NOT ACCEPTABLE HERE"
            rows = [r.rstrip() for r in self.answer(term, device, report)]
            # The report stands under the answer, and the prompt comes again.
            at = rows.index(report)
            self.assertEqual(rows[at - 1], PROMPT + device)
            self.assertEqual(term.wait_for(lambda r: r[at + 1].startswith(PROMPT.rstrip()))
                             [at + 1].rstrip(), PROMPT.rstrip())
        self.answer(term, "nul", "WARNING: NOT A .DNY FILE")
        self.answer(term, "", "DICTIONARY nul IS EMPTY")
        term.wait_for_text("ENTER NEW WORDS (n,Y)?")

    def test_a_fifo_or_a_directory_is_refused_without_a_hang(self):
        os.mkfifo(os.path.join(self.dir, "pipe.dny"))
        os.mkdir(os.path.join(self.dir, "sub.dny"))
        term = self.start()
        for typed in ("pipe.dny", "sub.dny"):
            full = dos_path(self.dir) + "\\" + typed
            self.answer(term, typed, "FILE " + full + " NOT FOUND or IS PROTECTED")
            self.answer(term, "", "AGAIN (from beginning) (n,Y)?")
            self.answer(term, "", PROMPT.rstrip())


def max_rss_kb(keys, cwd):
    """Runs wordfix through a pipe in a child of its own and gives its exit
    code, its transcript and its peak resident memory in kilobytes."""
    probe = (
        "import resource, subprocess, sys\n"
        "p = subprocess.run([sys.argv[1]], input=sys.stdin.buffer.read(),"
        " capture_output=True, env=dict(__import__('os').environ, TERM='xterm'))\n"
        "sys.stdout.buffer.write(b'%d %d\\n' % (p.returncode,"
        " resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss) + p.stdout)\n")
    out = subprocess.run([sys.executable, "-c", probe, WORDFIX], input=keys, cwd=cwd,
                         capture_output=True, timeout=10, check=True).stdout
    head, _, transcript = out.partition(b"\n")
    code, rss = head.split()
    return int(code), transcript, int(rss)


class LargeFileTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wk-big-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def test_a_200_mb_line_loads_in_constant_memory(self):
        with open(os.path.join(self.dir, "small.dny"), "wb") as f:
            f.write(b"q" * 1000)
        with open(os.path.join(self.dir, "big.dny"), "wb") as f:
            block = b"q" * (1 << 20)
            for _ in range(200):
                f.write(block)
        for check in (b"y", b"n"):
            with self.subTest(check=check):
                runs = {}
                for name in ("small.dny", "big.dny"):
                    keys = name.encode() + b"\n" + check + b"\nn\nn\nn\n"
                    code, out, rss = max_rss_kb(keys, self.dir)
                    self.assertEqual(code, 0, out)
                    loaded = [l for l in transcript_lines(out) if l.endswith("LOADED 1 WORDS")]
                    self.assertEqual(len(loaded), 1, out[-2000:])
                    runs[name] = rss
                # The big file costs no more memory than the small one, give
                # or take a few buffers.
                self.assertLess(runs["big.dny"], runs["small.dny"] + 8 * 1024, runs)


if __name__ == "__main__":
    unittest.main()
