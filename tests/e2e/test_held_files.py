"""Files held from their prompt to their replacement, through the built
programs and pipes: two editors saving one dictionary, a shared sticky
directory seen by another user, two file systems whose inode numbers
meet, inputs that change under a merge, a signal and a failed directory
sync around a replacement, and merged names that lead nowhere."""

import concurrent.futures
import fcntl
import functools
import os
import pwd
import random
import shutil
import signal
import stat
import subprocess
import time
import unittest

from harness import (STRACE, WORDFIX, WORDJOIN, TempDirTest, Trace, dictionary, mount_tmpfs,
                     other_user_command, plain_lines, read_until, stop, traced_env, wait_until)
from harness import words as base_words

# Five letters, so that "zzzzz" follows every word made here.
words = functools.partial(base_words, letters=5)

ENV = dict(os.environ, TERM="xterm")






def edit_keys(word, name="english.dny"):
    """Load without checks, type `word`, save, no second cycle."""
    return f"{name}\n\n\n\n{word}\n/end\n\n\n\n".encode()


def merge_keys(out="out.dny", overwrite=False):
    """first.dny and second.dny into `out`, without echo, no second cycle."""
    return ("\r".join(["first.dny", "second.dny", out] + (["y"] if overwrite else [])
                      + ["n", "n"]) + "\r").encode()


def dos(path):
    """The name the programs show for a host path: drive C: is the root."""
    return "c:" + os.path.realpath(path).replace("/", "\\").lower()


def piped_stdin(keys):
    """A pipe that holds `keys` and then ends, for a program's standard
    input; gives its reading end, which the caller closes once the program
    has it."""
    read_end, write_end = os.pipe()
    os.write(write_end, keys)
    os.close(write_end)
    return read_end


class FixtureTest(TempDirTest):
    """A directory of the test's own; what is left in it afterwards is
    checked by each test."""

    PREFIX = "wk-held-"

    def tree(self):
        """Every entry under the fixture directory, with the bytes of each
        file."""
        found = {}
        for top, dirs, files in os.walk(self.dir):
            for name in dirs:
                found[os.path.relpath(os.path.join(top, name), self.dir)] = None
            for name in files:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, self.dir)] = f.read()
        return found

    def temporaries(self):
        return [name for name in self.tree() if os.path.basename(name).startswith(".wordkit-")]

    def spawn(self, program, stdin=subprocess.PIPE):
        """The program started in the fixture directory, its transcript on
        a pipe; killed at the end of the test if it still runs."""
        proc = subprocess.Popen([program], stdin=stdin, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, cwd=self.dir, env=ENV)
        self.addCleanup(stop, proc)
        return proc

    def traced(self, strace_args, program, keys, log=os.devnull):
        proc = subprocess.run([STRACE, "-f", "-qq", "-o", log, *strace_args, program],
                              input=keys, capture_output=True, cwd=self.dir, timeout=10,
                              env=traced_env())
        return proc.returncode, proc.stdout

    def trace_of(self, program, keys, syscalls, extra=()):
        """A traced run without faults (but the injections of `extra`), to
        find where each call falls; the caller puts its files back
        afterwards."""
        log = self.dir + ".trace"
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        code, _ = self.traced(["-e", "trace=" + syscalls, *extra], program, keys, log)
        self.assertEqual(code, 0)
        return Trace(log)

    def after(self, out, first):
        """The transcript lines from the one that starts with `first`."""
        lines = plain_lines(out)
        starts = [i for i, line in enumerate(lines) if line.startswith(first)]
        self.assertTrue(starts, f"{first!r} not in {lines}")
        return lines[starts[0]:]


# --- two editors on one dictionary ---

BASE = words(3000)
CHANGED = "WARNING: {} HAS CHANGED SINCE IT WAS LOADED"
# Every answer up to the save question: the name, no check, new words from
# the keyboard, one word, no deletion.
TO_THE_SAVE_QUESTION = b"english.dny\n\n\n\nzzzzz\n/end\n\n"


class TwoEditorsTest(FixtureTest):
    def setUp(self):
        super().setUp()
        self.name = dos(self.path("english.dny"))

    def fresh(self):
        for name in os.listdir(self.dir):
            os.remove(self.path(name))
        self.write("english.dny", dictionary(BASE))

    def solo_run_seconds(self):
        """How long one editing run takes here, start to end."""
        self.fresh()
        keys = piped_stdin(edit_keys("zzzzz"))
        start = time.monotonic()
        proc = self.spawn(WORDFIX, stdin=keys)
        os.close(keys)
        proc.communicate(timeout=10)
        self.assertEqual(proc.returncode, 0)
        return time.monotonic() - start

    def test_each_word_is_saved_or_its_editor_warned_at_any_timing(self):
        # The second editor starts at 30 moments spread over one run of the
        # first, as long as it takes here: as the first loads, while it
        # saves, and after it has ended.
        span = self.solo_run_seconds()
        for step in range(30):
            delay = span * step / 29
            with self.subTest(delay_ms=round(delay * 1000, 2)):
                self.fresh()
                editors = []
                for word in ("zzzza", "zzzzb"):
                    if editors:
                        time.sleep(delay)
                    keys = piped_stdin(edit_keys(word))
                    editors.append((word, self.spawn(WORDFIX, stdin=keys)))
                    os.close(keys)
                saved = []
                for word, proc in editors:
                    out, _ = proc.communicate(timeout=10)
                    lines = plain_lines(out)
                    ready = f"DICTIONARY {self.name} READY" in lines
                    warned = CHANGED.format(self.name) in lines
                    # An editor that found the file changed took the
                    # default N of the question and saved nothing; when the
                    # change was found after the scripted yes, the second
                    # question used up the last answer.
                    self.assertNotEqual(ready, warned, lines)
                    if ready:
                        saved.append(word)
                        self.assertEqual(proc.returncode, 0, lines)
                    else:
                        self.assertEqual(proc.returncode == 1, "END OF KEYBOARD INPUT" in lines,
                                         lines)
                        self.assertIn(proc.returncode, (0, 1), lines)
                # The first editor to take the lock finds the file as it
                # loaded it, so one save at least goes through; every word
                # that an editor reported saved is there.
                self.assertTrue(saved)
                self.assertEqual(self.read("english.dny"), dictionary(sorted(BASE + saved)))
                if len(saved) == 1:
                    self.assertEqual(self.read("english.bck"), dictionary(BASE))
                else:
                    self.assertIn(self.read("english.bck"),
                                  [dictionary(BASE + [w]) for w in saved])
                self.assertEqual(self.temporaries(), [])

    def test_a_save_between_the_question_and_the_answer_is_shown_and_asked_about(self):
        mine = dictionary(BASE + ["zzzzz"])
        theirs = dictionary(["aaaa"] + BASE)
        for answer, saved, backup in (
                # Yes again: my words replace theirs, which the backup keeps.
                ("y", mine, theirs),
                # No: their save stands, with its own backup.
                ("n", theirs, dictionary(BASE)),
                # Enter takes the default, which is now N.
                ("", theirs, dictionary(BASE))):
            with self.subTest(answer=answer):
                self.fresh()
                first = self.spawn(WORDFIX)
                question = f"CONFIRM SAVING THE CHANGES IN {self.name}"
                first.stdin.write(TO_THE_SAVE_QUESTION)
                first.stdin.flush()
                # The question is out while the editor waits for its answer;
                # the file was compared before that.
                seen = read_until(first.stdout, f"{question} (n,Y)?".encode(), timeout=10)
                # The question waits without the lock: a second editor saves.
                second = subprocess.run([WORDFIX], input=edit_keys("aaaa"), capture_output=True,
                                        cwd=self.dir, env=ENV, timeout=10)
                self.assertEqual(second.returncode, 0)
                self.assertIn(f"DICTIONARY {self.name} READY", plain_lines(second.stdout))
                first.stdin.write(b"y\n")
                first.stdin.flush()
                seen += read_until(first.stdout, (CHANGED.format(self.name) + "\n").encode(),
                                   timeout=10)
                out, _ = first.communicate(answer.encode() + b"\n\n", timeout=10)
                lines = self.after(seen + out, question)
                self.assertEqual(lines[:3], [
                    f"{question} (n,Y)? y",
                    CHANGED.format(self.name),
                    f"{question} (N,y)? {answer}".rstrip()])
                if answer == "y":
                    self.assertEqual(lines[3:9], [
                        "WAIT... BACKING UP THE OLD VERSION",
                        f"BACKUP {dos(self.path('english.bck'))} READY",
                        "WAIT... SAVING THE NEW VERSION",
                        f"DICTIONARY {self.name} READY",
                        f"CONTAINS {len(BASE) + 1} WORDS",
                        "AGAIN (from beginning) (N,y)?"])
                else:
                    self.assertEqual(lines[3], "AGAIN (from beginning) (N,y)?")
                self.assertEqual(first.returncode, 0)
                self.assertEqual(self.read("english.dny"), saved)
                self.assertEqual(self.read("english.bck"), backup)
                self.assertEqual(self.temporaries(), [])

    def test_the_save_question_is_shown_while_the_editor_waits_for_its_answer(self):
        # Someone who holds an editor at this question decides on what the
        # transcript shows, so the question must be there before the answer.
        self.fresh()
        editor = self.spawn(WORDFIX)
        editor.stdin.write(TO_THE_SAVE_QUESTION)
        editor.stdin.flush()
        read_until(editor.stdout, f"CONFIRM SAVING THE CHANGES IN {self.name} (n,Y)?".encode(),
                   timeout=5)


# --- a directory shared with another user ---

class SharedDirectoryTest(FixtureTest):
    """The editor run as nobody, in directories of root's and its own, on
    dictionaries of root's and its own. Root's files are writable by all,
    so that only the right to replace them by a rename is in question."""

    def setUp(self):
        super().setUp()
        self.prefix = other_user_command()
        if self.prefix is None:
            self.skipTest("needs root and setpriv or runuser to run as nobody")
        self.nobody = pwd.getpwnam("nobody")
        os.chmod(self.dir, 0o755)
        # A copy that nobody can run, wherever the build lies.
        self.program = self.path("wordfix")
        shutil.copy(WORDFIX, self.program)
        os.chmod(self.program, 0o755)

    def owner(self, who):
        return (0, 0) if who == "root" else (self.nobody.pw_uid, self.nobody.pw_gid)

    def place(self, path, data, who, mode):
        with open(path, "wb") as f:
            f.write(data)
        os.chown(path, *self.owner(who))
        os.chmod(path, mode)

    def test_only_what_nobody_may_replace_is_taken_and_backed_up(self):
        old = dictionary(["apple", "cat"])
        roots_backup = b"root's backup\r\n"
        for n, (comment, dir_owner, dir_mode, dict_owner, refused, backup_made) in enumerate((
                # Neither the file nor the directory is nobody's.
                ("root's dictionary, shared sticky directory", "root", 0o1777, "root", True, False),
                # The directory itself refuses nobody.
                ("root's dictionary, directory nobody cannot write", "root", 0o755, "root", True,
                 False),
                # The directory is nobody's: root's files in it may be replaced.
                ("root's dictionary, nobody's sticky directory", "nobody", 0o1777, "root", False,
                 True),
                # nobody's dictionary may be, root's backup beside it not.
                ("nobody's dictionary, shared sticky directory", "root", 0o1777, "nobody", False,
                 False))):
            with self.subTest(comment):
                work = self.path(f"case{n}")
                os.mkdir(work)
                os.chown(work, *self.owner(dir_owner))
                os.chmod(work, dir_mode)
                dny, bck = os.path.join(work, "english.dny"), os.path.join(work, "english.bck")
                self.place(dny, old, dict_owner, 0o666)
                self.place(bck, roots_backup, "root", 0o666)
                before = {p: os.stat(p) for p in (dny, bck)}
                keys = b"english.dny\n\x03\t" if refused else edit_keys("dog")
                proc = subprocess.run([*self.prefix, self.program], input=keys,
                                      capture_output=True, cwd=work, env=ENV, timeout=10)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                lines = plain_lines(proc.stdout)
                self.assertFalse([line for line in lines if "DISK FULL" in line], lines)
                if refused:
                    at = lines.index("NAME OF DICTIONARY? english.dny")
                    self.assertEqual(lines[at + 1], f"FILE {dos(dny)} NOT FOUND or IS PROTECTED")
                    self.assertNotIn("CHECK DICTIONARY (N,y)?", lines)
                    self.assertEqual(self.read(dny), old)
                else:
                    backup_lines = [f"BACKUP {dos(bck)} READY"] if backup_made else [
                        "FILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE",
                        f"BACKUP {dos(bck)} NOT MADE"]
                    expected = ["WAIT... BACKING UP THE OLD VERSION", *backup_lines,
                                "WAIT... SAVING THE NEW VERSION",
                                f"DICTIONARY {dos(dny)} READY", "CONTAINS 3 WORDS"]
                    self.assertEqual(self.after(proc.stdout, "WAIT... BACKING")[:len(expected)],
                                     expected)
                    self.assertEqual(self.read(dny), dictionary(["apple", "cat", "dog"]))
                    self.assertEqual(self.read(bck), old if backup_made else roots_backup)
                # What nobody may not replace, exactly as it was.
                kept = ([dny] if refused else []) + ([] if backup_made else [bck])
                for p in kept:
                    now = os.stat(p)
                    self.assertEqual((now.st_ino, now.st_uid, now.st_mode, now.st_mtime_ns),
                                     (before[p].st_ino, before[p].st_uid, before[p].st_mode,
                                      before[p].st_mtime_ns), p)
                self.assertEqual(sorted(os.listdir(work)), ["english.bck", "english.dny"])


# --- directories that not every editor can read ---

# An ordinary user beside nobody, known by number alone.
OTHER_UID = 54321
SMALL = words(20)


def as_user(uid, gid):
    """The command prefix that runs a program as `uid`, with no groups."""
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups"]


class Editor:
    """An editor started in `work` as a user, its transcript on a pipe,
    taken to the save question."""

    def __init__(self, test, prefix, program, work):
        self.proc = subprocess.Popen([*prefix, program], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=work,
                                     env=ENV)
        test.addCleanup(stop, self.proc)
        self.proc.stdin.write(TO_THE_SAVE_QUESTION)
        self.proc.stdin.flush()
        self.seen = read_until(self.proc.stdout, b"CONFIRM SAVING", timeout=10)
        while b"?" not in self.seen[self.seen.index(b"CONFIRM SAVING"):]:
            self.seen += read_until(self.proc.stdout, b"?", timeout=10)

    def answer(self):
        """Yes to the save; after a warning the default N, then no second
        cycle."""
        self.proc.stdin.write(b"y\n\n\n\n")
        self.proc.stdin.flush()

    def finish(self):
        out, _ = self.proc.communicate(timeout=10)
        return self.proc.returncode, plain_lines(self.seen + out)


class DropBoxTest(FixtureTest):
    """Three editors saving one dictionary in directories that some of them
    (0733, nobody's) or none of them (0333) can read, as users other than
    root: the lock holds for each of them alike."""

    CASES = (
        # Only the owner can read it: owner and others exclude each other.
        ("0733, the owner and two others", 0o733, "nobody", ("nobody", "other", "other")),
        # A drop box: nobody can read it.
        ("0333, three who cannot read it", 0o333, "root", ("nobody", "other", "nobody")),
    )

    def setUp(self):
        super().setUp()
        if other_user_command() is None or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv to run as other users")
        nobody = pwd.getpwnam("nobody")
        self.users = {"nobody": (nobody.pw_uid, nobody.pw_gid), "other": (OTHER_UID, OTHER_UID),
                      "root": (0, 0)}
        os.chmod(self.dir, 0o755)
        self.program = self.path("wordfix")
        shutil.copy(WORDFIX, self.program)
        os.chmod(self.program, 0o755)

    def work(self, name, mode, owner):
        work = self.path(name)
        os.mkdir(work)
        with open(os.path.join(work, "english.dny"), "wb") as f:
            f.write(dictionary(SMALL))
        os.chmod(os.path.join(work, "english.dny"), 0o666)
        os.chown(work, *self.users[owner])
        os.chmod(work, mode)
        return work

    def editors(self, work, who):
        return [Editor(self, as_user(*self.users[user]), self.program, work) for user in who]

    def outcome(self, work, editors):
        """Checks that every editor either saved or was warned, and that
        every word saved is in the dictionary; gives how many saved."""
        name = dos(os.path.join(work, "english.dny"))
        saved = []
        for word, editor in zip(("zzzzz",) * len(editors), editors):
            code, lines = editor.finish()
            ready = f"DICTIONARY {name} READY" in lines
            warned = CHANGED.format(name) in lines
            self.assertNotEqual(ready, warned, lines)
            self.assertEqual(code, 0, lines)
            if ready:
                saved.append(word)
        # Each editor adds the same word to the words it loaded: a second
        # save without a warning would be a save over the first.
        self.assertEqual(len(saved), 1)
        with open(os.path.join(work, "english.dny"), "rb") as f:
            self.assertEqual(f.read(), dictionary(SMALL + saved))
        self.assertEqual([n for n in os.listdir(work) if n.startswith(".wordkit-")], [])
        return len(saved)

    def test_answers_a_few_milliseconds_apart_lose_no_word_unwarned(self):
        rng = random.Random(20)

        def run(n):
            comment, mode, owner, who = self.CASES[n % len(self.CASES)]
            work = self.work(f"run{n}", mode, owner)
            editors = self.editors(work, who)
            for editor in editors:
                editor.answer()
                time.sleep(rng.uniform(0, 0.05))
            return comment, self.outcome(work, editors)

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            results = list(pool.map(run, range(50)))
        self.assertEqual(len(results), 50)

    def test_three_editors_held_at_the_commit_and_let_go_together(self):
        for comment, mode, owner, who in self.CASES:
            with self.subTest(comment):
                work = self.work(comment.split(",")[0], mode, owner)
                dictionary_path = os.path.join(work, "english.dny")
                editors = self.editors(work, who)
                # Holding the dictionary's lock holds each of them at the
                # commit, after its yes.
                with open(dictionary_path, "rb") as held:
                    fcntl.flock(held, fcntl.LOCK_EX)
                    for editor in editors:
                        editor.answer()
                    time.sleep(0.3)
                    self.assertEqual([e.proc.poll() for e in editors], [None] * 3)
                    self.assertEqual(sorted(os.listdir(work)), ["english.dny"])
                self.assertEqual(self.outcome(work, editors), 1)


def waits_in_open(pid):
    """Whether the process `pid` waits in an open (of a FIFO, for its other
    end)."""
    try:
        with open(f"/proc/{pid}/wchan") as f:
            if f.read() == "wait_for_partner":
                return True
        with open(f"/proc/{pid}/syscall") as f:
            # openat and open on x86-64, openat on the others.
            return f.read().split(" ")[0] in ("257", "2", "56")
    except OSError:
        return False


class ChangedAtTheQuestionTest(FixtureTest):
    """What another program does to the dictionary while the save question
    waits, seen by an editor that is not root where we are (root reads
    every file)."""

    def setUp(self):
        super().setUp()
        self.prefix, self.program = [], WORDFIX
        if os.geteuid() == 0:
            self.prefix = other_user_command()
            if self.prefix is None:
                self.skipTest("needs setpriv or runuser to run as nobody")
            nobody = pwd.getpwnam("nobody")
            os.chown(self.dir, nobody.pw_uid, nobody.pw_gid)
            self.program = self.path("wordfix")
            shutil.copy(WORDFIX, self.program)
            os.chmod(self.program, 0o755)
            self.owner = (nobody.pw_uid, nobody.pw_gid)
        else:
            self.owner = (os.geteuid(), os.getegid())
        self.name = dos(self.path("english.dny"))
        self.question = f"CONFIRM SAVING THE CHANGES IN {self.name}"

    def at_the_question(self):
        for name in os.listdir(self.dir):
            if name != "wordfix":
                os.remove(self.path(name))
        self.write("english.dny", dictionary(SMALL))
        os.chown(self.path("english.dny"), *self.owner)
        return Editor(self, self.prefix, self.program, self.dir)

    def test_a_dictionary_made_unreadable_is_warned_about_once(self):
        for answer, expected in (
                # Saved as over an old dictionary that cannot be opened.
                ("y", ["WAIT... BACKING UP THE OLD VERSION",
                       f"OLD DICTIONARY {self.name} CANNOT BE RESET",
                       f"BACKUP {dos(self.path('english.bck'))} NOT MADE",
                       "WAIT... SAVING THE NEW VERSION",
                       f"DICTIONARY {self.name} READY",
                       f"CONTAINS {len(SMALL) + 1} WORDS"]),
                # Nothing written.
                ("n", [])):
            with self.subTest(answer=answer):
                editor = self.at_the_question()
                os.chmod(self.path("english.dny"), 0o200)
                editor.proc.stdin.write(f"y\n{answer}\n\n".encode())
                code, lines = editor.finish()
                self.assertEqual(code, 0, lines)
                at = lines.index(f"{self.question} (n,Y)? y")
                self.assertEqual(lines[at + 1:at + 3 + len(expected)], [
                    CHANGED.format(self.name), f"{self.question} (N,y)? {answer}", *expected])
                self.assertEqual(lines[at + 3 + len(expected)], "AGAIN (from beginning) (N,y)?")
                saved = SMALL + ["zzzzz"] if answer == "y" else SMALL
                self.assertEqual(self.read("english.dny"), dictionary(saved))
                # The new version takes the old one's permissions; no backup.
                self.assertEqual(stat.S_IMODE(os.stat(self.path("english.dny")).st_mode), 0o200)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["english.dny", *(["wordfix"] if self.prefix else [])])

    def test_a_fifo_put_in_its_place_is_never_opened(self):
        editor = self.at_the_question()
        os.remove(self.path("english.dny"))
        os.mkfifo(self.path("english.dny"))
        # A writer that waits for a reader to open the FIFO.
        writer = subprocess.Popen(["sh", "-c", "echo word > english.dny"], cwd=self.dir)
        self.addCleanup(stop, writer)
        wait_until(lambda: waits_in_open(writer.pid), 10, "the writer never waits for a reader")
        editor.proc.stdin.write(b"y\ny\n\n")
        code, lines = editor.finish()
        self.assertEqual(code, 0, lines)
        at = lines.index(f"{self.question} (n,Y)? y")
        self.assertEqual(lines[at + 1:at + 10], [
            CHANGED.format(self.name),
            f"{self.question} (N,y)? y",
            "WAIT... BACKING UP THE OLD VERSION",
            f"OLD DICTIONARY {self.name} CANNOT BE RESET",
            f"BACKUP {dos(self.path('english.bck'))} NOT MADE",
            "WAIT... SAVING THE NEW VERSION",
            "FILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE",
            f"NEW VERSION {self.name} NOT MADE",
            "AGAIN (from beginning) (N,y)?"])
        # The writer still waits for its reader.
        with self.assertRaises(subprocess.TimeoutExpired):
            writer.wait(timeout=0.5)
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("english.dny")).st_mode))


@unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
class DeviceDictionaryTest(FixtureTest):
    def test_a_device_is_written_without_lock_temporary_or_rename(self):
        os.mkdir(self.path("sub"))
        for typed in ("nul", "sub\\nul.dny"):
            with self.subTest(typed):
                log = self.dir + ".trace"
                self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
                code, out = self.traced(
                    ["-o", log, "-e", "trace=flock,rename,renameat,renameat2,link,linkat,openat"],
                    WORDFIX, edit_keys("zzzzz", typed))
                self.assertEqual(code, 0)
                self.assertEqual(self.after(out, "WAIT... SAVING")[1].split(" ")[0], "DICTIONARY")
                calls = [(name, args) for name, _, args, _ in Trace(log).calls]
                self.assertTrue(calls)
                self.assertEqual([c for c in calls if c[0] != "openat"], [])
                self.assertEqual([c for c in calls if "O_CREAT" in c[1] or "O_TMPFILE" in c[1]],
                                 [])
                self.assertEqual(self.tree(), {"sub": None})


@unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
class RemovedDirectoryTest(FixtureTest):
    """The directory of a link's target, which holds the dictionary and its
    backup, removed as the backup is begun: no read-only file, no full
    disk."""

    def reset(self):
        shutil.rmtree(self.path("other"), ignore_errors=True)
        for name in os.listdir(self.dir):
            os.remove(self.path(name))
        os.mkdir(self.path("other"))
        self.write("other/english.dny", dictionary(SMALL))
        os.symlink("other/english.dny", self.path("english.dny"))

    def test_the_backup_and_the_new_version_are_not_made_and_the_cycle_goes_on(self):
        self.reset()
        trace = self.trace_of(WORDFIX, edit_keys("zzzzz"), "openat")
        opens = [(number, args) for name, number, args, result in trace.calls
                 if name == "openat" and result >= 0]
        # The first file made is the backup's copy; the old dictionary was
        # opened for it just before.
        creating = next(i for i, (_, args) in enumerate(opens)
                        if "O_CREAT" in args or "O_TMPFILE" in args)
        self.reset()
        log = self.dir + ".delayed"
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        open(log, "w").close()
        proc = subprocess.Popen(
            [STRACE, "-qq", "-o", log, "-e", "trace=openat",
             "-e", f"inject=openat:delay_enter=1500000:when={opens[creating][0]}", WORDFIX],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
            env=traced_env())
        self.addCleanup(stop, proc)
        proc.stdin.write(edit_keys("zzzzz"))
        proc.stdin.flush()

        def at_the_delay():
            with open(log, encoding="utf-8", errors="replace") as f:
                return f.read().count("openat(") >= opens[creating - 1][0]

        wait_until(at_the_delay, 10, "the backup is never begun")
        shutil.rmtree(self.path("other"))
        out, _ = proc.communicate(timeout=10)
        self.assertEqual(proc.returncode, 0)
        backup = dos(self.dir) + "\\other\\english.bck"
        # The dictionary keeps the link's name, its backup lies beside the
        # target.
        name = dos(self.dir) + "\\english.dny"
        self.assertEqual(self.after(out, "WAIT... BACKING")[:5], [
            "WAIT... BACKING UP THE OLD VERSION",
            f"BACKUP {backup} NOT MADE",
            "WAIT... SAVING THE NEW VERSION",
            f"NEW VERSION {name} NOT MADE",
            "AGAIN (from beginning) (N,y)?"])
        self.assertIn(b"\aBACKUP ", out)
        self.assertIn(b"\aNEW VERSION ", out)
        # Only the link is left, leading nowhere.
        self.assertEqual(os.listdir(self.dir), ["english.dny"])
        self.assertFalse(os.path.exists(self.path("english.dny")))


@unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
class NameTakenAtTheInstallTest(FixtureTest):
    def test_a_file_made_where_none_was_is_kept_and_warned_about(self):
        self.write("english.dny", dictionary(SMALL))
        log = self.dir + ".installs"
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        # Each call that gives a name to a new file waits a second first.
        proc = subprocess.Popen(
            [STRACE, "-qq", "-o", log, "-e", "trace=rename,renameat,renameat2,linkat",
             "-e", "inject=rename,renameat,renameat2,linkat:delay_enter=1000000", WORDFIX],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
            env=traced_env())
        self.addCleanup(stop, proc)
        proc.stdin.write(TO_THE_SAVE_QUESTION)
        proc.stdin.flush()
        seen = read_until(proc.stdout, b"CONFIRM SAVING", timeout=10)
        # Gone while the question waits: after its warning, a yes saves
        # where there is no file, and no lock guards a name without one.
        os.remove(self.path("english.dny"))
        proc.stdin.write(b"y\ny\n")
        proc.stdin.flush()

        def installing():
            with open(log, encoding="utf-8", errors="replace") as f:
                return '"english.dny"' in f.read()

        wait_until(installing, 10, "the new version is never installed")
        theirs = dictionary(["theirs"])
        self.write("english.dny", theirs)
        out, _ = proc.communicate(b"\n\n", timeout=10)
        self.assertEqual(proc.returncode, 0)
        name = dos(self.path("english.dny"))
        question = f"CONFIRM SAVING THE CHANGES IN {name} (N,y)?"
        self.assertEqual(self.after(seen + out, "WAIT... SAVING")[:4], [
            "WAIT... SAVING THE NEW VERSION",
            CHANGED.format(name),
            question,
            "AGAIN (from beginning) (N,y)?"])
        self.assertEqual(self.read("english.dny"), theirs)
        self.assertEqual(sorted(os.listdir(self.dir)), ["english.dny"])


class ReadOnlyMountTest(FixtureTest):
    """A file system mounted read-only, where even root replaces nothing."""

    def setUp(self):
        super().setUp()
        mount_tmpfs(self, self.dir, "64k")
        self.write("english.dny", dictionary(["apple", "cat"]))
        self.write("first.dny", dictionary(["ant"]))
        self.write("second.dny", dictionary(["bee"]))
        self.write("out.dny", dictionary(["old"]))
        subprocess.run(["mount", "-o", "remount,ro", self.dir], check=True, timeout=10)

    def test_nothing_there_is_taken_for_replacing(self):
        before = self.tree()
        proc = subprocess.run([WORDFIX], input=b"english.dny\n\x03\t", capture_output=True,
                              cwd=self.dir, env=ENV, timeout=10)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(self.after(proc.stdout, "NAME OF DICTIONARY?")[:2], [
            "NAME OF DICTIONARY? english.dny",
            f"FILE {dos(self.path('english.dny'))} NOT FOUND or IS PROTECTED"])
        for name, overwrite in (("out.dny", True), ("new.dny", False)):
            with self.subTest(name):
                proc = subprocess.run([WORDJOIN], input=merge_keys(name, overwrite),
                                      capture_output=True, cwd=self.dir, env=ENV, timeout=10)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                lines = plain_lines(proc.stdout)
                self.assertEqual(self.after(proc.stdout, "ECHO NEW WORDS")[:3], [
                    "ECHO NEW WORDS (n,Y)? n",
                    f"ACCESS TO {dos(self.path(name))} DENIED BY MS-DOS",
                    "AGAIN (from beginning) (N,y)? n"])
                self.assertFalse([line for line in lines if "DISK FULL" in line], lines)
        self.assertEqual(self.tree(), before)


class TwoFileSystemsTest(FixtureTest):
    """Two fresh tmpfs in a mount namespace of the test's own, which goes
    with the process that holds it: the first file of each has the same
    inode number, and so have their roots. Files and directories are told
    apart by device and inode together."""

    def setUp(self):
        super().setUp()
        self.a, self.b = self.path("a"), self.path("b")
        os.mkdir(self.a)
        os.mkdir(self.b)
        if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("nsenter"):
            self.skipTest("mounting in a mount namespace needs root, unshare and nsenter")
        holder = subprocess.Popen(
            ["unshare", "-m", "--propagation", "private", "sh", "-c",
             'mount -t tmpfs -o size=1m tmpfs "$1" && mount -t tmpfs -o size=1m tmpfs "$2"'
             ' && echo mounted && exec sleep 60', "sh", self.a, self.b],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(stop, holder)
        try:
            read_until(holder.stdout, b"mounted\n", timeout=10)
        except AssertionError:
            holder.wait(timeout=10)
            self.skipTest("cannot mount a tmpfs in a mount namespace here: "
                          + holder.stderr.read().decode(errors="replace").strip())
        self.holder = holder
        # The namespace's files, seen from outside it.
        self.inside = f"/proc/{holder.pid}/root"

    def seen(self, path):
        return self.inside + path

    def run_inside(self, program, keys):
        """The program run in the namespace, in the first file system."""
        return subprocess.run(
            ["nsenter", "-t", str(self.holder.pid), "-m", "sh", "-c", 'cd "$1" && exec "$2"', "sh",
             self.a, program], input=keys, capture_output=True, env=ENV, timeout=10)

    def test_same_inode_on_another_file_system_is_another_file(self):
        # The first file made on each file system: a word file beside the
        # link, and the dictionary that the link leads to.
        with open(self.seen(os.path.join(self.a, "words.txt")), "wb") as f:
            f.write(b"dog\n")
        old = dictionary(["cat"])
        with open(self.seen(os.path.join(self.b, "english.dny")), "wb") as f:
            f.write(old)
        os.symlink(os.path.join(self.b, "english.dny"), self.seen(os.path.join(self.a, "link.dny")))
        pairs = [os.stat(self.seen(os.path.join(self.a, "words.txt"))),
                 os.stat(self.seen(os.path.join(self.b, "english.dny"))),
                 os.stat(self.seen(self.a)), os.stat(self.seen(self.b))]
        if pairs[0].st_ino != pairs[1].st_ino or pairs[2].st_ino != pairs[3].st_ino:
            self.skipTest("the two file systems numbered their inodes differently")
        self.assertNotEqual(pairs[0].st_dev, pairs[1].st_dev)

        proc = self.run_inside(WORDFIX, b"link.dny\n\n\nn\nwords.txt\n\n\n\n")
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertEqual(self.after(proc.stdout, "NEW WORDS FROM")[:8], [
            "NEW WORDS FROM WHICH FILE? words.txt",
            "ENTERED dog",
            "DELETE (SOME) OLD WORDS (N,y)?",
            f"CONFIRM SAVING THE CHANGES IN {dos(self.a)}\\link.dny (n,Y)?",
            "WAIT... BACKING UP THE OLD VERSION",
            f"BACKUP {dos(self.b)}\\english.bck READY",
            "WAIT... SAVING THE NEW VERSION",
            f"DICTIONARY {dos(self.a)}\\link.dny READY"])
        # The backup lies beside the link's target, on its file system.
        self.assertEqual(sorted(os.listdir(self.seen(self.a))), ["link.dny", "words.txt"])
        self.assertEqual(sorted(os.listdir(self.seen(self.b))), ["english.bck", "english.dny"])
        self.assertTrue(os.path.islink(self.seen(os.path.join(self.a, "link.dny"))))
        with open(self.seen(os.path.join(self.b, "english.dny")), "rb") as f:
            self.assertEqual(f.read(), dictionary(["cat", "dog"]))
        with open(self.seen(os.path.join(self.b, "english.bck")), "rb") as f:
            self.assertEqual(f.read(), old)

    def test_same_name_in_a_directory_of_the_same_inode_is_another_file(self):
        # A merged file still to be made under an input's name, in the root
        # of the other file system.
        for name, words_in in (("first.dny", ["ant"]), ("second.dny", ["bee"])):
            with open(self.seen(os.path.join(self.a, name)), "wb") as f:
                f.write(dictionary(words_in))
        if os.stat(self.seen(self.a)).st_ino != os.stat(self.seen(self.b)).st_ino:
            self.skipTest("the two file systems numbered their inodes differently")
        proc = self.run_inside(WORDJOIN, merge_keys("..\\b\\first.dny"))
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertEqual(self.after(proc.stdout, "NAME FOR MERGED")[:5], [
            "NAME FOR MERGED DICTIONARY? ..\\b\\first.dny",
            "ECHO NEW WORDS (n,Y)? n",
            "Wait ...",
            f"FILE {dos(self.b)}\\first.dny READY",
            "CONTAINS 2 WORDS"])
        with open(self.seen(os.path.join(self.b, "first.dny")), "rb") as f:
            self.assertEqual(f.read(), dictionary(["ant", "bee"]))


# --- inputs that change while they are merged ---

@unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
class InputChangedDuringMergeTest(FixtureTest):
    FIRST = dictionary(words(40000, "a"))  # 320,000 bytes: five reads of the merger
    SECOND = dictionary(words(50, "b"))
    OLD = b"old\r\nwords\r\n"

    def truncate(self):
        # At a line end, so that what is left is a dictionary still.
        os.truncate(self.path("first.dny"), len(self.FIRST) // 2)

    def grow(self):
        with open(self.path("first.dny"), "ab") as f:
            f.write(b"zzzzz\r\n")

    def rewrite(self):
        # The same size, other words near the end.
        with open(self.path("first.dny"), "r+b") as f:
            f.seek(len(self.FIRST) - 16)
            f.write(b"azzzzy\r\nazzzzz\r\n")

    def test_a_changed_input_discards_the_merged_file(self):
        for comment, change, earlier in (
                ("cut short", self.truncate, None),
                ("grown", self.grow, self.OLD),
                ("rewritten in place at the same size", self.rewrite, self.OLD)):
            with self.subTest(comment):
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                self.write("first.dny", self.FIRST)
                self.write("second.dny", self.SECOND)
                if earlier is not None:
                    self.write("out.dny", earlier)
                # Each read of the first input waits 60 ms once it is done,
                # so the merge runs for a third of a second; the change
                # comes once the first read is logged. The input is opened
                # by its name in its directory.
                log = self.dir + ".reads"
                self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
                open(log, "w").close()
                proc = subprocess.Popen(
                    [STRACE, "-f", "-qq", "-o", log, "-e", "trace=read",
                     "-e", "inject=read:delay_exit=60000", "-P", self.path("first.dny"),
                     "-P", self.dir, WORDJOIN],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    cwd=self.dir, env=traced_env())
                self.addCleanup(stop, proc)
                proc.stdin.write(merge_keys(overwrite=earlier is not None))
                proc.stdin.flush()
                wait_until(lambda: os.path.getsize(log) > 0, 10, "the first input is never read")
                change()
                out, _ = proc.communicate(timeout=10)
                text = out.decode()
                first, merged = dos(self.path("first.dny")), dos(self.path("out.dny"))
                self.assertTrue(text.endswith(
                    f"Wait ...\nFATAL ERROR: {first} CHANGED DURING THE MERGE\n"
                    f"\aFILE {merged} DISCARDED, WORDJOIN ABORTED\n"), text)
                self.assertNotIn(f"FILE {merged} READY", text)
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(os.path.exists(self.path("out.dny")), earlier is not None)
                if earlier is not None:
                    self.assertEqual(self.read("out.dny"), earlier)
                self.assertEqual(self.temporaries(), [])


# --- the merged file's name while the merge runs ---

@unittest.skipUnless(STRACE, "strace is missing or cannot trace here")
class MergedNameChangedDuringMergeTest(FixtureTest):
    """out.dny exists at its prompt and the user agrees to overwrite it; the
    merge is stopped once it has read its inputs to their ends and closed
    them, just before it locks its directory for the install, and meanwhile
    something happens to out.dny. Only what the prompt saw is replaced
    without asking."""

    OLD = dictionary(words(100, "m"))

    def merge_while(self, change, answers):
        self.write("first.dny", dictionary(words(50, "a")))
        self.write("second.dny", dictionary(words(50, "b")))
        self.write("out.dny", self.OLD)
        keys = ["first.dny", "second.dny", "out.dny", "y", "n", *answers, "n"]
        keys = ("\r".join(keys) + "\r").encode()
        # The last close of the second input is the merge's, after its end.
        calls = ["-e", "trace=close", "-P", self.path("second.dny")]
        log = self.dir + ".calls"
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        self.traced(calls, WORDJOIN, keys, log)
        with open(log) as f:
            closes = sum(1 for line in f if "close(" in line)
        self.write("out.dny", self.OLD)
        proc = subprocess.Popen(
            [STRACE, "-f", "-qq", "-o", log, *calls,
             "-e", f"inject=close:signal=STOP:when={closes}", WORDJOIN],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            cwd=self.dir, env=traced_env())
        self.addCleanup(stop, proc)
        proc.stdin.write(keys)
        proc.stdin.flush()

        def stopped():
            with open(log) as f:
                for line in f:
                    if "stopped by SIGSTOP" in line:
                        return int(line.split()[0])
            return None
        pid = wait_until(stopped, 10, "the merge never stops after its inputs")
        change()
        os.kill(pid, signal.SIGCONT)
        out, _ = proc.communicate(timeout=10)
        self.assertEqual(proc.returncode, 0)
        return self.after(out, "Wait ...")

    def test_a_save_by_the_editor_is_kept(self):
        def save():
            editor = subprocess.run([WORDFIX], input=edit_keys("kiwi", "out.dny"),
                                    capture_output=True, cwd=self.dir, timeout=10, env=ENV)
            self.assertIn(f"DICTIONARY {dos(self.path('out.dny'))} READY",
                          plain_lines(editor.stdout))
        lines = self.merge_while(save, [""])
        self.assertEqual(lines[:3], ["Wait ...", f"FILE {dos(self.path('out.dny'))} ALREADY EXISTS",
                                     "OVERWRITE (N,y)?"])
        self.assertEqual(lines[3], "AGAIN (from beginning) (N,y)? n")
        saved = dictionary(sorted(words(100, "m") + ["kiwi"]))
        self.assertEqual(self.read("out.dny"), saved)
        self.assertEqual(self.read("out.bck"), self.OLD)
        self.assertEqual(self.temporaries(), [])

    def test_what_cannot_be_replaced_any_more_is_denied(self):
        out = self.path("out.dny")
        for comment, change, kept in (
                ("made read-only", lambda: os.chmod(out, 0o444), stat.S_ISREG),
                ("a FIFO in its place", lambda: (os.remove(out), os.mkfifo(out)), stat.S_ISFIFO)):
            with self.subTest(comment):
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                lines = self.merge_while(change, [])
                name = dos(out)
                self.assertEqual(lines[:3], [
                    "Wait ...", f"ACCESS TO {name} DENIED BY MS-DOS",
                    "AGAIN (from beginning) (N,y)? n"])
                self.assertTrue(kept(os.lstat(out).st_mode))
                if comment == "made read-only":
                    self.assertEqual(self.read("out.dny"), self.OLD)
                    self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), 0o444)
                # Listed, not read: a FIFO would block the reading.
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["first.dny", "out.dny", "second.dny"])


# --- a signal as a temporary file is created ---

# Every link refused, as where the descriptor may not be linked and /proc
# is missing: temporaries get a hidden name from the start.
NO_LINKS = ["-e", "inject=linkat:error=ENOENT:when=1+"]


def creating_opens(trace, named):
    """when= numbers of the openat calls that made a temporary file: with a
    hidden name, or without a name (those tried first, also where the file
    cannot be linked afterwards)."""
    return [number for name, number, args, result in trace.calls
            if name == "openat" and result >= 0 and
            (".wordkit-" in args and "O_CREAT" in args if named else "O_TMPFILE" in args)]


@unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
class SignalDuringCreationTest(FixtureTest):
    OLD = dictionary(words(200))
    EARLIER = b"earlier backup\r\n"
    MERGED_BEFORE = b"old\r\nwords\r\n"

    def reset(self):
        for name in os.listdir(self.dir):
            os.remove(self.path(name))
        self.write("english.bck", self.EARLIER)
        self.write("english.dny", self.OLD)
        self.write("first.dny", dictionary(words(100, "a")))
        self.write("second.dny", dictionary(words(100, "b")))
        self.write("out.dny", self.MERGED_BEFORE)

    def test_a_term_signal_at_the_creating_open_leaves_no_temporary(self):
        runs = {"editor": (WORDFIX, edit_keys("zzzzz")),
                "merger": (WORDJOIN, merge_keys(overwrite=True))}
        log = self.dir + ".fault"
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        for way, extra in (("no name", []), ("a hidden name", NO_LINKS)):
            cases = []
            for program, keys in runs.values():
                self.reset()
                cases.append(creating_opens(self.trace_of(program, keys, "openat,linkat", extra),
                                            named=bool(extra)))
            editor_opens, merger_opens = cases
            # The backup's copy and the new version; the merged file.
            self.assertEqual(len(editor_opens), 2)
            self.assertEqual(len(merger_opens), 1)
            for comment, (program, keys), when, finished in (
                    ("the backup's copy", runs["editor"], editor_opens[0], {}),
                    # The backup was made before the signal came.
                    ("the new version", runs["editor"], editor_opens[1],
                     {"english.bck": self.OLD}),
                    ("the merged file", runs["merger"], merger_opens[0], {})):
                with self.subTest(comment, way=way):
                    self.reset()
                    before = self.tree()
                    code, _ = self.traced(["-e", "trace=openat,unlinkat,linkat",
                                           "-e", f"inject=openat:signal=TERM:when={when}",
                                           *extra], program, keys, log)
                    self.assertEqual(code, -15)
                    trace = Trace(log)
                    created = [args for name, number, args, result in trace.calls
                               if name == "openat" and number == when]
                    self.assertEqual(len(created), 1)
                    removed = [args.split('"')[1] for name, _, args, result in trace.calls
                               if name == "unlinkat" and result == 0]
                    if extra:
                        # The temporary was made under its name, and the
                        # handler of the signal took it away again.
                        name = created[0].split('"')[1]
                        self.assertTrue(name.startswith(".wordkit-"), created)
                        self.assertIn(name, removed)
                    else:
                        # Made without a name: nothing to take away.
                        self.assertIn("O_TMPFILE", created[0])
                        self.assertEqual(removed, [])
                    self.assertEqual(self.tree(), dict(before, **finished))


# --- a failed sync of the directory after a rename ---

@unittest.skipUnless(STRACE, "strace is not installed or cannot trace here")
class DirectorySyncFailureTest(FixtureTest):
    OLD = dictionary(words(200))
    NEW = dictionary(words(200) + ["zzzzz"])
    EARLIER = b"earlier backup\r\n"
    MERGED_BEFORE = b"old\r\nwords\r\n"
    SYSCALLS = "openat,fsync,renameat,renameat2"

    def reset(self, merged_before=True):
        for name in os.listdir(self.dir):
            os.remove(self.path(name))
        self.write("english.dny", self.OLD)
        self.write("english.bck", self.EARLIER)
        self.write("first.dny", dictionary(words(100, "a")))
        self.write("second.dny", dictionary(words(100, "b")))
        if merged_before:
            self.write("out.dny", self.MERGED_BEFORE)

    def directory_sync_after(self, trace, target):
        """when= number of the fsync that makes the rename to `target`
        durable: the first successful one after it."""
        renamed = [i for i, (name, _, args, result) in enumerate(trace.calls)
                   if name in ("renameat", "renameat2") and f'"{target}"' in args and result == 0]
        self.assertEqual(len(renamed), 1, target)
        for name, number, _, result in trace.calls[renamed[0] + 1:]:
            if name == "fsync" and result == 0:
                return number
        raise AssertionError(f"no fsync after the rename to {target}")

    def test_the_editor_reports_a_failed_close(self):
        keys = edit_keys("zzzzz")
        self.reset()
        trace = self.trace_of(WORDFIX, keys, self.SYSCALLS)
        for target, first, dictionaries, backups in (
                # The backup has taken its name; the dictionary is untouched.
                ("english.bck", "WAIT... BACKING", (self.OLD,), (self.EARLIER, self.OLD)),
                # The new version has taken its name, after a whole backup.
                ("english.dny", "WAIT... SAVING", (self.OLD, self.NEW), (self.OLD,))):
            with self.subTest(target):
                self.reset()
                when = self.directory_sync_after(trace, target)
                code, out = self.traced(["-e", "trace=fsync",
                                         "-e", f"inject=fsync:error=EIO:when={when}"],
                                        WORDFIX, keys)
                self.assertEqual(code, 0)
                self.assertEqual(self.after(out, first)[1:], [
                    f"FAILED TO CLOSE {dos(self.path(target))} PROPERLY",
                    "DISK FULL(?), FILE MAY BE TRUNCATED",
                    "Wait... releasing dynamic memory",
                    ""])
                self.assertIn(self.read("english.dny"), dictionaries)
                self.assertIn(self.read("english.bck"), backups)
                self.assertEqual(self.temporaries(), [])

    def test_the_merger_reports_a_failed_close(self):
        merged = dictionary(sorted(words(100, "a") + words(100, "b")))
        for comment, merged_before in (("over an earlier file", True), ("a new name", False)):
            with self.subTest(comment):
                keys = merge_keys(overwrite=merged_before)
                self.reset(merged_before)
                when = self.directory_sync_after(self.trace_of(WORDJOIN, keys, self.SYSCALLS),
                                                 "out.dny")
                self.reset(merged_before)
                code, out = self.traced(["-e", "trace=fsync",
                                         "-e", f"inject=fsync:error=EIO:when={when}"],
                                        WORDJOIN, keys)
                self.assertEqual(code, 0)
                name = dos(self.path("out.dny"))
                self.assertTrue(out.decode().endswith(
                    f"Wait ...\nFAILED TO CLOSE {name} PROPERLY\n"
                    "DISK FULL(?), FILE MAY BE TRUNCATED\n"), out.decode())
                self.assertIn(self.read("out.dny"),
                              (self.MERGED_BEFORE, merged) if merged_before else (merged,))
                self.assertEqual(self.temporaries(), [])


# --- merged names that lead nowhere ---

class NowhereTest(FixtureTest):
    def test_a_name_in_no_directory_is_denied_and_makes_nothing(self):
        self.write("first.dny", dictionary(["ant", "cat"]))
        self.write("second.dny", dictionary(["bee"]))
        self.write("file.dny", dictionary(["fig"]))
        before = self.tree()
        for typed, shown in (
                # A directory that does not exist.
                ("NODIR\\OUT.DNY", dos(self.path("nodir", "out.dny"))),
                # A drive that does not exist.
                ("D:\\Out.Dny", "d:\\out.dny"),
                # A regular file where a directory would be.
                ("file.dny\\out.dny", dos(self.path("file.dny")) + "\\out.dny")):
            with self.subTest(typed):
                proc = subprocess.run([WORDJOIN], input=merge_keys(typed), capture_output=True,
                                      cwd=self.dir, env=ENV, timeout=10)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(self.after(proc.stdout, "NAME FOR MERGED")[:4], [
                    f"NAME FOR MERGED DICTIONARY? {typed}",
                    "ECHO NEW WORDS (n,Y)? n",
                    f"ACCESS TO {shown} DENIED BY MS-DOS",
                    "AGAIN (from beginning) (N,y)? n"])
                self.assertNotIn("WARNING: NOT A .DNY FILE", plain_lines(proc.stdout))
                proc = subprocess.run([WORDFIX], input=typed.encode() + b"\n\x03\t",
                                      capture_output=True, cwd=self.dir, env=ENV, timeout=10)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(self.after(proc.stdout, "NAME OF DICTIONARY?")[:2], [
                    f"NAME OF DICTIONARY? {typed}",
                    f"FILE {shown} NOT FOUND or IS PROTECTED"])
                self.assertEqual(self.tree(), before)


if __name__ == "__main__":
    unittest.main()
