"""What the administrator sees of a program started in a pseudo-terminal: the terminal screen,
rendered as a terminal shows it, and a keyboard."""
import re
import signal
import time

import pexpect
import pyte

from .product import CLOSE_PROMPT

# How a console program's window title reaches the terminal: an OSC 0 sequence.
TITLE = re.compile(rb"\x1b\]0;([^\x07\x1b]*)\x07")


class Console:
    """What the administrator sees: the terminal screen, rendered, and a keyboard."""

    def __init__(self, child, cols, rows, transcript=None):
        self.child = child
        # A text stream that is given each screen line once the program has moved below it, and
        # the rest of the screen when the program ends: the screen as read, without the
        # terminal's control sequences.
        self.transcript = transcript
        self.transcribed = 0
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.exit_code = None
        # (monotonic time it was read, title) of each window title the program set
        self.titles = []
        self._titles_read = 0

    def _pump(self, timeout):
        try:
            data = self.child.read_nonblocking(65536, timeout=timeout)
        except pexpect.TIMEOUT:
            return True
        except pexpect.EOF:
            return False
        self.raw += data
        now = time.monotonic()
        for match in TITLE.finditer(self.raw, self._titles_read):
            self.titles.append((now, match.group(1).decode("utf-8", "replace")))
            self._titles_read = match.end()
        self.stream.feed(data)
        self._transcribe(self.screen.cursor.y)
        return True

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
            if time.monotonic() > deadline or not self._pump(0.2):
                while self._pump(0.1):
                    if text in self.text():
                        return self.text()
                    if time.monotonic() > deadline:
                        break
                state = "still running" if self.child.isalive() else f"ended ({self.child.exitstatus})"
                raise AssertionError(f"{text!r} did not show within {timeout}s; the program is {state}; "
                                     f"screen:\n{self.text()}\nraw output: {self.raw[-2000:]!r}")
        return self.text()

    def type(self, answer):
        """Types an answer and presses Enter (a carriage return, as a terminal sends it)."""
        self.child.send(answer.encode("utf-8") + b"\r")

    def wait_exit(self, timeout=60):
        deadline = time.monotonic() + timeout
        while self._pump(0.2):
            if time.monotonic() > deadline:
                self.child.kill(signal.SIGKILL)
                raise AssertionError(f"still running after {timeout}s; screen:\n{self.text()}")
        self.child.close()
        self.exit_code = self.child.exitstatus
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

    def is_running(self, within=0.5):
        end = time.monotonic() + within
        while time.monotonic() < end:
            if not self._pump(0.1):
                return False
        return self.child.isalive()
