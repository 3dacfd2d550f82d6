"""Saving a dictionary when the disk fails: every failure of the backup and
of the new version, refused renames among them, provoked with strace's
fault injection, a full tmpfs and SIGKILL, and what each leaves on the
disk."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import (STRACE, WORDFIX, Trace, dictionary, mount_tmpfs, plain_lines,
                     run_with_file_size_limit, traced_env, words)

# The old file's time, with nanoseconds, which the backup must keep.
OLD_TIME_NS = 1614834367_123456789






# The typical editing run: load without checks, type one word, save. Every
# file is written to a temporary first, which has no name until it is
# linked to one just before its rename (or, where the host allows no such
# file, a hidden name from the start): the backup's copy is the first one
# made (and takes the old file's time through the same descriptor), the
# new version the second.
BACKUP, NEW_VERSION = 1, 2
EARLIER = b"earlier backup\r\n"
KEYS = b"english.dny\n\n\n\nzzz\n/end\n\n\n\n"
SYSCALLS = "openat,write,close,fsync,renameat,utimensat,linkat"


@unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
class SaveFaultTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wk-save-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.old = dictionary(words(1500))  # 9000 bytes: three buffers
        self.new = dictionary(words(1500) + ["zzz"])
        self.write_old(self.old)
        self.trace = self.traced_run()

    def path(self, name):
        return os.path.join(self.dir, name)

    def dos(self, name):
        return "c:" + self.path(name).replace("/", "\\")

    def write_old(self, data):
        with open(self.path("english.dny"), "wb") as f:
            f.write(data)
        os.utime(self.path("english.dny"), ns=(OLD_TIME_NS, OLD_TIME_NS))
        # An earlier backup, which every failed backup must leave whole.
        with open(self.path("english.bck"), "wb") as f:
            f.write(EARLIER)

    def traced_run(self):
        """A run without faults, traced, to find where each call falls;
        then the files are put back."""
        log = self.path("../" + os.path.basename(self.dir) + ".trace")
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        code, _ = self.run_wordfix(["-o", log, "-e", "trace=" + SYSCALLS])
        self.assertEqual(code, 0)
        self.assertEqual(self.read("english.dny"), self.new)
        self.assertEqual(self.read("english.bck"), self.old)
        self.write_old(self.old)
        return Trace(log)

    def run_wordfix(self, strace_args, keys=KEYS):
        proc = subprocess.run(
            [STRACE, "-f", "-qq", "-s", "512", *strace_args, WORDFIX], input=keys,
            capture_output=True, cwd=self.dir, timeout=10, env=traced_env())
        return proc.returncode, proc.stdout

    def inject(self, syscall, fault, when, keys=KEYS):
        return self.run_wordfix(["-o", os.devnull, "-e", "trace=" + syscall,
                                 "-e", f"inject={syscall}:{fault}:when={when}"], keys)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def assert_earlier_backup_whole(self):
        self.assertEqual(self.read("english.dny"), self.old)
        self.assertEqual(self.read("english.bck"), EARLIER)
        self.assertEqual(self.temporaries(), [])

    def temporaries(self):
        return glob.glob(self.path(".wordkit-*"))

    def after(self, out, first):
        """The transcript lines from the one that starts with `first`."""
        lines = plain_lines(out)
        starts = [i for i, l in enumerate(lines) if l.startswith(first)]
        self.assertTrue(starts, f"{first!r} not in {lines}")
        return lines[starts[0]:]

    # --- the backup ---

    def test_write_error_while_copying(self):
        fd, at = self.trace.temporary(BACKUP)
        first_write = self.trace.numbers("write", fd, at)[0]
        code, out = self.inject("write", "error=ENOSPC", first_write)
        self.assertEqual(code, 0)
        self.assertEqual(self.after(out, "WAIT... BACKING"), [
            "WAIT... BACKING UP THE OLD VERSION",
            "WRITE ERROR (disk full?)",
            f"BACKUP {self.dos('english.bck')} NOT COMPLETE",
            "Wait... releasing dynamic memory",
            ""])
        self.assertIn(b"\aWRITE ERROR", out)
        self.assert_earlier_backup_whole()

    def test_closing_the_backup_fails(self):
        fd, at = self.trace.temporary(BACKUP)
        # The last buffer goes out as the copy is finished.
        code, out = self.inject("write", "error=ENOSPC", self.trace.numbers("write", fd, at)[-1])
        self.assertEqual(code, 0)
        self.assertEqual(self.after(out, "WAIT... BACKING"), [
            "WAIT... BACKING UP THE OLD VERSION",
            f"FAILED TO CLOSE BACKUP {self.dos('english.bck')} PROPERLY",
            "DISK FULL(?), FILE MAY BE TRUNCATED",
            "Wait... releasing dynamic memory",
            ""])
        self.assert_earlier_backup_whole()

    def test_the_stamp_cannot_be_set(self):
        fd, at = self.trace.temporary(BACKUP)
        when = self.trace.numbers("utimensat", fd, at)[0]
        code, out = self.inject("utimensat", "error=EPERM", when)
        self.assertEqual(code, 0)
        self.assertEqual(self.after(out, "WAIT... BACKING")[:3], [
            "WAIT... BACKING UP THE OLD VERSION",
            f"WARNING: CANNOT REVISE {self.dos('english.bck')} DATESTAMP",
            f"BACKUP {self.dos('english.bck')} READY"])
        self.assertNotIn(b"\a", out)
        self.assertEqual(self.read("english.dny"), self.new)
        self.assertEqual(self.read("english.bck"), self.old)
        self.assertNotEqual(os.stat(self.path("english.bck")).st_mtime_ns, OLD_TIME_NS)

    def test_closing_the_backup_after_the_stamp_fails(self):
        fd, at = self.trace.temporary(BACKUP)
        # The copy's one flush, which makes its bytes and the stamp set
        # before it durable together.
        on_copy = []
        for name, _, args, _ in self.trace.calls[at + 1:]:
            if args.split(",")[0] == str(fd):
                on_copy.append(name)
                if name == "close":
                    break
        self.assertEqual([c for c in on_copy if c in ("utimensat", "fsync")],
                         ["utimensat", "fsync"])
        syncs = self.trace.numbers("fsync", fd, at)
        for comment, syscall, when in (
                ("fsync", "fsync", syncs[0]),
                # The link that names a temporary made without one.
                ("link", "linkat", self.trace.number_of("linkat", ".wordkit-", BACKUP)),
                ("close", "close", self.trace.numbers("close", fd, at)[0]),
                ("rename", "renameat", self.trace.number_of("renameat", ".wordkit-", BACKUP))):
            with self.subTest(comment):
                self.write_old(self.old)
                code, out = self.inject(syscall, "error=EIO", when)
                self.assertEqual(code, 0)
                self.assertEqual(self.after(out, "WAIT... BACKING"), [
                    "WAIT... BACKING UP THE OLD VERSION",
                    f"FAILED TO CLOSE {self.dos('english.bck')} PROPERLY",
                    "DISK FULL(?), FILE MAY BE TRUNCATED",
                    "Wait... releasing dynamic memory",
                    ""])
                self.assert_earlier_backup_whole()

    # --- the new version ---

    def test_new_version_cannot_be_created(self):
        _, at = self.trace.temporary(NEW_VERSION)
        code, out = self.inject("openat", "error=EROFS", self.trace.calls[at][1])
        self.assertEqual(code, 0)
        lines = self.after(out, "WAIT... SAVING")
        self.assertEqual(lines[:4], [
            "WAIT... SAVING THE NEW VERSION",
            "FILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE",
            f"NEW VERSION {self.dos('english.dny')} NOT MADE",
            "AGAIN (from beginning) (N,y)?"])
        self.assertEqual(self.read("english.dny"), self.old)
        self.assertEqual(self.read("english.bck"), self.old)
        self.assertEqual(self.temporaries(), [])

    def test_write_error_while_writing_the_words(self):
        fd, at = self.trace.temporary(NEW_VERSION)
        first_write = self.trace.numbers("write", fd, at)[0]
        code, out = self.inject("write", "error=ENOSPC", first_write)
        self.assertEqual(code, 28)
        self.assertEqual(self.after(out, "WAIT... SAVING"), [
            "WAIT... SAVING THE NEW VERSION",
            f"RUN-TIME ERROR 28 (No space left on device) ON FILE {self.dos('english.dny')}",
            ""])
        # The old version stays whole, unlike a rewrite in place.
        self.assertEqual(self.read("english.dny"), self.old)
        self.assertEqual(self.read("english.bck"), self.old)
        self.assertEqual(self.temporaries(), [])

    def test_closing_the_new_version_fails(self):
        fd, at = self.trace.temporary(NEW_VERSION)
        writes = self.trace.numbers("write", fd, at)
        for comment, syscall, fault, when in (
                ("last buffer", "write", "error=ENOSPC", writes[-1]),
                ("fsync", "fsync", "error=EIO", self.trace.numbers("fsync", fd, at)[0]),
                ("link", "linkat", "error=EIO", self.trace.number_of("linkat", ".wordkit-", 2)),
                ("close", "close", "error=EIO", self.trace.numbers("close", fd, at)[0]),
                ("rename", "renameat", "error=EIO", self.trace.number_of("renameat", ".wordkit-", 2))):
            with self.subTest(comment):
                self.write_old(self.old)
                code, out = self.inject(syscall, fault, when)
                self.assertEqual(code, 0)
                self.assertEqual(self.after(out, "WAIT... SAVING"), [
                    "WAIT... SAVING THE NEW VERSION",
                    f"FAILED TO CLOSE {self.dos('english.dny')} PROPERLY",
                    "DISK FULL(?), FILE MAY BE TRUNCATED",
                    "Wait... releasing dynamic memory",
                    ""])
                self.assertEqual(self.read("english.dny"), self.old)
                self.assertEqual(self.read("english.bck"), self.old)
                self.assertEqual(self.temporaries(), [])

    # --- refused renames ---

    def test_a_refused_rename_is_a_file_not_made_never_a_full_disk(self):
        backup, name = self.dos("english.bck"), self.dos("english.dny")
        for comment, nth, expected, dictionary_left, backup_left in (
                # The backup's: the earlier backup stays and the save goes on.
                ("backup", BACKUP, [
                    "WAIT... BACKING UP THE OLD VERSION",
                    "FILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE",
                    f"BACKUP {backup} NOT MADE",
                    "WAIT... SAVING THE NEW VERSION",
                    f"DICTIONARY {name} READY",
                    "CONTAINS 1501 WORDS",
                    "AGAIN (from beginning) (N,y)?"], self.new, EARLIER),
                # The new version's: the old one stays and the cycle goes on.
                ("new version", NEW_VERSION, [
                    "WAIT... BACKING UP THE OLD VERSION",
                    f"BACKUP {backup} READY",
                    "WAIT... SAVING THE NEW VERSION",
                    "FILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE",
                    f"NEW VERSION {name} NOT MADE",
                    "AGAIN (from beginning) (N,y)?"], self.old, self.old)):
            with self.subTest(comment):
                self.write_old(self.old)
                when = self.trace.number_of("renameat", ".wordkit-", nth)
                code, out = self.inject("renameat", "error=EACCES", when)
                self.assertEqual(code, 0)
                self.assertEqual(self.after(out, "WAIT... BACKING")[:len(expected)], expected)
                self.assertIn(b"\aFILE ATTRIBUTE READ-ONLY", out)
                self.assertEqual(self.read("english.dny"), dictionary_left)
                self.assertEqual(self.read("english.bck"), backup_left)
                self.assertEqual(self.temporaries(), [])

    # --- kills ---

    def test_a_kill_at_any_step_of_the_save_leaves_old_or_new_whole(self):
        _, start = self.trace.temporary(BACKUP)
        points = [("write", n) for name, n, _, _ in self.trace.calls[start:] if name == "write"]
        points += [("fsync", n) for name, n, _, _ in self.trace.calls[start:] if name == "fsync"]
        points += [("renameat", n) for name, n, _, _ in self.trace.calls[start:] if name == "renameat"]
        self.assertGreater(len(points), 6)
        outcomes = set()
        for syscall, when in points:
            with self.subTest(f"{syscall} {when}"):
                self.write_old(self.old)
                code, _ = self.inject(syscall, "signal=KILL", when)
                self.assertEqual(code, -9)
                data = self.read("english.dny")
                self.assertIn(data, (self.old, self.new))
                self.assertIn(self.read("english.bck"), (EARLIER, self.old))
                outcomes.add(data == self.new)
                # A temporary has no name while it is written and flushed,
                # so nothing of it outlives a kill there. It is named only
                # for its rename, and only a kill just before that rename
                # (nothing runs after SIGKILL) leaves it, hidden and named
                # after the dead process.
                strays = self.temporaries()
                self.assertEqual(len(strays), 1 if syscall == "renameat" else 0, strays)
                # A later save is not hindered by what the kill left behind.
                code, _ = self.run_wordfix(["-o", os.devnull], KEYS.replace(b"zzz", b"zzy"))
                self.assertEqual(code, 0)
                later = sorted(data.decode().split("\r\n")[:-1] + ["zzy"])
                self.assertEqual(self.read("english.dny"), dictionary(later))
                self.assertEqual(self.read("english.bck"), data)
                self.assertEqual(self.temporaries(), strays)
                for stray in strays:
                    os.remove(stray)
        # Kills before and after the rename were both among them.
        self.assertEqual(outcomes, {False, True})

    def test_a_kill_while_a_file_is_written_leaves_a_temporary_only_where_it_has_a_name(self):
        copy_fd, copy_at = self.trace.temporary(BACKUP)
        new_fd, new_at = self.trace.temporary(NEW_VERSION)
        for way, refused, stray in (
                # Without a name, linked through its descriptor at the end.
                ("no name", [], False),
                # The descriptor may not be linked (before Linux 6.10,
                # without privilege): linked through /proc instead.
                ("no name, linked through /proc", ["-e", "inject=linkat:error=ENOENT:when=1"],
                 False),
                # Neither link allowed (and no /proc): a hidden name from the
                # start, which a kill leaves behind.
                ("a hidden name", ["-e", "inject=linkat:error=ENOENT:when=1+"], True)):
            for comment, fd, at, backups in (
                    ("the backup's copy", copy_fd, copy_at, (EARLIER,)),
                    ("the new version", new_fd, new_at, (self.old,))):
                writes = self.trace.numbers("write", fd, at)
                for when in (writes[0], writes[-1]):
                    with self.subTest(comment, way=way, write=when):
                        self.write_old(self.old)
                        code, _ = self.run_wordfix(
                            ["-o", os.devnull, "-e", "trace=write,linkat",
                             "-e", f"inject=write:signal=KILL:when={when}", *refused])
                        self.assertEqual(code, -9)
                        self.assertEqual(self.read("english.dny"), self.old)
                        self.assertIn(self.read("english.bck"), backups)
                        strays = self.temporaries()
                        self.assertEqual(len(strays), 1 if stray else 0, strays)
                        for name in strays:
                            os.remove(name)

    def test_a_save_with_backup_flushes_four_times(self):
        # The backup's copy and the new version once each, their directory
        # after each rename: the fewest that the power-loss test allows.
        log = self.path("../" + os.path.basename(self.dir) + ".syncs")
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        code, _ = self.run_wordfix(["-o", log, "-y", "-e", "trace=fsync,fdatasync,sync,syncfs,msync"])
        self.assertEqual(code, 0)
        with open(log) as f:
            flushed = [re.sub(r"^\d+\s+", "", line).split("(")[0] + " " +
                       ("directory" if re.search(r"<[^>]*/wk-save-[^/>]*>\)", line) else "file")
                       for line in f if "=" in line]
        self.assertEqual(flushed, ["fsync file", "fsync directory", "fsync file",
                                   "fsync directory"])
        self.assertEqual(self.read("english.dny"), self.new)
        self.assertEqual(self.read("english.bck"), self.old)


class FullDiskTest(unittest.TestCase):
    """A real full disk: a small tmpfs."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wk-tmpfs-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        mount_tmpfs(self, self.dir, "64k")

    def run_wordfix(self, keys):
        proc = subprocess.run([WORDFIX], input=keys, capture_output=True, cwd=self.dir,
                              timeout=10, env=dict(os.environ, TERM="xterm"))
        return proc.returncode, plain_lines(proc.stdout)

    def test_no_room_for_the_backup(self):
        old = dictionary(words(7000))  # 42000 bytes of 65536
        with open(os.path.join(self.dir, "english.dny"), "wb") as f:
            f.write(old)
        code, lines = self.run_wordfix(KEYS)
        self.assertEqual(code, 0)
        self.assertIn("WRITE ERROR (disk full?)", lines)
        self.assertEqual(lines[-2], "Wait... releasing dynamic memory")
        with open(os.path.join(self.dir, "english.dny"), "rb") as f:
            self.assertEqual(f.read(), old)

    def test_no_room_for_the_new_version_beside_the_old(self):
        # Old file and backup fit; the new version beside them does not.
        old = dictionary(words(4000))  # 24000 bytes
        with open(os.path.join(self.dir, "english.dny"), "wb") as f:
            f.write(old)
        code, lines = self.run_wordfix(KEYS)
        self.assertEqual(code, 28)
        self.assertEqual(lines[-2], "RUN-TIME ERROR 28 (No space left on device) ON FILE "
                         + "c:" + os.path.join(self.dir, "english.dny").replace("/", "\\"))
        for name in ("english.dny", "english.bck"):
            with open(os.path.join(self.dir, name), "rb") as f:
                self.assertEqual(f.read(), old, name)
        self.assertEqual(sorted(os.listdir(self.dir)), ["english.bck", "english.dny"])


class SmallDiskTest(unittest.TestCase):
    """A tmpfs of 16 KiB, as four pages of 4096 bytes: a failure of bytes
    before a file's last piece of 4096 shows at a write, one of that piece
    alone as the file is closed, whatever fills the disk."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wk-tmpfs-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        mount_tmpfs(self, self.dir, "16k")

    def test_each_file_fails_at_a_write_or_at_its_close_as_by_its_last_piece(self):
        name = "c:" + os.path.join(self.dir, "english.dny").replace("/", "\\")
        backup = name[:-len("dny")] + "bck"
        # 742 typed words of 5192 bytes, "zzz" among them.
        typed = words(741, "z") + ["zzz"]
        many = KEYS.replace(b"zzz\n", b"".join(w.encode() + b"\n" for w in typed))
        backing = "WAIT... BACKING UP THE OLD VERSION"
        saving = ["WAIT... BACKING UP THE OLD VERSION", f"BACKUP {backup} READY",
                  "WAIT... SAVING THE NEW VERSION"]
        cases = [
            # 9000 bytes in three pages leave one for the backup, whose
            # second piece does not fit.
            ("backup, before its last piece", words(1500), 0, KEYS, 0, [
                backing, "WRITE ERROR (disk full?)", f"BACKUP {backup} NOT COMPLETE",
                "Wait... releasing dynamic memory", ""]),
            # 8192 bytes and a page of other data: the backup's second and
            # last piece does not fit.
            ("backup, its last piece", words(1364) + ["yyyyyy"], 4096, KEYS, 0, [
                backing, f"FAILED TO CLOSE BACKUP {backup} PROPERLY",
                "DISK FULL(?), FILE MAY BE TRUNCATED", "Wait... releasing dynamic memory", ""]),
            # 6000 bytes and their backup fill the disk: no piece of the new
            # version fits.
            ("new version, before its last piece", words(1000), 0, KEYS, 28, saving + [
                f"RUN-TIME ERROR 28 (No space left on device) ON FILE {name}", ""]),
            # 3000 bytes, their backup and a page of other data leave one
            # page for the new version of 8192 bytes: its second and last
            # piece does not fit.
            ("new version, its last piece", words(500), 4096, many, 0, saving + [
                f"FAILED TO CLOSE {name} PROPERLY", "DISK FULL(?), FILE MAY BE TRUNCATED",
                "Wait... releasing dynamic memory", ""]),
        ]
        for comment, old_words, other, keys, expected_code, expected_end in cases:
            with self.subTest(comment):
                for leftover in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, leftover))
                old = dictionary(old_words)
                with open(os.path.join(self.dir, "english.dny"), "wb") as f:
                    f.write(old)
                with open(os.path.join(self.dir, "other"), "wb") as f:
                    f.write(b"o" * other)
                proc = subprocess.run([WORDFIX], input=keys, capture_output=True, cwd=self.dir,
                                      timeout=10, env=dict(os.environ, TERM="xterm"))
                self.assertEqual(proc.returncode, expected_code)
                lines = plain_lines(proc.stdout)
                self.assertIn(expected_end[0], lines)
                self.assertEqual(lines[lines.index(expected_end[0]):], expected_end)
                # The old dictionary whole, the backup only where it was
                # finished, and no temporary file.
                left = sorted(os.listdir(self.dir))
                made = ["english.bck"] if f"BACKUP {backup} READY" in expected_end else []
                self.assertEqual(left, sorted(["english.dny", "other", *made]))
                for kept in ["english.dny", *made]:
                    with open(os.path.join(self.dir, kept), "rb") as f:
                        self.assertEqual(f.read(), old, kept)


class FileSizeLimitTest(unittest.TestCase):
    """A file-size limit (`ulimit -f`) that a save passes: a write error like
    any other, where the limit's signal would kill the editor in mid-save."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wk-fsize-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_a_save_past_the_limit_fails_as_a_full_disk_does(self):
        name = "c:" + os.path.join(self.dir, "english.dny").replace("/", "\\")
        backup = name[:-len("dny")] + "bck"
        typed = words(2000, "z")  # 14000 bytes more
        cases = [
            # 18000 bytes: the copy's third buffer of 4096 passes the limit.
            ("the backup copy", words(3000), KEYS, 8192, 0, [
                "WAIT... BACKING UP THE OLD VERSION",
                "WRITE ERROR (disk full?)",
                f"BACKUP {backup} NOT COMPLETE",
                "Wait... releasing dynamic memory",
                ""]),
            # The backup of 9000 bytes fits; the new version of 23000 does
            # not, and fails at its fourth buffer, not at the last one.
            ("the new version", words(1500),
             KEYS.replace(b"zzz\n", b"".join(w.encode() + b"\n" for w in typed)), 12288, 27, [
                "WAIT... BACKING UP THE OLD VERSION",
                f"BACKUP {backup} READY",
                "WAIT... SAVING THE NEW VERSION",
                f"RUN-TIME ERROR 27 (File too large) ON FILE {name}",
                ""]),
        ]
        for comment, old_words, keys, limit, expected_code, expected_end in cases:
            with self.subTest(comment):
                old = dictionary(old_words)
                for leftover in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, leftover))
                with open(os.path.join(self.dir, "english.dny"), "wb") as f:
                    f.write(old)
                code, out, err = run_with_file_size_limit(WORDFIX, keys, limit, self.dir)
                self.assertEqual((code, err), (expected_code, b""))
                lines = plain_lines(out)
                self.assertEqual(lines[lines.index(expected_end[0]):], expected_end)
                # The old dictionary whole, a backup only where it was
                # finished, and no temporary file.
                left = {}
                for leftover in os.listdir(self.dir):
                    with open(os.path.join(self.dir, leftover), "rb") as f:
                        left[leftover] = f.read()
                made = ["english.bck"] if f"BACKUP {backup} READY" in expected_end else []
                self.assertEqual(left, {n: old for n in ["english.dny", *made]})


if __name__ == "__main__":
    unittest.main()
