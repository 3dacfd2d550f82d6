"""What the terminal gets, tried in real terminals: the screen black
wherever the program's screen is black whether or not the terminal erases
in the background colour (tmux's and GNU screen's entries do not promise
it, xterm's does), only what changed sent, a slow link that shows the
screen rather than the history, and the typing beside a piped transcript
on the row of the prompt that read it."""

import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

from harness import WORDFIX, WORDJOIN, Terminal, under_gnu_screen, wait_until, words

PROMPT = "NAME OF DICTIONARY? "
SLOW_LINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_link.py")


def black_everywhere(term):
    """Every cell of the pane shows a black background (SGR 40), as every
    cell of the program's screen has."""
    return all(cell.bg == 40 for row in term.cells() for cell in row)


def with_term(name, *command):
    return ["TERM=" + name, *command]


class BackgroundEraseTest(unittest.TestCase):
    def test_the_first_screen_is_black_with_and_without_background_erase(self):
        cases = [
            # xterm's entry promises background-colour erase: the clear does it.
            ("xterm-256color", 458),
            # tmux's does not: the cleared cells are written as black blanks.
            ("tmux-256color", 2500),
        ]
        for name, most in cases:
            with self.subTest(TERM=name), \
                    Terminal("/usr/bin/env", args=with_term(name, WORDFIX)) as term:
                term.wait_for_row(5, PROMPT.rstrip())
                wait_until(lambda: black_everywhere(term), 5, "cells not black")
                self.assertLessEqual(len(term.output()), most)

    @unittest.skipUnless(shutil.which("screen"), "GNU screen is not installed")
    def test_under_gnu_screen_without_background_erase_the_screen_is_black_also_after_fg(self):
        # GNU screen's own default, said out loud.
        term = under_gnu_screen(self, ["/usr/bin/env", "PS1=$ ", "ENV=", "sh", "-i"],
                                settings="defbce off\n")
        term.wait_for_text("$")
        # The shell's own lines are in the terminal's colours: clear them.
        term.send("clear; " + WORDFIX + "\r")
        term.wait_for_row(5, PROMPT.rstrip())
        term.send("ab")
        term.wait_for_row(5, PROMPT + "ab")
        wait_until(lambda: black_everywhere(term), 5, "cells not black")
        before = term.look()
        # Cell for cell as in tmux itself, which erases in the background colour.
        with Terminal("/usr/bin/env", args=with_term("xterm-256color", WORDFIX)) as plain:
            plain.wait_for_row(5, PROMPT.rstrip())
            plain.send("ab")
            plain.wait_for_row(5, PROMPT + "ab")
            wait_until(lambda: plain.look() == before, 5,
                       lambda: f"tmux shows {plain.look()}, GNU screen {before}")
        os.kill(term.pid_of(WORDFIX), signal.SIGTSTP)
        term.wait_for_text("Stopped")
        term.send("fg\r")
        # Drawn whole again, the shell's lines and all, in the screen's colours.
        term.wait_for(lambda rows: term.look() == before, what="the screen as before")
        term.send("\x03")
        term.wait_for_text("Press TAB to confirm")
        term.send("\t")
        term.wait_for(lambda rows: "$" in [r.rstrip() for r in rows], what="the shell's prompt")


class OnlyWhatChangedTest(unittest.TestCase):
    def test_a_backspace_esc_or_del_that_shortens_a_fresh_line_sends_a_few_bytes(self):
        for key, left in (("\x7f", "abcde"), ("\x1b", ""), ("\x1b[D\x1b[3~", "abcde")):
            with self.subTest(key=repr(key)), Terminal(WORDFIX) as term:
                term.wait_for_row(5, PROMPT.rstrip())
                term.send("abcdef")
                term.wait_for_row(5, PROMPT + "abcdef")
                wait_until(lambda: term.cursor() == (len(PROMPT) + 7, 5), 5, "cursor")
                time.sleep(0.2)
                sent = len(term.output())
                term.send(key)
                term.wait_for_row(5, (PROMPT + left).rstrip())
                time.sleep(0.2)
                self.assertLessEqual(len(term.output()) - sent, 16 + (3 if "[D" in key else 0),
                                     repr(term.output()[sent:]))


class SlowLinkTest(unittest.TestCase):
    """wordjoin echoing 30,000 new words on a terminal at the end of a
    link of 20 KB a second (a pseudo-terminal read no faster)."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wk-slow-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        with open(os.path.join(self.dir, "base.dny"), "wb") as f:
            f.write(b"a\r\n")
        with open(os.path.join(self.dir, "new.dny"), "wb") as f:
            f.write("".join(w + "\r\n" for w in words(30000, "b")).encode())

    def run_merge(self, slow):
        """Returns the bytes and the seconds from the Y to READY, and the
        last screen."""
        count = os.path.join(self.dir, "count")
        for name in ("out.dny", "count"):
            if os.path.exists(os.path.join(self.dir, name)):
                os.remove(os.path.join(self.dir, name))
        link = [sys.executable, SLOW_LINK, "20000", count] if slow else []
        with Terminal("/usr/bin/env", args=with_term("xterm-256color", *link, WORDJOIN),
                      cwd=self.dir) as term:
            def sent():
                if not slow:
                    return len(term.output())
                with open(count) as f:
                    return int(f.read())
            term.wait_for_text("FIRST DICTIONARY ?")
            for answer, then in (("base.dny", "SECOND DICTIONARY?"),
                                 ("new.dny", "NAME FOR MERGED DICTIONARY?"),
                                 ("out.dny", "ECHO NEW WORDS (n,Y)?")):
                term.send(answer + "\r")
                term.wait_for_text(then)
            if slow:
                wait_until(lambda: os.path.exists(count), 5, "nothing came over the link")
            time.sleep(0.3)
            before = sent()
            start = time.monotonic()
            term.send("y\r")
            term.wait_for_text("READY", timeout=10)
            seconds = time.monotonic() - start
            size = sent() - before
            term.wait_for_text("AGAIN (from beginning) (N,y)?")
            time.sleep(0.3)
            return size, seconds, term.look()

    def test_a_slow_link_shows_the_last_screen_soon_and_as_a_fast_one_does(self):
        _, _, fast_screen = self.run_merge(slow=False)
        size, seconds, slow_screen = self.run_merge(slow=True)
        self.assertLessEqual(size, 160_000)
        self.assertLessEqual(seconds, 8)
        self.assertEqual(slow_screen, fast_screen)
        with open(os.path.join(self.dir, "out.dny"), "rb") as f:
            self.assertEqual(f.read().count(b"\r\n"), 30001)


class TypedAheadTest(unittest.TestCase):
    def test_keys_typed_ahead_show_on_the_row_of_the_prompt_that_read_them(self):
        # The transcript's reader falls behind once, as a reader on a busy
        # machine may: the typing is drawn after the rows before it.
        reader = ("import os, time\n"
                  "seen = b''\n"
                  "while True:\n"
                  "    data = os.read(0, 4096)\n"
                  "    if not data: break\n"
                  "    os.write(1, data)\n"
                  "    if b'ENTER FROM KEYBOARD' in seen + data and b'ENTER FROM' not in seen:\n"
                  "        time.sleep(1)\n"
                  "    seen += data\n")
        with Terminal("/bin/sh", args=["-c", 'exec "$0" | "$1" -c "$2"', WORDFIX, sys.executable,
                                       reader]) as term:
            with open(os.path.join(term.dir, "d.dny"), "wb") as f:
                f.write(b"apple\r\n")
            term.wait_for_text(PROMPT.rstrip())
            for keys, then in (("d.dny\r", "CHECK DICTIONARY (N,y)?"),
                               ("\r", "ENTER NEW WORDS (n,Y)?"),
                               ("\r", "ENTER FROM KEYBOARD (n,Y)?")):
                term.send(keys)
                term.wait_for_text(then)
            # Typed ahead while the reader lags: each word at its own
            # prompt, and what the question's flush discards nowhere.
            term.send("\rcherry\rdate\r/end\rfig")
            rows = term.wait_for_text("DELETE (SOME) OLD WORDS (N,y)?")
            time.sleep(0.3)
            rows = [r.rstrip() for r in term.rows()]
            self.assertFalse([r for r in rows if "fig" in r])
            self.assertIn("ENTER FROM KEYBOARD (n,Y)?", rows)
            start = rows.index("ENTER FROM KEYBOARD (n,Y)?")
            self.assertEqual(rows[start:start + 7], [
                "ENTER FROM KEYBOARD (n,Y)?",
                "ENTER WORD (/end TO EXIT)? cherry",
                "ENTERED cherry",
                "ENTER WORD (/end TO EXIT)? date",
                "ENTERED date",
                "ENTER WORD (/end TO EXIT)? /end",
                "DELETE (SOME) OLD WORDS (N,y)?"])
            term.send("\x03")
            term.wait_for_text("Press TAB to confirm")
            term.send("\t")
            self.assertEqual(term.exit_code(), 0)


if __name__ == "__main__":
    unittest.main()
