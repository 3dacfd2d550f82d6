"""Both programs in a real terminal emulator (tmux, 80 x 25), tried as a new
user would: the screen layout and colours, the line editor's keys, the abort
key, scrolling, and the terminal restored on every way out."""

import os
import re
import shutil
import signal
import tempfile
import time
import unittest

from harness import WORDFIX, WORDJOIN, Terminal, under_gnu_screen, wait_until

RULE = "\u2550" * 80
ESC = "\x1b"
UP, LEFT, RIGHT, HOME, END = ESC + "[A", ESC + "[D", ESC + "[C", ESC + "[H", ESC + "[F"
INS, DEL = ESC + "[2~", ESC + "[3~"
PROMPT = "NAME OF DICTIONARY? "


class WordfixTerminalTest(unittest.TestCase):
    def setUp(self):
        self.term = Terminal(WORDFIX)
        self.addCleanup(self.term.close)
        self.term.wait_for_row(5, PROMPT.rstrip())

    def type(self, text, then):
        """Types `text` and waits until row 5 shows the prompt and `then`."""
        self.term.send(text)
        self.term.wait_for_row(5, (PROMPT + then).rstrip())

    def test_screen_layout_and_colours(self):
        rows = self.term.rows()
        self.assertEqual(len(rows), 25)
        self.assertTrue(rows[0].startswith("WORDlist FIXer, Ver 2.4"))
        self.assertTrue(rows[1].rstrip().endswith("    17-Mar-96"))
        self.assertEqual(rows[2], RULE)
        self.assertEqual(rows[3].rstrip(), "Wait... reserving dynamic memory")
        self.assertEqual(rows[24].strip(), "")
        self.assertEqual(self.term.cursor(), (len(PROMPT) + 1, 5))
        cells = self.term.cells()
        for row in (0, 3, 4):
            for cell in cells[row][:10]:
                self.assertEqual((cell.fg, cell.bg), (93, 40), f"row {row + 1}")

    def wait_for_output(self, data, after):
        """Waits until the program has sent `data` after the first `after`
        bytes of its output."""
        wait_until(lambda: data in self.term.output()[after:], 10, f"{data!r} not sent")

    def test_line_editor_keys(self):
        self.type("abc", "abc")
        self.type(LEFT + LEFT + "X", "aXbc")
        # Overwrite mode shows an underline cursor, insert mode a block.
        sent = len(self.term.output())
        self.type(INS + "Y", "aXYc")
        self.wait_for_output(b"\x1b[3 q", sent)
        sent = len(self.term.output())
        self.type(INS + HOME + "Z", "ZaXYc")   # insert again, at the start
        self.wait_for_output(b"\x1b[1 q", sent)
        self.type(END + "!", "ZaXYc!")
        self.type("\x7f", "ZaXYc")             # Backspace
        self.type(HOME + DEL, "aXYc")
        self.type(RIGHT + RIGHT + DEL, "aXc")
        self.type(ESC, "")
        self.type(UP, "aXc")                  # Esc made the typed text the recall text

    def test_keys_that_arrive_together_are_the_keys_typed(self):
        # Esc and the keys after it in one burst, as pasted or over a
        # lagging link: Esc clears the line, then the keys are typed.
        self.type("abc", "abc")
        self.type(ESC + "/end", "/end")
        # rxvt's Alt-Left, ESC ESC [ D, is Left, modifier ignored.
        self.type(ESC + LEFT + "X", "/enXd")
        # The house is the character 127.
        self.type(END + "\u2302", "/enXd\u2302")
        self.assertEqual(self.term.output().count(b"\x07"), 0)

    def test_a_full_line_beeps(self):
        bells = self.term.output().count(b"\x07")
        self.term.send("x" * 60)
        self.term.wait_for_row(5, PROMPT + "x" * 59)
        wait_until(lambda: self.term.output().count(b"\x07") != bells, 5, "no bell")
        self.assertEqual(self.term.output().count(b"\x07"), bells + 1)
        self.assertEqual(self.term.cursor(), (80, 5))

    def test_abort_cancelled_by_an_arrow_then_confirmed_with_tab(self):
        self.type("abc", "abc")
        self.term.send("\x03")
        self.term.wait_for_row(7, "Press TAB to confirm, any other key to cancel")
        self.assertEqual(self.term.rows()[5].rstrip(), "You requested program abort")
        self.term.send(UP)
        self.term.wait_for_row(8, PROMPT.rstrip())
        self.term.send("\x03")
        self.term.wait_for_row(10, "Press TAB to confirm, any other key to cancel")
        self.term.send("\t")
        self.assertEqual(self.term.exit_code(), 0)
        rows = self.term.rows()
        self.assertRegex(rows[10], r"^ DATE: .*   ELAPSED: \d\d:\d\d:\d\d\.\d\d")
        before, after = self.term.stty()
        self.assertEqual(before, after)

    def wait_for_output_count(self, data, count):
        wait_until(lambda: self.term.output().count(data) >= count, 10,
                   f"{data!r} not sent {count} times")

    def test_the_window_scrolls_below_the_banner(self):
        # Each cancelled abort adds three rows; twelve of them pass row 24.
        for i in range(12):
            self.term.send("\x03")
            self.wait_for_output_count(b"Press TAB to confirm", i + 1)
            self.term.send("x")
            self.wait_for_output_count(b"NAME OF DICTIONARY?", i + 2)
        rows = self.term.wait_for_row(24, PROMPT.rstrip())
        self.assertEqual(rows[2], RULE)
        self.assertTrue(rows[0].startswith("WORDlist FIXer"))
        self.assertEqual(rows[24].strip(), "")
        self.assertEqual(rows[22].rstrip(), "Press TAB to confirm, any other key to cancel")
        self.assertEqual(rows[21].rstrip(), "You requested program abort")
        # Scrolling sends line feeds, not repaints of the window.
        self.assertEqual(self.term.output().count(b"Wait... reserving"), 1)


class SignalTest(unittest.TestCase):
    def test_terminal_restored_after_signals(self):
        for program in (WORDFIX, WORDJOIN):
            for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
                with self.subTest(program=os.path.basename(program), signal=sig.name):
                    with Terminal(program) as term:
                        term.wait_for_row(5, "NAME OF DICTIONARY?" if program == WORDFIX
                                          else "FIRST DICTIONARY ?")
                        term.send("ab" + INS)
                        time.sleep(0.1)
                        os.kill(term.pid(), sig)
                        code = term.exit_code()
                        self.assertEqual(code, 128 + sig)
                        before, after = term.stty()
                        self.assertEqual(before, after)
                        out = term.output()
                        # Colours, cursor shape and scroll region reset at the end.
                        tail = out[out.rfind(b"\x1b[3 q"):]
                        for seq in (b"\x1b[0m", b"\x1b[0 q", b"\x1b[r", b"\x1b[?25h"):
                            self.assertIn(seq, tail)


class WordjoinTerminalTest(unittest.TestCase):
    def test_reminder_with_its_first_word_blinking(self):
        with Terminal(WORDJOIN) as term:
            term.wait_for_row(5, "FIRST DICTIONARY ?")
            rows = term.rows()
            self.assertTrue(rows[0].startswith("WORDlist JOINer, Ver 1.6"))
            self.assertTrue(rows[1].rstrip().endswith("   17-Mar-91"))
            self.assertEqual(rows[2], RULE)
            self.assertEqual(rows[3].rstrip(), "REMINDER: The material MUST be in "
                             "alphabetical order, and in lower case, etc.")
            cells = term.cells()[3]
            self.assertTrue(all(c.blink for c in cells[:8]))
            self.assertFalse(any(c.blink for c in cells[8:20]))
            self.assertEqual({(c.fg, c.bg) for c in cells[:20]}, {(93, 40)})
            term.send("\x03")
            # A key typed ahead of the abort question is discarded: wait for it.
            term.wait_for_text("Press TAB to confirm")
            term.send("\t")
            self.assertEqual(term.exit_code(), 0)
            before, after = term.stty()
            self.assertEqual(before, after)


class BellOrderTest(unittest.TestCase):
    """The bytes the programs send to the terminal, as tmux records them:
    each bell comes after the message it belongs to."""

    def assertBellsFollow(self, out, messages):
        pos = 0
        for message in messages:
            at = out.find(message.encode(), pos)
            self.assertGreaterEqual(at, 0, f"{message!r} not sent")
            bell = out.find(b"\x07", pos)
            self.assertGreaterEqual(bell, at + len(message),
                                    f"bell before {message!r}: {out[bell:at + len(message)]!r}")
            pos = bell + 1

    def test_a_device_name_rings_after_its_message(self):
        for program, prompt in ((WORDJOIN, "FIRST DICTIONARY ? "), (WORDFIX, PROMPT)):
            with self.subTest(program=os.path.basename(program)):
                with Terminal(program) as term:
                    term.wait_for_row(5, prompt.rstrip())
                    term.send("con\r")
                    term.wait_for_row(7, prompt.rstrip())
                    self.assertEqual(term.rows()[5].rstrip(), "DEVICE con IS NOT ACCEPTABLE HERE")
                    self.assertBellsFollow(term.output(), ["DEVICE con IS NOT ACCEPTABLE HERE"])

    def test_a_fatal_merge_fault_rings_after_its_message(self):
        work = tempfile.mkdtemp(prefix="wk-bell-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        for name, data in (("first.dny", b"b\r\na\r\n"), ("second.dny", b"c\r\n")):
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        fault = "FATAL ALPHABETICAL ORDER ERROR: WORD a PRECEEDS b"
        with Terminal(WORDJOIN, cwd=work) as term:
            # Each question flushes the keys typed ahead of it: answer it once shown.
            for question, answer in (("FIRST DICTIONARY ?", "first.dny"),
                                     ("SECOND DICTIONARY?", "second.dny"),
                                     ("NAME FOR MERGED DICTIONARY?", "out.dny"),
                                     ("ECHO NEW WORDS (n,Y)?", "n")):
                term.wait_for_text(question)
                term.send(answer + "\r")
            self.assertEqual(term.exit_code(), 0)
            rows = [r.rstrip() for r in term.rows()]
            self.assertIn(fault, rows)
            self.assertEqual(rows[rows.index(fault) + 1][-16:], "WORDJOIN ABORTED")
            self.assertBellsFollow(term.output(), [fault])
            before, after = term.stty()
            self.assertEqual(before, after)


class ResizeTest(unittest.TestCase):
    NOTICE = "At least 80 columns and 25 lines are needed"

    def shrink(self, term):
        term.resize(60, 20)
        rows = term.wait_for(lambda rows: len(rows) == 20 and self.NOTICE in rows[0],
                             what="the size notice")
        self.assertEqual([r.rstrip() for r in rows if r.strip()], [self.NOTICE])

    def test_a_shrunk_terminal_shows_the_size_needed_then_the_same_screen(self):
        with Terminal(WORDFIX) as term:
            term.wait_for_row(5, PROMPT.rstrip())
            term.send("abc" + LEFT)
            term.wait_for(lambda rows: term.cursor() == (len(PROMPT) + 3, 5))
            before = term.look()
            self.shrink(term)
            term.resize(80, 25)
            term.wait_for_row(5, PROMPT + "abc")
            self.assertEqual(term.look(), before)

            # Keys typed while the terminal is too small wait: the abort key
            # does not end the program, and once the screen is back it asks
            # its question, which discards the TAB typed ahead of it.
            self.shrink(term)
            term.send("\x03")
            time.sleep(0.2)
            term.send("\t")
            time.sleep(0.3)
            self.assertFalse(os.path.exists(os.path.join(term.dir, "rc")))
            self.assertEqual([r.rstrip() for r in term.rows() if r.strip()], [self.NOTICE])
            term.resize(80, 25)
            term.wait_for_row(7, "Press TAB to confirm, any other key to cancel")
            self.assertEqual(term.look()[0][:5], before[0][:5])
            term.send("x")
            term.wait_for_row(8, PROMPT.rstrip())
            term.send("\x03")
            term.wait_for_row(10, "Press TAB to confirm, any other key to cancel")
            term.send("\t")
            self.assertEqual(term.exit_code(), 0)
            before, after = term.stty()
            self.assertEqual(before, after)

    def test_the_notice_is_written_once_per_size_with_the_cursor_hidden(self):
        with Terminal(WORDFIX) as term:
            term.wait_for_row(5, PROMPT.rstrip())
            self.assertTrue(term.cursor_visible())
            self.shrink(term)
            # The same size reported again, as terminals do while a window
            # is dragged: nothing more is written.
            for _ in range(3):
                os.kill(term.pid(), signal.SIGWINCH)
            time.sleep(0.3)
            notice = self.NOTICE.encode()
            self.assertEqual(term.output().count(notice), 1)
            self.assertFalse(term.cursor_visible())
            # Another size that is too small is a change: the notice again.
            term.resize(70, 22)
            wait_until(lambda: term.output().count(notice) == 2, 10, "no second notice")
            term.resize(80, 25)
            term.wait_for_row(5, PROMPT.rstrip())
            wait_until(term.cursor_visible, 10, "the cursor stays hidden")
            self.assertEqual(term.output().count(notice), 2)


def assert_comes_back(test, term, before, original=None):
    """After fg, the editor stopped at its prompt with "ab" typed and the
    cursor between them: the screen as it was, drawn whole (the scroll
    region and the insert cursor too), the terminal raw (no longer in
    `original`, its settings before the program, where given), and the
    first key typed reaching the prompt."""
    sent = len(term.output())
    term.send("fg\n")
    term.wait_for(lambda rows: term.look() == before, what="the screen as before")
    repaint = term.output()[sent:]
    for seq in (b"\x1b[2J", b"\x1b[4;24r", b"\x1b[1 q"):
        test.assertIn(seq, repaint)
    if original is not None:
        test.assertNotEqual(term.tty_settings(), original)
    term.send("c")
    term.wait_for_row(5, PROMPT + "acb")


class JobControlTest(unittest.TestCase):
    """wordfix started from an interactive shell with job control (dash,
    which leaves the terminal's settings as a stopped job left them),
    stopped by a signal and brought back with fg. Ctrl-Z is a key of the
    program, so the stop comes from kill."""

    RESTORE = b"\x1b[0m\x1b[0 q\x1b[?25h\x1b7\x1b[r\x1b8\r\n"

    def test_a_stopped_program_comes_back_with_the_same_screen(self):
        for sig in (signal.SIGTSTP, signal.SIGSTOP):
            with self.subTest(signal=sig.name), \
                    Terminal("/usr/bin/env", args=["PS1=$ ", "ENV=", "sh", "-i"]) as term:
                term.wait_for_text("$")
                term.send(WORDFIX + "\r")
                term.wait_for_row(5, PROMPT.rstrip())
                term.send("ab" + LEFT)
                term.wait_for(lambda rows: term.cursor() == (len(PROMPT) + 2, 5))
                before = term.look()
                original = term.settings_before()
                sent = len(term.output())
                os.kill(term.pid_of(WORDFIX), sig)
                term.wait_for_text("Stopped")
                if sig == signal.SIGTSTP:
                    # The terminal as at a normal end, in line mode for the shell.
                    self.assertEqual(term.tty_settings(), original)
                    self.assertIn(self.RESTORE, term.output()[sent:])
                # Raw mode stays after SIGSTOP: a line feed ends the shell's line.
                assert_comes_back(self, term, before, original)
                term.send("\x03")
                term.wait_for_text("Press TAB to confirm")
                term.send("\t")
                term.wait_for(lambda rows: "$" in [r.rstrip() for r in rows],
                              what="the shell's prompt")
                self.assertEqual(term.tty_settings(), original)


def process_state(pid):
    """The state letter of a process: R running, S sleeping, T stopped."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def wakeups_and_ticks(pid):
    """How often a process has gone to sleep of its own accord, and the
    clock ticks of processor time it has used."""
    with open(f"/proc/{pid}/status") as f:
        switches = int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)", f.read(), re.M)[1])
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return switches, int(fields[11]) + int(fields[12])


SHELLS = {
    # dash, which leaves the terminal's settings as a stopped job left them.
    "sh": ["/usr/bin/env", "PS1=$ ", "ENV=", "sh", "-i"],
    # bash, whose line editor reads the terminal in its own mode, key by key.
    "bash": ["/usr/bin/env", "PS1=$ ", "HISTFILE=/dev/null", "bash", "--norc", "--noprofile",
             "-i"],
}


class JobControlOrdersTest(unittest.TestCase):
    """wordfix under an interactive shell's job control, driven by the keys
    typed at the shell: in the background it goes on, neither reading nor
    drawing on the terminal, and is never stopped for touching it; back in
    the foreground, the terminal is raw again before the next key is read,
    the screen is drawn whole, and the first key typed reaches the prompt."""

    # Lines typed at the shell end with a line feed: a terminal left raw by a
    # stop that the program could not see takes no CR for one.
    def start(self, shell, command):
        term = Terminal(SHELLS[shell][0], args=SHELLS[shell][1:])
        self.addCleanup(term.close)
        term.wait_for_text("$")
        term.send(command + "\n")
        return term

    def assertGoesOnInTheBackground(self, term, pid):
        """In the background the program runs on (it is not stopped by the
        terminal) and looks at its place about every 100 ms, asleep between
        the looks."""
        wait_until(lambda: process_state(pid) != "T", 5, "the program stays stopped")
        switches, ticks = wakeups_and_ticks(pid)
        time.sleep(1)
        self.assertNotEqual(process_state(pid), "T")
        now_switches, now_ticks = wakeups_and_ticks(pid)
        self.assertLessEqual(now_switches - switches, 20)
        self.assertLessEqual(now_ticks - ticks, 10)

    def read_settings(self, term, name):
        """The terminal's settings as the shell hands them to a command."""
        term.send(f"stty -g > {name}; echo settings-read''\n")
        term.wait_for(lambda rows: "settings-read" in [r.rstrip() for r in rows],
                      what="the settings read")
        with open(os.path.join(term.dir, name)) as f:
            return f.read()

    def assertEndsCleanly(self, term, settings=None):
        term.send("\x03")
        term.wait_for_text("Press TAB to confirm")
        term.send("\t")
        term.wait_for(lambda rows: "$" in [r.rstrip() for r in rows], what="the shell's prompt")
        # What the shell hands its next command: the settings it started with.
        self.assertEqual(self.read_settings(term, "stty.now"),
                         settings or term.settings_before())

    def test_every_order_of_stop_background_and_foreground(self):
        orders = [
            ("stopped, then fg", signal.SIGTSTP, []),
            ("stopped, bg, then fg", signal.SIGTSTP, ["bg"]),
            ("stopped, bg, commands typed at the shell, then fg", signal.SIGTSTP,
             ["bg", "echo typed while in the back''ground", "true"]),
            # A stop that the program cannot see: only the continue tells.
            ("stopped by SIGSTOP, bg, commands typed at the shell, then fg", signal.SIGSTOP,
             ["bg", "echo typed while in the back''ground"]),
        ]
        for shell in SHELLS:
            for comment, stop, commands in orders:
                with self.subTest(comment, shell=shell):
                    term = self.start(shell, WORDFIX)
                    term.wait_for_row(5, PROMPT.rstrip())
                    term.send("ab" + LEFT)
                    term.wait_for(lambda rows: term.cursor() == (len(PROMPT) + 2, 5))
                    before = term.look()
                    pid = term.pid_of(WORDFIX)
                    sent = len(term.output())
                    os.kill(pid, stop)
                    term.wait_for_text("Stopped")
                    if stop == signal.SIGTSTP:
                        self.assertIn(JobControlTest.RESTORE, term.output()[sent:])
                    for command in commands:
                        term.send(command + "\n")
                        if command.startswith("echo"):
                            # The shell's lines run on from where the last
                            # ended (the stopped editor left the line end
                            # without its return), so the text may wrap.
                            term.wait_for(lambda rows: "typed while in the background"
                                          in "".join(rows))
                    if commands:
                        self.assertGoesOnInTheBackground(term, pid)
                    assert_comes_back(self, term, before)
                    self.assertEndsCleanly(term)
                    term.close()

    def test_started_in_the_background_then_brought_to_the_foreground(self):
        for shell in SHELLS:
            with self.subTest(shell=shell):
                term = self.start(shell, WORDFIX + " &")
                pid = term.pid_of(WORDFIX)
                self.assertGoesOnInTheBackground(term, pid)
                term.send("echo typed while in the back''ground\n")
                term.wait_for_text("typed while in the background")
                self.assertGoesOnInTheBackground(term, pid)
                # Nothing drawn from the background.
                self.assertNotIn(b"WORDlist", term.output())
                term.send("fg\n")
                term.wait_for_row(5, PROMPT.rstrip())
                self.assertTrue(term.rows()[0].startswith("WORDlist FIXer"))
                term.send("ab")
                term.wait_for_row(5, PROMPT + "ab")
                term.send(LEFT + "c")
                term.wait_for_row(5, PROMPT + "acb")
                self.assertEndsCleanly(term)
                term.close()


    @unittest.skipUnless(shutil.which("screen"), "GNU screen is not installed")
    def test_stopped_put_in_the_background_and_back_under_gnu_screen(self):
        # GNU screen between tmux and the shell; without background-colour
        # erase, so the text and the cursor are compared, not the colours.
        term = under_gnu_screen(self, SHELLS["sh"])
        term.wait_for_text("$")
        settings = self.read_settings(term, "stty.start")
        term.send(WORDFIX + "\n")
        term.wait_for_row(5, PROMPT.rstrip())
        term.send("ab" + LEFT)
        term.wait_for(lambda rows: term.cursor() == (len(PROMPT) + 2, 5))
        before = term.rows()[:5]
        pid = term.pid_of(WORDFIX)
        os.kill(pid, signal.SIGTSTP)
        term.wait_for_text("Stopped")
        term.send("bg\n")
        term.send("echo typed while in the back''ground\n")
        term.wait_for_text("typed while in the background")
        self.assertGoesOnInTheBackground(term, pid)
        term.send("fg\n")
        term.wait_for(lambda rows: rows[:5] == before and rows[5:].count("") == 20 and
                      term.cursor() == (len(PROMPT) + 2, 5), what="the screen as before")
        term.send("c")
        term.wait_for_row(5, PROMPT + "acb")
        self.assertEndsCleanly(term, settings)


class TranscriptBesideTheTerminalTest(unittest.TestCase):
    """Keys from the terminal, the transcript into a pipe or a file: the
    keyboard stays raw with the program's keys, and the prompt row with
    what is typed shows on the terminal."""

    def test_the_prompt_and_the_typing_show_on_the_terminal(self):
        for comment, command, log_name in (
                ("through a pipe to cat", 'exec "$0" | cat', None),
                ("into a file", 'exec "$0" > log', "log")):
            with self.subTest(comment), \
                    Terminal("/bin/sh", args=["-c", command, WORDFIX]) as term:
                # The first prompt, before any key.
                term.wait_for(lambda rows: PROMPT.rstrip() in [r.rstrip() for r in rows],
                              what="the first prompt")
                term.send("abc")
                term.wait_for(lambda rows: PROMPT + "abc" in [r.rstrip() for r in rows],
                              what="the typing")
                term.send("\r")
                term.wait_for_text("DIRECTORY (N,y)?")
                term.send("\x03")
                term.wait_for_text("Press TAB to confirm")
                term.send("\t")
                self.assertEqual(term.exit_code(), 0)
                rows = [r.rstrip() for r in term.rows()]
                # Each row once, the answered prompt as it was left.
                self.assertEqual(rows.count(PROMPT + "abc"), 1)
                self.assertEqual(rows[3:6], ["Wait... reserving dynamic memory",
                                             PROMPT + "abc",
                                             f"FILE c:{term.dir.replace('/', chr(92))}\\abc "
                                             "NOT FOUND or IS PROTECTED"])
                before, after = term.stty()
                self.assertEqual(before, after)
                if log_name:
                    with open(os.path.join(term.dir, log_name), "rb") as f:
                        log = f.read().decode()
                    self.assertIn(PROMPT + "abc\n", log)
                    self.assertNotIn("\x1b", log)
                    self.assertTrue(log.endswith("\n"))


class SmallTerminalTest(unittest.TestCase):
    def test_a_terminal_smaller_than_80_by_25_is_refused_but_help_works(self):
        with Terminal(WORDFIX, width=79, height=25) as term:
            self.assertNotEqual(term.exit_code(), 0)
            self.assertTrue(any("80" in r and "25" in r for r in term.rows()))
            self.assertNotIn(b"WORDlist", term.output())
        with Terminal(WORDFIX, args=["?"], width=60, height=20) as term:
            self.assertEqual(term.exit_code(), 0)
            self.assertIn(b"WORDlist FIXer", term.output())


class TerminalEdgesTest(unittest.TestCase):
    """The terminal given back and drawn again at the edges: too small, and
    not the controlling terminal."""

    NOTICE = ResizeTest.NOTICE

    def shrunk(self, term):
        term.resize(60, 20)
        term.wait_for(lambda rows: [r.rstrip() for r in rows if r.strip()] == [self.NOTICE],
                      what="the size notice alone")

    def test_stopped_while_too_small_and_continued_at_that_size_shows_the_notice_again(self):
        with Terminal("/usr/bin/env", args=["PS1=$ ", "ENV=", "sh", "-i"]) as term:
            term.wait_for_text("$")
            term.send(WORDFIX + "\r")
            term.wait_for_row(5, PROMPT.rstrip())
            self.shrunk(term)
            os.kill(term.pid_of(WORDFIX), signal.SIGTSTP)
            term.wait_for_text("Stopped")
            sent = len(term.output())
            term.send("fg\n")
            # The shell's lines are cleared away by the notice drawn again.
            self.shrunk(term)
            self.assertIn(self.NOTICE.encode(), term.output()[sent:])

    def test_an_end_while_too_small_leaves_the_cursor_on_a_new_line(self):
        with Terminal(WORDFIX) as term:
            term.wait_for_row(5, PROMPT.rstrip())
            self.shrunk(term)
            os.kill(term.pid(), signal.SIGTERM)
            self.assertEqual(term.exit_code(), 128 + signal.SIGTERM)
            # What the shell writes next (the wrapper's word on how the
            # program ended) starts a line of its own.
            self.assertEqual([r.rstrip() for r in term.rows() if r.strip()],
                             [self.NOTICE, "Terminated"])
            before, after = term.stty()
            self.assertEqual(before, after)

    def test_sigterm_restores_a_terminal_that_is_not_the_controlling_one(self):
        with Terminal("setsid", args=[WORDFIX]) as term:
            term.wait_for_row(5, PROMPT.rstrip())
            pid = term.pid_of(WORDFIX)
            # Field 7 of the status, after the command's name: no controlling
            # terminal.
            with open(f"/proc/{pid}/stat") as f:
                self.assertEqual(f.read().rsplit(")", 1)[1].split()[4], "0")
            term.send("ab" + INS)
            wait_until(lambda: b"\x1b[3 q" in term.output(), 10, "no overwrite cursor")
            os.kill(pid, signal.SIGTERM)
            self.assertEqual(term.exit_code(), 128 + signal.SIGTERM)
            before, after = term.stty()
            self.assertEqual(before, after)
            out = term.output()
            tail = out[out.rfind(b"\x1b[3 q"):]
            self.assertIn(JobControlTest.RESTORE, tail)


if __name__ == "__main__":
    unittest.main()
