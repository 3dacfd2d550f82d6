"""Both programs under an address-space limit (`ulimit -v`), from one too
small for the dynamic loader to map them up to one that lets a whole save
or merge through: each run either does its work or ends with a report that
names memory, never with an abort or another cause."""

import os
import resource
import shutil
import subprocess
import tempfile
import unittest

from harness import (WORDFIX, WORDJOIN, Terminal, dictionary, sanitizer_build,
                     transcript_lines, words)

# Steps of the limit, in KiB: fine enough to land in every stage of the
# start-up, coarse enough for a few seconds a program.
STEP_KIB = 8
# Where the loader cannot map a program of this size, whatever else.
LOWEST_KIB = 1024
# Well past what a small save or merge needs: the scan must end before.
HIGHEST_KIB = 16 * 1024
# Runs in a row that must all succeed before the scan counts the limit as
# enough.
ENOUGH_RUNS = 4

SAVE_KEYS = b"english.dny\n\n\n\nzzz\n/end\n\n\n\n"
MERGE_KEYS = b"first.dny\nsecond.dny\nout.dny\nn\nn\n"

LOADER = "the loader cannot map the program"
NO_MEMORY_TO_RUN = "not enough memory to run, on standard error"
TABLE = "OUT OF MEMORY for the word table"
RUN_TIME = "a run-time error of memory on the screen"
DONE = "the work done"


def limited(kib):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
    return limit


class LittleMemoryTest(unittest.TestCase):
    def setUp(self):
        if sanitizer_build(WORDFIX):
            self.skipTest("AddressSanitizer's shadow memory does not fit in a few MB "
                          "of address space")
        self.dir = tempfile.mkdtemp(prefix="wk-mem-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def reset(self, files):
        for name in os.listdir(self.dir):
            os.remove(self.path(name))
        for name, data in files.items():
            with open(self.path(name), "wb") as f:
                f.write(data)

    def outcome(self, program, name, kib, keys, done):
        """What one run under a limit of `kib` KiB came to, as one of the
        clear outcomes; the test fails on anything else."""
        proc = subprocess.run([program], input=keys, capture_output=True, cwd=self.dir,
                              timeout=10, preexec_fn=limited(kib),
                              env=dict(os.environ, TERM="xterm"))
        code, out, err = proc.returncode, proc.stdout, proc.stderr
        lines = transcript_lines(out)
        seen = f"{kib} KiB: exit {code}, stdout {out[-300:]!r}, stderr {err!r}"
        if code == 127 and not out and (b"error while loading shared libraries" in err
                                        or b"cannot allocate TLS" in err):
            return LOADER
        if code == 1 and not out:
            self.assertEqual(
                err.decode(), f"{name}: not enough memory to run (Cannot allocate memory)\n",
                seen)
            return NO_MEMORY_TO_RUN
        self.assertEqual(err, b"", seen)
        if program == WORDFIX and code == 0 and "OUT OF MEMORY" in lines:
            # The bell and the line alone, before or after the reservation
            # is announced, and nothing after it.
            self.assertTrue(lines[0].startswith("WORDlist FIXer"), seen)
            self.assertIn(lines[3:], (["OUT OF MEMORY", ""],
                                      ["Wait... reserving dynamic memory", "OUT OF MEMORY", ""]),
                          seen)
            self.assertIn(b"\aOUT OF MEMORY", out, seen)
            return TABLE
        if code == 12:
            self.assertEqual(lines[-2:], ["RUN-TIME ERROR 12 (Cannot allocate memory)", ""], seen)
            return RUN_TIME
        self.assertEqual(code, 0, seen)
        self.assertTrue(done(lines), seen)
        return DONE

    def scan(self, program, name, files, keys, done):
        """The outcomes from the lowest limit up, in steps, until the work is
        done several times in a row; each limit's outcome as seen."""
        outcomes = []
        kib = LOWEST_KIB
        while sum(1 for o in outcomes[-ENOUGH_RUNS:] if o[1] == DONE) < ENOUGH_RUNS:
            self.assertLess(kib, HIGHEST_KIB, outcomes[-10:])
            self.reset(files)
            outcomes.append((kib, self.outcome(program, name, kib, keys, done)))
            kib += STEP_KIB
        return outcomes

    def assertClearFromTheLoaderOn(self, outcomes, expected):
        # Too little for the loader first; once the program runs, only
        # the clear ends, and the work done at last.
        kinds = [kind for _, kind in outcomes]
        self.assertEqual(kinds[0], LOADER)
        self.assertEqual(kinds[-1], DONE)
        ran = next(i for i, kind in enumerate(kinds) if kind != LOADER)
        self.assertNotIn(LOADER, kinds[ran:], outcomes)
        self.assertLessEqual(set(kinds), {LOADER, *expected}, outcomes)
        # Every stage of the start-up was met on the way.
        self.assertIn(NO_MEMORY_TO_RUN, kinds, outcomes)

    def test_the_editor_saves_or_names_memory_at_every_limit(self):
        old = dictionary(words(1500))
        new = dictionary(words(1500) + ["zzz"])

        def saved(lines):
            return (f"CONTAINS 1501 WORDS" in lines and self.read("english.dny") == new
                    and self.read("english.bck") == old)

        outcomes = self.scan(WORDFIX, "WORDFIX", {"english.dny": old}, SAVE_KEYS, saved)
        self.assertClearFromTheLoaderOn(outcomes, {NO_MEMORY_TO_RUN, TABLE, RUN_TIME, DONE})
        self.assertIn(TABLE, [kind for _, kind in outcomes], outcomes)

    def test_the_merger_merges_or_names_memory_at_every_limit(self):
        first, second = dictionary(words(300, "a")), dictionary(words(300, "b"))

        def merged(lines):
            return any(line.startswith("CONTAINS 600 WORDS") for line in lines) and \
                self.read("out.dny") == first + second

        outcomes = self.scan(WORDJOIN, "WORDJOIN", {"first.dny": first, "second.dny": second},
                             MERGE_KEYS, merged)
        self.assertClearFromTheLoaderOn(outcomes, {NO_MEMORY_TO_RUN, RUN_TIME, DONE})

    def test_memory_short_at_a_listing_ends_with_the_report_and_the_terminal_restored(self):
        old = dictionary(words(1500))
        # The lowest limit in steps at which a save goes through here...
        kib = LOWEST_KIB
        while True:
            self.assertLess(kib, HIGHEST_KIB)
            self.reset({"english.dny": old})
            if self.outcome(WORDFIX, "WORDFIX", kib, SAVE_KEYS, lambda lines: True) == DONE:
                break
            kib += 64
        self.reset({"english.dny": old})
        # ... does not hold a listing of 60,000 names, each of which takes
        # more than 8 bytes: a missing name is looked for among them all,
        # as they share its extension.
        for n in range(60000):
            os.close(os.open(self.path(f"filler-{n:05d}.dny"), os.O_CREAT | os.O_WRONLY))
        with Terminal("sh", ["-c", f'ulimit -v {kib + 256} && exec "$0"', WORDFIX],
                      cwd=self.dir) as t:
            t.wait_for_text("NAME OF DICTIONARY")
            t.send("nothere.dny\r")
            rows = t.wait_for_text("RUN-TIME ERROR 12 (Cannot allocate memory)")
            self.assertEqual(t.exit_code(), 12)
            # The report under the name typed, where the lookup stopped.
            typed = [i for i, row in enumerate(rows) if "NAME OF DICTIONARY" in row][-1]
            self.assertEqual(rows[typed + 1].rstrip(), "RUN-TIME ERROR 12 (Cannot allocate memory)")
            before, after = t.stty()
            self.assertEqual(after, before)
        self.assertEqual(self.read("english.dny"), old)


if __name__ == "__main__":
    unittest.main()
