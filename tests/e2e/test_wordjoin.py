"""The merger as built, through pipes: against sort and comm on two real
word lists, and under faults injected with strace (a full disk at a given
write, a failed close, a kill) and an input that vanishes while the
program waits."""

import gzip
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import (STRACE, WORDJOIN, dictionary, dos_name, mount_tmpfs, other_user_command,
                     plain_lines, read_until, run_piped, run_with_file_size_limit, stop,
                     traced_env, transcript_lines)
from harness import words as base_words

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                        "wordlists")
OLD = b"old\r\nwords\r\n"


def words(n, start):
    """n six-letter words after `start`, in order, as a dictionary file."""
    return dictionary(base_words(n, start, letters=6))


class MergerRun:
    """A directory with two inputs and an old out.dny, and the keys of one
    merge into it without echo."""

    def __init__(self, first, second, old=OLD):
        self.old = old
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="wk-join-"))
        for name, data in (("first.dny", first), ("second.dny", second)):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        self.reset()
        keys = ["first.dny", "second.dny", "out.dny"] + (["y"] if old is not None else [])
        self.keys = ("\r".join(keys + ["n", "n"]) + "\r").encode()
        self.out_name = dos_name(os.path.join(self.dir, "out.dny"))

    def reset(self):
        """Back to the old out.dny (or none), with nothing else left over."""
        for name in os.listdir(self.dir):
            if name not in ("first.dny", "second.dny"):
                os.unlink(os.path.join(self.dir, name))
        if self.old is not None:
            with open(os.path.join(self.dir, "out.dny"), "wb") as f:
                f.write(self.old)

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run(self, *strace_args):
        """Runs the merge, under strace when arguments for it are given."""
        if strace_args:
            return self.run_traced(list(strace_args))
        return run_piped(WORDJOIN, self.keys, cwd=self.dir)

    def run_traced(self, strace_args, log="/dev/null"):
        proc = subprocess.run([STRACE, "-f", "-o", log, *strace_args, WORDJOIN],
                              input=self.keys, capture_output=True, cwd=self.dir,
                              env=traced_env(), timeout=10)
        return proc.returncode, proc.stdout, proc.stderr

    def merged_writes(self):
        """The numbers (1-based, among all write calls) of the writes to the
        merged dictionary's temporary file."""
        log = os.path.join(self.dir, "..", os.path.basename(self.dir) + ".trace")
        try:
            self.run_traced(["-y", "-e", "trace=write"], log)
            with open(log) as f:
                calls = [line for line in f if re.search(r"\bwrite\(", line)]
        finally:
            os.unlink(log)
            self.reset()
        # A temporary without a name shows as "<dir/#inode>(deleted)".
        return [i + 1 for i, line in enumerate(calls)
                if ".tmp>" in line or re.search(r"/#\d+>\(deleted\)", line)]

    def contents(self):
        """Every file left in the directory with its bytes."""
        files = {}
        for name in os.listdir(self.dir):
            with open(os.path.join(self.dir, name), "rb") as f:
                files[name] = f.read()
        return files


@unittest.skipUnless(STRACE, "strace is missing or cannot trace here")
class MergeFaultTest(unittest.TestCase):
    def setUp(self):
        # About 24 buffers of merged output, of 64 KiB each.
        self.inputs = {"first.dny": words(90000, "a"), "second.dny": words(90000, "b")}
        self.merge = MergerRun(self.inputs["first.dny"], self.inputs["second.dny"])
        self.addCleanup(self.merge.close)

    def assertOldFileKept(self):
        self.assertEqual(self.merge.contents(), dict(self.inputs, **{"out.dny": OLD}))

    def assertDiscarded(self, merge, out):
        text = out.decode()
        self.assertTrue(text.endswith(
            f"Wait ...\nI/O ERROR IN WRITING TO {merge.out_name}\nDISK FULL?\n"
            f"\aFILE {merge.out_name} DISCARDED, WORDJOIN ABORTED\n"), text)
        self.assertNotIn("AGAIN", text.split("Wait ...")[1])

    def test_a_full_disk_at_any_write_discards_the_merged_file(self):
        writes = self.merge.merged_writes()
        self.assertGreater(len(writes), 20)
        # The last write is the flush at the close. Its buffer holds 47136
        # bytes, of which only the last 2080 are the file's last piece of
        # 4096: a failure of that piece alone is a failed close, tested
        # below; this one fails bytes before it.
        self.assertEqual(sum(map(len, self.inputs.values())) % 65536, 47136)
        for k in (writes[0], writes[1], writes[len(writes) // 2], writes[-2], writes[-1]):
            with self.subTest(write=k):
                code, out, _ = self.merge.run("-e", f"inject=write:error=ENOSPC:when={k}")
                self.assertEqual(code, 0)
                self.assertDiscarded(self.merge, out)
                self.assertOldFileKept()

    def test_a_failed_close_keeps_the_old_file(self):
        # 182266 words of 9 bytes: the last buffer holds 1994 bytes, all of
        # them in the file's last piece of 4096.
        first, second = words(91133, "a"), words(91133, "b")
        self.assertEqual((len(first) + len(second)) % 65536, 1994)
        self.merge = MergerRun(first, second)
        self.inputs = {"first.dny": first, "second.dny": second}
        self.addCleanup(self.merge.close)
        writes = self.merge.merged_writes()
        injections = [
            # The last buffer, flushed at the close.
            ["-e", f"inject=write:error=ENOSPC:when={writes[-1]}"],
            # Flushing the new version to the disk.
            ["-e", "inject=fsync:error=EIO:when=1"],
            # Putting it in place of the old one.
            ["-e", "inject=renameat:error=EIO:when=1"],
        ]
        for injection in injections:
            with self.subTest(injection=injection[-1]):
                code, out, _ = self.merge.run(*injection)
                self.assertEqual(code, 0)
                self.assertTrue(out.decode().endswith(
                    f"Wait ...\nFAILED TO CLOSE {self.merge.out_name} PROPERLY\n"
                    "DISK FULL(?), FILE MAY BE TRUNCATED\n"), out.decode())
                self.assertOldFileKept()

    def test_a_kill_during_the_merge_leaves_the_old_file_and_no_temporary(self):
        writes = self.merge.merged_writes()
        for comment, refused, stray in (
                # The temporary has no name while it is written: nothing
                # of it outlives the process.
                ("no name", None, False),
                # The same where the descriptor cannot be linked (before
                # Linux 6.10, without privilege): linked through /proc.
                ("no name, linked through /proc", "linkat:error=ENOENT:when=1", False),
                # Neither link allowed (no /proc either): a hidden name from
                # the start, which only a kill can leave behind.
                ("a hidden name", "linkat:error=ENOENT:when=1+", True)):
            for k in (writes[0], writes[len(writes) // 2], writes[-1]):
                with self.subTest(comment, write=k):
                    extra = ["-e", "inject=" + refused] if refused else []
                    code, _, _ = self.merge.run("-e", f"inject=write:signal=KILL:when={k}",
                                                *extra)
                    self.assertEqual(code, -9)
                    left = self.merge.contents()
                    self.assertEqual(left.pop("out.dny"), OLD)
                    strays = [name for name in left if name not in self.inputs]
                    self.assertEqual(len(strays), 1 if stray else 0, strays)
                    self.assertTrue(all(re.fullmatch(r"\.wordkit-\d+-\d+\.tmp", name)
                                        for name in strays), strays)
                    self.merge.reset()

    def test_a_kill_before_the_first_merge_of_a_new_name_leaves_no_file_of_that_name(self):
        merge = MergerRun(words(90000, "a"), words(90000, "b"), old=None)
        self.addCleanup(merge.close)
        k = merge.merged_writes()[3]
        code, _, _ = merge.run("-e", f"inject=write:signal=KILL:when={k}")
        self.assertEqual(code, -9)
        self.assertFalse(os.path.exists(os.path.join(merge.dir, "out.dny")))


class FileSizeLimitTest(unittest.TestCase):
    def test_a_merge_past_the_limit_is_discarded_as_on_a_full_disk(self):
        # 360000 bytes of merged words against a limit of 100 KiB: the second
        # buffer of 64 KiB passes it, well before the close.
        first, second = words(20000, "a"), words(20000, "b")
        for comment, old in (("a new name", None), ("an old file replaced", OLD)):
            with self.subTest(comment):
                merge = MergerRun(first, second, old=old)
                self.addCleanup(merge.close)
                code, out, err = run_with_file_size_limit(WORDJOIN, merge.keys, 100 * 1024,
                                                          merge.dir)
                self.assertEqual((code, err), (0, b""))
                text = out.decode()
                self.assertTrue(text.endswith(
                    f"Wait ...\nI/O ERROR IN WRITING TO {merge.out_name}\nDISK FULL?\n"
                    f"\aFILE {merge.out_name} DISCARDED, WORDJOIN ABORTED\n"), text)
                # No merged file, no temporary: only the inputs, and the old
                # file as it was.
                kept = {"first.dny": first, "second.dny": second}
                if old is not None:
                    kept["out.dny"] = old
                self.assertEqual(merge.contents(), kept)


class FullDiskTest(unittest.TestCase):
    """A real full disk: the merged file alone on a tmpfs of 16 KiB, the
    inputs beside it on another file system. Whatever the merge's buffers,
    a failure shows where buffers of 4096 bytes would show it: at a write
    when bytes before the file's last piece of 4096 do not fit, as the file
    is closed when only bytes of that piece fail."""

    def setUp(self):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="wk-join-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.disk = os.path.join(self.dir, "disk")
        os.mkdir(self.disk)
        mount_tmpfs(self, self.disk, "16k")

    def test_the_failure_is_placed_as_by_buffers_of_4096_bytes(self):
        name = dos_name(os.path.join(self.disk, "out.dny"))
        discarded = (f"Wait ...\nI/O ERROR IN WRITING TO {name}\nDISK FULL?\n"
                     f"\aFILE {name} DISCARDED, WORDJOIN ABORTED\n")
        failed_close = (f"Wait ...\nFAILED TO CLOSE {name} PROPERLY\n"
                        "DISK FULL(?), FILE MAY BE TRUNCATED\n")
        def order_fault(count):
            word = base_words(count, "a", letters=6)[-1]
            return (f"Wait ...\nFATAL ALPHABETICAL ORDER ERROR: WORD {word} PRECEEDS {word}\n"
                    f"\aFILE {name} DISCARDED, WORDJOIN ABORTED\n")
        # Words of 9 bytes; the disk takes 16384. The last word repeated is
        # an order fault after all the others.
        for comment, count, repeated, end in (
                ("21006 bytes: the fifth piece of 4096 does not fit", 2334, False, discarded),
                ("30726 bytes", 3414, False, discarded),
                ("61443 bytes", 6827, False, discarded),
                ("18432 bytes: only the last piece does not fit", 2048, False, failed_close),
                # Buffers of 4096 would have sent the fifth piece before the
                # fault: the full disk shows first.
                ("a fault after 21006 bytes", 2334, True, discarded),
                # They would still hold the fifth piece, the last, at the
                # fault.
                ("a fault after 18432 bytes", 2048, True, order_fault(2048))):
            with self.subTest(comment):
                data = words(count, "a")
                with open(os.path.join(self.dir, "first.dny"), "wb") as f:
                    f.write(data + (data[-9:] if repeated else b""))
                with open(os.path.join(self.dir, "second.dny"), "wb") as f:
                    f.write(b"")
                keys = "\r".join(["first.dny", "second.dny", "disk\\out.dny", "n", "n"]) + "\r"
                code, out, _ = run_piped(WORDJOIN, keys.encode(), cwd=self.dir)
                self.assertEqual(code, 0)
                self.assertTrue(out.decode().endswith(end), out.decode())
                # Neither the merged file nor a temporary is left.
                self.assertEqual(os.listdir(self.disk), [])


@unittest.skipUnless(STRACE, "strace is missing or cannot trace here")
class InstallWithoutNoReplaceTest(unittest.TestCase):
    """A file system that refuses the rename which never replaces a file
    (renameat2 with RENAME_NOREPLACE gives EINVAL or ENOSYS there): a merged
    file under a new name is put in place the other way, which never
    replaces a file either."""

    FIRST, SECOND = dictionary(["ant", "cat"]), dictionary(["bee"])
    MERGED = dictionary(["ant", "bee", "cat"])
    THEIRS = b"theirs\r\n"

    def setUp(self):
        self.merge = MergerRun(self.FIRST, self.SECOND, old=None)
        self.addCleanup(self.merge.close)
        self.log = self.merge.dir + ".trace"
        self.addCleanup(lambda: os.path.exists(self.log) and os.remove(self.log))

    def refusing(self, error):
        """strace's arguments that make every renameat2 fail with `error`."""
        return ["-qq", "-e", "trace=renameat2", "-e", f"inject=renameat2:error={error}"]

    def assert_refused(self, error):
        """The merged file was installed by a renameat2 that was refused."""
        with open(self.log) as f:
            calls = [line for line in f if "renameat2(" in line]
        self.assertTrue(calls, "no renameat2 was made")
        for line in calls:
            self.assertIn(f"= -1 {error}", line)
            self.assertIn("(INJECTED)", line)

    def after_echo(self, out):
        """The transcript from the ECHO question to the closing line, which
        is left out, and the line end after it."""
        lines = plain_lines(out)
        self.assertEqual(lines[-1], "")
        return lines[lines.index("ECHO NEW WORDS (n,Y)? n"):-2]

    def test_a_new_name_is_made_the_other_way(self):
        for error in ("EINVAL", "ENOSYS"):
            with self.subTest(error):
                self.merge.reset()
                code, out, err = self.merge.run_traced(self.refusing(error), self.log)
                self.assertEqual(code, 0, err)
                self.assertEqual(self.after_echo(out), [
                    "ECHO NEW WORDS (n,Y)? n", "Wait ...", f"FILE {self.merge.out_name} READY",
                    "CONTAINS 3 WORDS", "AGAIN (from beginning) (N,y)? n"])
                # The merged file under its name, and no temporary beside it.
                self.assertEqual(self.merge.contents(), {
                    "first.dny": self.FIRST, "second.dny": self.SECOND, "out.dny": self.MERGED})
                self.assert_refused(error)

    def test_a_file_that_appears_after_the_prompt_is_asked_about(self):
        name = self.merge.out_name
        for error, answer, kept, report in (
                # Kept: the other way does not replace it either.
                ("EINVAL", "n", self.THEIRS, []),
                ("ENOSYS", "n", self.THEIRS, []),
                # Replaced once the user says so.
                ("EINVAL", "y", self.MERGED, [f"FILE {name} READY", "CONTAINS 3 WORDS"])):
            with self.subTest(error=error, answer=answer):
                self.merge.reset()
                proc = subprocess.Popen(
                    [STRACE, "-f", "-o", self.log, *self.refusing(error), WORDJOIN],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    cwd=self.merge.dir, env=traced_env())
                self.addCleanup(stop, proc)
                proc.stdin.write(b"first.dny\rsecond.dny\rout.dny\r")
                proc.stdin.flush()
                # The file appears while the ECHO question waits.
                seen = read_until(proc.stdout, b"ECHO NEW WORDS (n,Y)?", timeout=10)
                with open(os.path.join(self.merge.dir, "out.dny"), "wb") as f:
                    f.write(self.THEIRS)
                out, err = proc.communicate(f"n\r{answer}\rn\r".encode(), timeout=10)
                self.assertEqual(proc.returncode, 0, err)
                self.assertEqual(self.after_echo(seen + out), [
                    "ECHO NEW WORDS (n,Y)? n", "Wait ...", f"FILE {name} ALREADY EXISTS",
                    f"OVERWRITE (N,y)? {answer}", *report, "AGAIN (from beginning) (N,y)? n"])
                self.assertEqual(self.merge.contents(), {
                    "first.dny": self.FIRST, "second.dny": self.SECOND, "out.dny": kept})
                self.assert_refused(error)


class SearchOnlyDirectoryTest(unittest.TestCase):
    """Inputs in a directory that others may search but not read (0711),
    merged by another user who types their names as they are, in lower
    case: such a name is found without listing the directory."""

    def setUp(self):
        self.prefix = other_user_command()
        if self.prefix is None:
            self.skipTest("needs root and setpriv or runuser to run as nobody")
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="wk-search-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.chmod(self.dir, 0o755)
        self.box = os.path.join(self.dir, "box")
        os.mkdir(self.box)
        for name, ws in (("first.dny", ["ant", "cat"]), ("second.dny", ["bee"])):
            with open(os.path.join(self.box, name), "wb") as f:
                f.write(dictionary(ws))
            os.chmod(os.path.join(self.box, name), 0o644)
        os.chmod(self.box, 0o711)
        # The merged file goes to a directory of nobody's, which it starts in.
        self.work = os.path.join(self.dir, "work")
        os.mkdir(self.work)
        nobody = pwd.getpwnam("nobody")
        os.chown(self.work, nobody.pw_uid, nobody.pw_gid)
        # A copy that nobody can run, wherever the build lies.
        self.program = os.path.join(self.dir, "wordjoin")
        shutil.copy(WORDJOIN, self.program)
        os.chmod(self.program, 0o755)

    def test_the_merge_runs(self):
        listing = subprocess.run([*self.prefix, "ls", self.box], capture_output=True, timeout=10)
        self.assertNotEqual(listing.returncode, 0, "nobody can list the directory")
        keys = b"..\\box\\first.dny\r..\\box\\second.dny\rmerged.dny\rn\rn\r"
        proc = subprocess.run([*self.prefix, self.program], input=keys, capture_output=True,
                              cwd=self.work, env=dict(os.environ, TERM="xterm"), timeout=10)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        lines = plain_lines(proc.stdout)
        merged = dos_name(os.path.join(self.work, "merged.dny"))
        self.assertEqual(lines[lines.index("FIRST DICTIONARY ? ..\\box\\first.dny"):-2], [
            "FIRST DICTIONARY ? ..\\box\\first.dny", "SECOND DICTIONARY? ..\\box\\second.dny",
            "NAME FOR MERGED DICTIONARY? merged.dny", "ECHO NEW WORDS (n,Y)? n", "Wait ...",
            f"FILE {merged} READY", "CONTAINS 3 WORDS", "AGAIN (from beginning) (N,y)? n"])
        with open(os.path.join(self.work, "merged.dny"), "rb") as f:
            self.assertEqual(f.read(), dictionary(["ant", "bee", "cat"]))
        self.assertEqual(os.listdir(self.work), ["merged.dny"])


class VanishedInputTest(unittest.TestCase):
    def test_an_input_deleted_while_the_program_waits_is_a_run_time_error(self):
        merge = MergerRun(b"apple\r\n", b"banana\r\n")
        self.addCleanup(merge.close)
        proc = subprocess.Popen([WORDJOIN], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                cwd=merge.dir, env=dict(os.environ, TERM="xterm"))
        self.addCleanup(stop, proc)
        # Everything up to the ECHO question; the row of the merged name is
        # shown once the program waits for that answer.
        proc.stdin.write(b"first.dny\rsecond.dny\rout.dny\ry\r")
        proc.stdin.flush()
        seen = read_until(proc.stdout, b"OVERWRITE", timeout=10)
        os.unlink(os.path.join(merge.dir, "second.dny"))
        out, _ = proc.communicate(b"n\r", timeout=10)
        # The report may wrap at the 80th column.
        report = transcript_lines(seen + out)
        report = "".join(report[report.index("ECHO NEW WORDS (n,Y)? n") + 1:])
        name = dos_name(os.path.join(merge.dir, "second.dny"))
        self.assertEqual(report, f"RUN-TIME ERROR 2 (No such file or directory) ON FILE {name}")
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(merge.contents(), {"first.dny": b"apple\r\n", "out.dny": OLD})


def real_word_lists(work, line_end=b"\r\n"):
    """Unpacks the two real word lists into `work` as american.dny and
    british.dny, each line ended by `line_end`; gives their names."""
    names = ("american.dny", "british.dny")
    for name in names:
        with gzip.open(os.path.join(FIXTURES, name + ".gz")) as f, \
                open(os.path.join(work, name), "wb") as out:
            out.write(f.read().replace(b"\r\n", line_end))
    return names


class PeerTest(unittest.TestCase):
    """Two real word lists: the merge must be what sort -m -u makes of them,
    and the new words what comm -13 finds."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="wk-peer-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.env = dict(os.environ, LC_ALL="C")

    def sort_merge(self, first, second):
        """What LC_ALL=C sort -m -u makes of two files in the work directory."""
        return subprocess.run(["sort", "-m", "-u", first, second], cwd=self.work, env=self.env,
                              capture_output=True, check=True, timeout=10).stdout

    def merged(self):
        with open(os.path.join(self.work, "merged.dny"), "rb") as f:
            return f.read()

    def test_real_word_lists_merge_as_sort_and_comm_say(self):
        work = self.work
        real_word_lists(work)
        code, out, err = run_piped(
            WORDJOIN, b"american.dny\rbritish.dny\rmerged.dny\r\r\r", cwd=work, timeout=10)
        self.assertEqual(code, 0, err)
        merged = self.merged()
        self.assertEqual(merged, self.sort_merge("american.dny", "british.dny"))
        self.assertGreater(merged.count(b"\n"), 100000)

        comm = subprocess.run(["comm", "-13", "american.dny", "british.dny"], cwd=work,
                              env=self.env, capture_output=True, check=True,
                              timeout=10).stdout.decode()
        new_words = [w.rstrip("\r") for w in comm.split("\n") if w]
        lines = transcript_lines(out)
        adding = [line[len("ADDING "):] for line in lines if line.startswith("ADDING ")]
        self.assertEqual(adding, new_words)
        self.assertGreater(len(adding), 50000)
        count = merged.count(b"\n")
        self.assertIn(f"CONTAINS {count} WORDS", lines)

    def test_word_lists_with_line_feeds_merge_word_for_word_into_cr_lf(self):
        # The Unix form of the two lists, LF after every word, merged as the
        # same words with CR LF would be.
        first, second = real_word_lists(self.work, b"\n")
        for name in (first, second):
            with open(os.path.join(self.work, name), "rb") as f:
                self.assertNotIn(b"\r", f.read())
        os.mkdir(os.path.join(self.work, "crlf"))
        real_word_lists(os.path.join(self.work, "crlf"))
        # No echo, no second cycle.
        code, out, err = run_piped(
            WORDJOIN, f"{first}\r{second}\rmerged.dny\rn\r\r".encode(), cwd=self.work,
            timeout=10)
        self.assertEqual(code, 0, err)
        expected = self.sort_merge(os.path.join("crlf", first), os.path.join("crlf", second))
        self.assertGreater(expected.count(b"\r\n"), 100000)
        merged = self.merged()
        self.assertEqual(merged, expected)
        count = merged.count(b"\r\n")
        self.assertIn(f"CONTAINS {count} WORDS", transcript_lines(out))


if __name__ == "__main__":
    unittest.main()
