"""The README's first use, run as a newcomer would run it: every command of
its "First use" section, as written, in an empty directory beside the
build, and the dictionaries they leave behind."""

import os
import re
import subprocess
import unittest

from harness import BUILD, TempDirTest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
WORD_LIST = "/usr/share/dict/american-english"

# Where Debian's list is not installed, a list of its kinds of lines stands
# in: names, possessives, accents, words too long for a dictionary, a word
# that sorts before its capitalised twin.
STAND_IN = ["A", "Aaron", "Aaron's", "Zurich", "abandon", "abandon's", "apple",
            "antidisestablishmentarianism", "caf\u00e9", "cafe", "zebra", "zebras",
            "internationalization", "abcdefghijklmnop", "x-ray"]


def first_use_commands():
    with open(os.path.join(SOURCE, "README.md")) as f:
        text = f.read()
    section = re.search(r"^## First use\n(.*?)^## ", text, re.MULTILINE | re.DOTALL).group(1)
    return [line[4:] for line in section.splitlines() if line.startswith("    ")]


class FirstUseTest(TempDirTest):
    def run_commands(self, directory, word_list):
        os.symlink(os.path.abspath(BUILD), os.path.join(directory, "build"))
        transcripts = []
        for command in first_use_commands():
            command = command.replace(WORD_LIST, word_list)
            proc = subprocess.run(["sh", "-c", command], cwd=directory, capture_output=True,
                                  timeout=10)
            self.assertEqual((proc.returncode, proc.stderr), (0, b""), command)
            transcripts.append(proc.stdout.decode())
        return transcripts

    def test_the_first_use_commands_make_the_dictionaries_they_promise(self):
        stand_in = self.path("american-english")
        with open(stand_in, "w", encoding="utf-8") as f:
            f.write("\n".join(STAND_IN) + "\n")
        # The stand-in always; Debian's own list too where it is installed.
        for word_list in [stand_in] + [WORD_LIST] * os.path.exists(WORD_LIST):
            with self.subTest(word_list=word_list):
                directory = os.path.join(self.dir, str(len(os.listdir(self.dir))))
                os.mkdir(directory)
                self.check_first_use(directory, word_list)

    def check_first_use(self, directory, word_list):
        with open(word_list, encoding="utf-8") as f:
            lines = f.read().splitlines()
        expected = sorted({w for w in lines if re.fullmatch(r"[a-z]{1,16}", w)})

        transcripts = self.run_commands(directory, word_list)

        def read(name):
            with open(os.path.join(directory, name), "rb") as f:
                return f.read()

        def dictionary(words):
            return "".join(w + "\r\n" for w in words).encode()

        self.assertEqual(read("mine.dny"), dictionary(["wordjoin", "wordkit"]))
        self.assertEqual(read("list.txt"), "".join(w + "\n" for w in expected).encode())
        self.assertEqual(read("big.dny"), dictionary(expected))
        self.assertEqual(read("all.dny"),
                         dictionary(sorted(set(expected) | {"wordjoin", "wordkit"})))
        merges = [t for t in transcripts if "READY" in t and "MERGED" in t]
        self.assertEqual(len(merges), 2, [t[-300:] for t in transcripts])
        self.assertIn(f"CONTAINS {len(expected)} WORDS", merges[0])
        self.assertFalse(any("ADDING" in t for t in merges), "ECHO NEW WORDS was not declined")

    def test_the_manual_pages_the_readme_names_are_built_and_their_sources_read_as_they_are(self):
        for name in ("wordfix.1", "wordjoin.1"):
            with open(os.path.join(BUILD, "man", name)) as f:
                self.assertNotRegex(f.read(), r"@\w+@", name)
        for name in os.listdir(os.path.join(SOURCE, "man")):
            with open(os.path.join(SOURCE, "man", name)) as f:
                if re.search(r"@\w+@", f.read()):
                    self.assertTrue(name.endswith(".in"), f"man/{name} holds placeholders")


if __name__ == "__main__":
    unittest.main()
