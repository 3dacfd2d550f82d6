"""The Debian package that `cpack -G DEB` makes of the build: its file list,
its control fields, and the programs in it, which must start as built."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import BUILD, WORDFIX, WORDJOIN, sanitizer_build
from test_command_line import HELP, run_to_file

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def run(*command):
    proc = subprocess.run(command, capture_output=True, text=True, timeout=300)
    if proc.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed:\n{proc.stdout}{proc.stderr}")
    return proc.stdout


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="wk-deb-")
        cpack = os.environ.get("WORDKIT_CPACK") or "cpack"
        run(cpack, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.dir)
        cls.arch = run("dpkg", "--print-architecture").strip()
        cls.debs = glob.glob(os.path.join(cls.dir, "*.deb"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def deb(self):
        self.assertEqual([os.path.basename(d) for d in self.debs],
                         [f"wordkit_1.0_{self.arch}.deb"])
        return self.debs[0]

    def test_file_list_holds_the_programs_and_their_manual_pages(self):
        entries = {}
        for line in run("dpkg-deb", "-c", self.deb()).splitlines():
            mode, owner, _size, _date, _time, path = line.split(maxsplit=5)
            entries[path] = (mode, owner)
        directory = ("drwxr-xr-x", "root/root")
        program = ("-rwxr-xr-x", "root/root")
        page = ("-rw-r--r--", "root/root")
        self.assertEqual(entries, {
            "./usr/": directory,
            "./usr/bin/": directory,
            "./usr/bin/wordfix": program,
            "./usr/bin/wordjoin": program,
            "./usr/share/": directory,
            "./usr/share/man/": directory,
            "./usr/share/man/man1/": directory,
            "./usr/share/man/man1/wordfix.1": page,
            "./usr/share/man/man1/wordjoin.1": page,
        })

    def test_control_fields_name_the_package_and_its_libraries(self):
        fields = ("Package", "Version", "Architecture", "Section", "Maintainer", "Depends",
                  "Description")
        text = run("dpkg-deb", "-f", self.deb(), *fields)
        values = dict(re.findall(r"^(\w[\w-]*): (.*(?:\n .*)*)", text, re.MULTILINE))
        self.assertEqual(
            {k: values.get(k) for k in fields[:5]},
            {"Package": "wordkit", "Version": "1.0", "Architecture": self.arch,
             "Section": "text", "Maintainer": "the wordkit developers"})
        description = values["Description"].split("\n")
        self.assertEqual(description[0],
                         "editor and merger of word dictionaries for the WORDCHEK spelling checker")
        self.assertTrue(description[1].startswith(" wordfix loads one dictionary"), description)
        # What dpkg-shlibdeps finds: the C library alone, since the C++
        # runtime is linked in (a sanitizer build needs its runtimes too).
        depends = [d.strip() for d in values["Depends"].split(",")]
        libc = [d for d in depends if re.fullmatch(r"libc6 \(>= [0-9.]+\)", d)]
        self.assertEqual(len(libc), 1, depends)
        if not sanitizer_build(WORDFIX):
            self.assertEqual(depends, libc)

    def test_programs_extracted_from_the_package_are_the_built_ones_and_start(self):
        root = os.path.join(self.dir, "root")
        run("dpkg-deb", "-x", self.deb(), root)
        for program in (WORDFIX, WORDJOIN):
            name = os.path.basename(program)
            with self.subTest(program=name):
                extracted = os.path.join(root, "usr", "bin", name)
                # Byte for byte the stamped program: nothing stripped it.
                with open(extracted, "rb") as packed, open(program, "rb") as built:
                    self.assertTrue(packed.read() == built.read())
                # Its self-check passes, so "?" gives the help screen.
                code, out = run_to_file(extracted, ["?"])
                self.assertEqual(code, 0)
                self.assertEqual(out.decode("ascii"), HELP[program])
                with open(os.path.join(root, "usr", "share", "man", "man1", name + ".1"),
                          "rb") as packed, open(os.path.join(SOURCE, "man", name + ".1"),
                                                "rb") as source:
                    self.assertTrue(packed.read() == source.read())


if __name__ == "__main__":
    unittest.main()
