"""The layering check, on small trees with the build's own links."""

import contextlib
import io
import os
import shutil
import tempfile
import unittest

import check_layers

LINKS = """platform:
dictionary: platform
console: dictionary
editor: console
merger: console
"""


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="wk-layers-")
        for layer in check_layers.read_links(LINKS):
            os.mkdir(os.path.join(self.root, layer))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def refusals(self, path, text, links=LINKS):
        """The refusals for a tree of this one file."""
        full = os.path.join(self.root, path)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
        try:
            return check_layers.check(check_layers.read_links(links), self.root)[0]
        finally:
            os.remove(full)

    def test_own_folder_and_every_layer_below_are_allowed(self):
        cases = [
            ("platform/screen.cc", '#include "platform/screen.h"\n#include <unistd.h>\n'),
            # Console links dictionary, which links platform.
            ("console/console.cc", '#include "dictionary/dict_word.h"\n#include "platform/screen.h"\n'),
            ("editor/run_editor.cc", '#include "console/console.h"\n#include "platform/host.h"\n'),
            ("merger/merger.h", '#include "dictionary/text_file.h"\n'),
            # A unit test may use the shared test helpers.
            ("console/edreabln_test.cc", '#include "tests/console_fixture.h"\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path):
                self.assertEqual(self.refusals(path, text), [])

    def test_includes_against_the_layers_are_refused_with_file_and_line(self):
        cases = [
            # Upwards, one layer and several.
            ("platform/clock.cc", '#include "platform/clock.h"\n#include "dictionary/dict_word.h"\n',
             'platform/clock.cc:2: includes "dictionary/dict_word.h", but platform links only nothing'),
            ("dictionary/text_file.h", '#include "console/console.h"\n',
             'dictionary/text_file.h:1: includes "console/console.h", but dictionary links only platform'),
            ("console/banners.cc", '  #  include "merger/merger.h"\n',
             'console/banners.cc:1: includes "merger/merger.h", but console links only dictionary, platform'),
            # Sideways: the two programs' subsystems never use each other.
            ("editor/wordfix.cc", '\n#include "merger/merger.h"\n',
             'editor/wordfix.cc:2: includes "merger/merger.h", but editor links only console, dictionary, platform'),
            ("merger/wordjoin.cc", '#include "editor/editor.h"\n',
             'merger/wordjoin.cc:1: includes "editor/editor.h", but merger links only console, dictionary, platform'),
            # Test helpers only in unit tests; a header that names no folder.
            ("console/file_names.cc", '#include "tests/console_fixture.h"\n',
             'console/file_names.cc:1: includes "tests/console_fixture.h" from outside the layers'),
            ("editor/word_table.cc", '#include "word_table.h"\n',
             'editor/word_table.cc:1: "word_table.h" names no folder'),
        ]
        for path, text, refusal in cases:
            with self.subTest(path=path):
                self.assertEqual(self.refusals(path, text), [refusal])

    def test_links_that_run_in_a_circle_are_refused(self):
        links = LINKS.replace("platform:\n", "platform: console\n")
        refusals = self.refusals("platform/clock.cc", '#include "console/console.h"\n', links)
        self.assertIn("platform links itself through console, dictionary", refusals)

    def test_the_command_fails_and_names_the_include(self):
        layers = os.path.join(self.root, "layers.txt")
        with open(layers, "w", encoding="utf-8") as f:
            f.write(LINKS)
        header = os.path.join(self.root, "dictionary", "dict_word.h")

        def run():
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                code = check_layers.main(["check_layers.py", layers, self.root])
            return code, out.getvalue()

        with open(header, "w", encoding="utf-8") as f:
            f.write('#include "editor/editor.h"\n')
        self.assertEqual(run(), (1, 'dictionary/dict_word.h:1: includes "editor/editor.h", '
                                    "but dictionary links only platform\n"
                                    "1 includes against the layers\n"))
        with open(header, "w", encoding="utf-8") as f:
            f.write('#include "platform/screen.h"\n')
        self.assertEqual(run(), (0, "1 files of 5 layers keep to the layers\n"))


if __name__ == "__main__":
    unittest.main()
