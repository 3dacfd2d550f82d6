"""The layering check, on small trees with links as the build writes them."""

import contextlib
import io
import os
import shutil
import tempfile
import unittest

import check_layers

# Bottom first, each layer with its direct links, as the build writes
# layers.txt. Console reaches base only; editor and merger reach base
# through console without linking it.
LINKS = """base:
dictionary: base
console: base
editor: console dictionary
merger: console dictionary
"""

# Library files that include each layer's links once, so that a tree of
# them alone keeps to the layers.
USES = {
    "dictionary/dict_word.h": '#include "base/text_line.h"\n',
    "console/console.h": '#include "base/text_line.h"\n',
    "editor/editor.h": '#include "console/console.h"\n#include "dictionary/dict_word.h"\n',
    "merger/merger.h": '#include "console/console.h"\n#include "dictionary/dict_word.h"\n',
}


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="wk-layers-")
        for layer in check_layers.read_links(LINKS):
            os.mkdir(os.path.join(self.root, layer))
        self.write(USES)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def write(self, files):
        for path, text in files.items():
            with open(os.path.join(self.root, path), "w", encoding="utf-8") as f:
                f.write(text)

    def refusals(self, files, links=LINKS):
        """The refusals for the tree of USES with these files added."""
        self.write(files)
        try:
            return check_layers.check(check_layers.read_links(links), self.root)[0]
        finally:
            for path in files:
                if path not in USES:
                    os.remove(os.path.join(self.root, path))
            self.write(USES)

    def test_the_tree_of_uses_keeps_to_the_layers(self):
        self.assertEqual(check_layers.check(check_layers.read_links(LINKS), self.root),
                         ([], len(USES)))

    def test_own_folder_and_the_layers_linked_or_reached_are_allowed(self):
        cases = [
            ("base/screen.cc", '#include "base/screen.h"\n#include <unistd.h>\n'),
            # A library file includes its direct links.
            ("editor/run_editor.cc", '#include "console/console.h"\n#include "dictionary/dict_word.h"\n'),
            # A unit test, a fuzz target and a program main are built over
            # the library: they reach base through console.
            ("editor/run_editor_test.cc", '#include "base/text_line.h"\n'),
            ("merger/merge_fuzz.cc", '#include "base/stream.h"\n'),
            ("merger/wordjoin_main.cc", '#include "base/text_line.h"\n#include "merger/merger.h"\n'),
            # A unit test and a fuzz target may use the shared test helpers.
            ("console/edreabln_test.cc", '#include "tests/console_fixture.h"\n'),
            ("merger/merge_fuzz.cc", '#include "tests/string_streams.h"\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path):
                self.assertEqual(self.refusals({path: text}), [])

    def test_includes_against_the_layers_are_refused_with_file_and_line(self):
        cases = [
            # Upwards, one layer and several.
            ("base/clock.cc", '#include "base/clock.h"\n#include "dictionary/dict_word.h"\n',
             'base/clock.cc:2: includes "dictionary/dict_word.h", but base links only nothing'),
            ("dictionary/text_file.h", '#include "console/console.h"\n',
             'dictionary/text_file.h:1: includes "console/console.h", but dictionary links only base'),
            ("console/banners.cc", '  #  include "merger/merger.h"\n',
             'console/banners.cc:1: includes "merger/merger.h", but console links only base'),
            # Sideways: the two programs' subsystems never use each other.
            ("editor/wordfix.cc", '\n#include "merger/merger.h"\n',
             'editor/wordfix.cc:2: includes "merger/merger.h", but editor links only console, dictionary'),
            ("merger/wordjoin.cc", '#include "editor/editor.h"\n',
             'merger/wordjoin.cc:1: includes "editor/editor.h", but merger links only console, dictionary'),
            # A library file needs a link of its own: reaching base through
            # console is not enough.
            ("editor/word_table.h", '#include "base/text_line.h"\n',
             'editor/word_table.h:1: includes "base/text_line.h", but editor links only console, dictionary'),
            # A unit test reaches no further than its library.
            ("editor/wordfix_test.cc", '#include "merger/merger.h"\n',
             'editor/wordfix_test.cc:1: includes "merger/merger.h", '
             "but editor reaches only base, console, dictionary"),
            # Test helpers only in unit tests and fuzz targets, never in a
            # program main; a header that names no folder.
            ("console/file_names.cc", '#include "tests/console_fixture.h"\n',
             'console/file_names.cc:1: includes "tests/console_fixture.h" from outside the layers'),
            ("merger/wordjoin_main.cc", '#include "tests/console_fixture.h"\n',
             'merger/wordjoin_main.cc:1: includes "tests/console_fixture.h" from outside the layers'),
            ("editor/word_table.cc", '#include "word_table.h"\n',
             'editor/word_table.cc:1: "word_table.h" names no folder'),
        ]
        for path, text, refusal in cases:
            with self.subTest(path=path):
                self.assertEqual(self.refusals({path: text}), [refusal])

    def test_links_that_no_include_of_the_library_uses_are_refused(self):
        console_links_dictionary = LINKS.replace("console: base\n", "console: base dictionary\n")
        cases = [
            # A link that no file includes.
            ({}, console_links_dictionary,
             ["console links dictionary, but no file of its library includes it"]),
            # Used only by what is built over the library: a unit test, a
            # fuzz target, a program main.
            ({"console/banners_test.cc": '#include "dictionary/dict_word.h"\n'}, console_links_dictionary,
             ["console links dictionary, but no file of its library includes it"]),
            ({"console/file_name_fuzz.cc": '#include "dictionary/dict_word.h"\n'}, console_links_dictionary,
             ["console links dictionary, but no file of its library includes it"]),
            ({"editor/wordfix_main.cc": '#include "dictionary/dict_word.h"\n'},
             LINKS.replace("editor: console dictionary\n", "editor: console dictionary base\n"),
             ["editor links base, but no file of its library includes it"]),
            # The last include of a link gone from the library.
            ({"editor/editor.h": '#include "console/console.h"\n'}, LINKS,
             ["editor links dictionary, but no file of its library includes it"]),
        ]
        for files, links, refusals in cases:
            with self.subTest(files=files, links=links):
                self.assertEqual(self.refusals(files, links), refusals)

    def test_links_to_a_layer_not_below_are_refused(self):
        cases = [
            # Upwards, included as well: one line is enough.
            ({"dictionary/text_file.h": '#include "console/console.h"\n'},
             LINKS.replace("dictionary: base\n", "dictionary: base console\n"),
             ["dictionary links console, which is not below it"]),
            # In a circle, and the layer itself.
            ({"base/clock.cc": '#include "editor/editor.h"\n'}, LINKS.replace("base:\n", "base: editor\n"),
             ["base links editor, which is not below it"]),
            ({"base/clock.cc": '#include "base/clock.h"\n'}, LINKS.replace("base:\n", "base: base\n"),
             ["base links base, which is not below it"]),
        ]
        for files, links, refusals in cases:
            with self.subTest(links=links):
                self.assertEqual(self.refusals(files, links), refusals)

    def test_the_command_fails_and_names_the_include(self):
        layers = os.path.join(self.root, "layers.txt")
        with open(layers, "w", encoding="utf-8") as f:
            f.write(LINKS)
        header = os.path.join(self.root, "dictionary", "text_file.h")

        def run():
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                code = check_layers.main(["check_layers.py", layers, self.root])
            return code, out.getvalue()

        with open(header, "w", encoding="utf-8") as f:
            f.write('#include "editor/editor.h"\n')
        self.assertEqual(run(), (1, 'dictionary/text_file.h:1: includes "editor/editor.h", '
                                    "but dictionary links only base\n"
                                    "1 includes or links against the layers\n"))
        with open(header, "w", encoding="utf-8") as f:
            f.write('#include "base/stream.h"\n')
        self.assertEqual(run(), (0, "5 files of 5 layers keep to the layers\n"))


if __name__ == "__main__":
    unittest.main()
