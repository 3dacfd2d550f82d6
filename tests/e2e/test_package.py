"""The Debian package that `cpack -G DEB` makes of the build: its file list,
its control fields, its documents, what lintian finds in it, and the
programs in it, stripped, which must start."""

import email.utils
import glob
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import (BUILD, PT_LOAD, WORDFIX, WORDJOIN, elf_section_names, elf_segments,
                     sanitizer_build)
from test_command_line import HELP, run_to_file

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def run(*command):
    proc = subprocess.run(command, capture_output=True, text=True, timeout=10)
    if proc.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed:\n{proc.stdout}{proc.stderr}")
    return proc.stdout


def without_section_fields(data):
    """A program file with the ELF header's fields that locate the section
    headers as zero: e_shoff, and e_shentsize, e_shnum and e_shstrndx."""
    return data[:0x28] + bytes(8) + data[0x30:0x3A] + bytes(6) + data[0x40:]


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="wk-deb-")
        cls.again = tempfile.mkdtemp(prefix="wk-deb-again-")
        cls.arch = run("dpkg", "--print-architecture").strip()
        # Packed by a builder with a private umask who sets no
        # SOURCE_DATE_EPOCH, and once more a moment later: what the
        # package holds must depend on neither.
        cls.debs = cls.pack(cls.dir)
        time.sleep(1.1)
        cls.debs_again = cls.pack(cls.again)

    @staticmethod
    def pack(directory):
        cpack = os.environ.get("WORDKIT_CPACK") or "cpack"
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        proc = subprocess.run(
            [cpack, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
             "-B", directory], capture_output=True, text=True, timeout=10, env=env,
            preexec_fn=lambda: os.umask(0o077))
        if proc.returncode != 0:
            raise AssertionError(f"cpack failed:\n{proc.stdout}{proc.stderr}")
        return glob.glob(os.path.join(directory, "*.deb"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)
        shutil.rmtree(cls.again, ignore_errors=True)

    def deb(self):
        self.assertEqual([os.path.basename(d) for d in self.debs],
                         [f"wordkit_1.0_{self.arch}.deb"])
        return self.debs[0]

    def extracted(self):
        """The package's files, unpacked once into a directory."""
        root = os.path.join(self.dir, "root")
        if not os.path.isdir(root):
            run("dpkg-deb", "-x", self.deb(), root)
        return root

    def version(self):
        return run("dpkg-deb", "-f", self.deb(), "Version").strip()

    def test_file_list_holds_the_programs_and_their_documents(self):
        # Modes as Debian wants them whatever the builder's umask (077 here),
        # and every time the changelog's newest entry's.
        entries = {}
        times = set()
        for line in run("dpkg-deb", "-c", self.deb()).splitlines():
            mode, owner, _size, date, clock, path = line.split(maxsplit=5)
            entries[path] = (mode, owner)
            times.add(f"{date} {clock}")
        with open(os.path.join(SOURCE, "packaging", "changelog.in")) as f:
            trailer = next(line for line in f if line.startswith(" -- "))
        released = email.utils.parsedate_to_datetime(trailer.split("  ")[-1]).timestamp()
        self.assertEqual(times, {time.strftime("%Y-%m-%d %H:%M", time.localtime(released))})
        directory = ("drwxr-xr-x", "root/root")
        program = ("-rwxr-xr-x", "root/root")
        document = ("-rw-r--r--", "root/root")
        self.assertEqual(entries, {
            "./usr/": directory,
            "./usr/bin/": directory,
            "./usr/bin/wordfix": program,
            "./usr/bin/wordjoin": program,
            "./usr/share/": directory,
            "./usr/share/doc/": directory,
            "./usr/share/doc/wordkit/": directory,
            "./usr/share/doc/wordkit/changelog.gz": document,
            "./usr/share/doc/wordkit/copyright": document,
            "./usr/share/lintian/": directory,
            "./usr/share/lintian/overrides/": directory,
            "./usr/share/lintian/overrides/wordkit": document,
            "./usr/share/man/": directory,
            "./usr/share/man/man1/": directory,
            "./usr/share/man/man1/wordfix.1.gz": document,
            "./usr/share/man/man1/wordjoin.1.gz": document,
        })

    def test_a_second_package_a_moment_later_has_the_same_bytes(self):
        self.assertEqual(len(self.debs_again), 1, self.debs_again)
        with open(self.deb(), "rb") as first, open(self.debs_again[0], "rb") as second:
            self.assertTrue(first.read() == second.read(), "the two packages differ")

    def test_control_fields_name_the_package_and_its_libraries(self):
        fields = ("Package", "Version", "Architecture", "Section", "Maintainer", "Depends",
                  "Description")
        text = run("dpkg-deb", "-f", self.deb(), *fields)
        values = dict(re.findall(r"^(\w[\w-]*): (.*(?:\n .*)*)", text, re.MULTILINE))
        self.assertEqual(
            {k: values.get(k) for k in fields[:5]},
            {"Package": "wordkit", "Version": "1.0", "Architecture": self.arch,
             "Section": "text", "Maintainer": "wordkit developers <wordkit@example.org>"})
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

    def test_documents_are_compressed_as_debian_compresses_them_and_carry_the_version(self):
        root = self.extracted()
        version = self.version()
        for name in ("wordfix", "wordjoin"):
            with self.subTest(page=name):
                path = os.path.join(root, "usr", "share", "man", "man1", name + ".1.gz")
                with open(os.path.join(SOURCE, "man", name + ".1.in"), encoding="utf-8") as f:
                    source = f.read()
                self.assertIn('"wordkit @PROJECT_VERSION@"', source.splitlines()[0])
                self.assertEqual(self.gunzip(path),
                                 source.replace("@PROJECT_VERSION@", version))
        changelog = self.gunzip(os.path.join(root, "usr", "share", "doc", "wordkit",
                                             "changelog.gz"))
        self.assertEqual(changelog.splitlines()[0],
                         f"wordkit ({version}) unstable; urgency=medium")
        self.assertRegex(changelog.splitlines()[-1],
                         r"^ -- wordkit developers <wordkit@example.org>  \w{3}, \d\d \w{3} "
                         r"\d{4} \d\d:\d\d:\d\d [+-]\d{4}$")
        with open(os.path.join(root, "usr", "share", "doc", "wordkit", "copyright"),
                  encoding="utf-8") as f:
            copyright_lines = f.read().splitlines()
        self.assertEqual(copyright_lines[0],
                         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertIn("Upstream-Contact: wordkit developers <wordkit@example.org>",
                      copyright_lines)

    def gunzip(self, path):
        """The text of a file compressed as gzip -9n compresses: the best
        compression (XFL 2), and no file name or time in the header."""
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(data[:4], b"\x1f\x8b\x08\x00", path)   # deflate, no name field
        self.assertEqual(data[4:9], b"\0\0\0\0\x02", path)      # no time, best compression
        return gzip.decompress(data).decode("utf-8")

    def test_lintian_finds_nothing(self):
        lintian = shutil.which("lintian")
        if lintian is None:
            self.skipTest("lintian is not installed")
        # Every level, down to the pedantic and informational tags; tags that
        # the package overrides, with its reasons, are not shown.
        proc = subprocess.run([lintian, "--pedantic", "--display-info", "--display-experimental",
                               "--tag-display-limit", "0", self.deb()],
                              capture_output=True, text=True, timeout=10)
        tags = [line for line in proc.stdout.splitlines() if re.match(r"^[A-Z]: ", line)]
        self.assertEqual(tags, [], proc.stdout + proc.stderr)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)

    def test_programs_are_hardened(self):
        readelf = shutil.which("readelf")
        if readelf is None:
            self.skipTest("needs readelf (binutils)")
        for program in (WORDFIX, WORDJOIN):
            with self.subTest(program=os.path.basename(program)):
                with open(program, "rb") as f:
                    self.assertEqual(f.read(18)[16:], b"\3\0", "a position-independent executable")
                dynamic = run(readelf, "--dynamic", "--program-headers", "--dyn-syms", "-W",
                              program)
                self.assertIn("GNU_RELRO", dynamic)
                self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW")
                self.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags: NOW PIE")
                self.assertIn("__stack_chk_fail", dynamic)
                # The overridden Lintian tag is no cover for a build
                # without _FORTIFY_SOURCE: its checking calls are there (the
                # sanitizer build is not optimised, so goes without it).
                if not sanitizer_build(program):
                    self.assertRegex(dynamic, r"__\w+_chk@")

    def test_programs_in_the_package_are_the_built_ones_stripped_and_start(self):
        root = self.extracted()
        for program in (WORDFIX, WORDJOIN):
            name = os.path.basename(program)
            with self.subTest(program=name):
                extracted = os.path.join(root, "usr", "bin", name)
                with open(extracted, "rb") as packed, open(program, "rb") as built:
                    packed_data, built_data = packed.read(), built.read()
                # Stripped: no symbol table, no compiler's notes.
                self.assertIn(".symtab", elf_section_names(built_data))
                sections = elf_section_names(packed_data)
                self.assertNotIn(".symtab", sections)
                self.assertNotIn(".comment", sections)
                # Everything loaded byte for byte the built program's, but
                # for the ELF header's fields that locate the section
                # headers.
                segments = elf_segments(built_data)
                self.assertEqual(elf_segments(packed_data), segments)
                packed_data, built_data = (without_section_fields(packed_data),
                                           without_section_fields(built_data))
                for kind, _, offset, _, size in segments:
                    if kind == PT_LOAD:
                        self.assertTrue(packed_data[offset:offset + size] ==
                                        built_data[offset:offset + size], f"segment at {offset}")
                # Its self-check passes, so "?" gives the help screen.
                code, out = run_to_file(extracted, ["?"])
                self.assertEqual(code, 0)
                self.assertEqual(out.decode("ascii"), HELP[program])


if __name__ == "__main__":
    unittest.main()
