"""What the administrator sees of a program started in a pseudo-terminal: the terminal screen,
rendered as a terminal shows it, and a keyboard."""
import os
import pathlib
import re
import signal
import time

import pexpect
import pyte

from .product import CLOSE_PROMPT
from .terminal_session import END_MARK

# How a console program's window title reaches the terminal: an OSC 0 sequence.
TITLE = re.compile(rb"\x1b\]0;([^\x07\x1b]*)\x07")
# What the terminal's session writes after the program's last byte (see terminal_session.py).
END = re.compile(re.escape(END_MARK).replace(rb"%d", rb"(-?[0-9]+)"))
MARK_START = END_MARK.split(b"%d")[0]


class ConsoleLost(AssertionError):
    """The test Windows lost a program's console: the program ended without a byte on its terminal,
    though it writes to it before anything else (the window title, then its first line)."""


class Console:
    """What the administrator sees: the terminal screen, rendered, and a keyboard."""

    def __init__(self, child, cols, rows, transcript=None, silent=False):
        self.child = child
        # whether the program may end without writing anything, as the service mode does
        self.silent = silent
        # A text stream that is given each screen line once the program has moved below it, and
        # the rest of the screen when the program ends: the screen as read, without the
        # terminal's control sequences.
        self.transcript = transcript
        self.transcribed = 0
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self._pending = b""
        # the program's exit code, once the session has reported its end
        self.exit_code = None
        # (monotonic time it was read, title) of each window title the program set
        self.titles = []
        self._titles_read = 0

    def _pump(self, timeout):
        """Reads what has come, waiting up to timeout; False once the program has ended and all
        it wrote has been read.

        The program's end is the session's mark, never the end of the program's process: its
        output is still on the way to the terminal when its process is gone."""
        if self.exit_code is not None:
            return False
        try:
            data = self._pending + self.child.read_nonblocking(65536, timeout=timeout)
        except pexpect.TIMEOUT:
            return True
        except pexpect.EOF:
            raise AssertionError(f"the terminal closed before the program's end; screen:\n{self.text()}")
        end = END.search(data)
        if end:
            self.exit_code = int(end.group(1))
            data, self._pending = data[:end.start()], b""
            if not self.raw and not data and not self.silent:
                raise ConsoleLost(f"the program ended with exit code {self.exit_code} and not a byte on its terminal")
        else:
            # The mark may arrive in pieces: what could be its beginning waits for the rest.
            start = data.find(MARK_START)
            if start < 0:
                start = next((i for i in range(max(0, len(data) - len(MARK_START)), len(data))
                              if MARK_START.startswith(data[i:])), len(data))
            data, self._pending = data[:start], data[start:]
        self.raw += data
        now = time.monotonic()
        for match in TITLE.finditer(self.raw, self._titles_read):
            self.titles.append((now, match.group(1).decode("utf-8", "replace")))
            self._titles_read = match.end()
        self.stream.feed(data)
        self._transcribe(self.screen.cursor.y)
        return self.exit_code is None

    def _transcribe(self, upto):
        if self.transcript is None or upto <= self.transcribed:
            return
        rows = [row.rstrip() for row in self.screen.display]
        self.transcript.write("".join(row + "\n" for row in rows[self.transcribed:upto]))
        self.transcript.flush()
        self.transcribed = upto

    def lines(self):
        """The screen's lines from the top down to the last one that holds anything."""
        rows = [row.rstrip() for row in self.screen.display]
        while rows and not rows[-1]:
            rows.pop()
        return rows

    def text(self):
        return "\n".join(self.lines())

    def wait_for(self, text, timeout=60):
        """Waits until text shows on the screen; returns the screen text.

        Trailing blanks cannot be seen on a screen, so they are not looked for.
        """
        text = text.rstrip()
        deadline = time.monotonic() + timeout
        while text not in self.text():
            running = self._pump(0.2)
            if text in self.text():
                break
            if not running or time.monotonic() > deadline:
                state = "still running" if running else f"ended ({self.exit_code})"
                raise AssertionError(f"{text!r} did not show within {timeout}s; the program is {state}; "
                                     f"screen:\n{self.text()}\nraw output: {self.raw[-2000:]!r}")
        return self.text()

    def type(self, answer):
        """Types an answer and presses Enter (a carriage return, as a terminal sends it)."""
        self.child.send(answer.encode("utf-8") + b"\r")

    def wait_exit(self, timeout=60):
        """Waits until the program has ended and its screen is read; returns its exit code."""
        deadline = time.monotonic() + timeout
        while self._pump(0.2):
            if time.monotonic() > deadline:
                self.child.close(force=True)
                raise AssertionError(f"still running after {timeout}s; screen:\n{self.text()}")
        # Closing the terminal ends its session.
        self.child.close(force=True)
        self._transcribe(len(self.lines()))
        return self.exit_code

    def press_enter_to_close(self, timeout=60):
        """Waits for the last line of a run, presses Enter there and waits for the end; returns
        the exit code."""
        self.wait_for(CLOSE_PROMPT, timeout=timeout)
        self.type("")
        return self.wait_exit(60)

    def close_after_error(self, timeout=60):
        """The end of a run that failed: the Enter prompt, Enter, and exit code 1; returns the
        screen's lines."""
        code = self.press_enter_to_close(timeout)
        assert code == 1, f"exit code {code}; screen:\n{self.text()}"
        return self.lines()

    def kill(self):
        """Ends the program at once, as a crash would; its session then reports the end."""
        children = pathlib.Path(f"/proc/{self.child.pid}/task/{self.child.pid}/children")
        for pid in children.read_text().split():
            os.kill(int(pid), signal.SIGKILL)

    def is_running(self, within=0.5):
        """Whether the program is still running after reading for within seconds."""
        end = time.monotonic() + within
        while time.monotonic() < end:
            if not self._pump(min(0.1, within)):
                return False
        return self.exit_code is None
