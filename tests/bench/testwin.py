"""A test Windows machine: one Wine prefix with its own persistent wineserver.

A template prefix is booted once per test session (Windows 10 reported, user folders made real
folders so nothing is written into the Linux home) and copied for every machine a test asks for,
which keeps tests independent at the cost of a copy instead of a boot.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path, PureWindowsPath

import pexpect
import pyte

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KORVALE_BUILD_DIR", REPO / "build" / "test"))



def build_setting(name):
    """A cache value of the build under test, such as KORVALE_VENDOR_ORIGIN."""
    for line in (BUILD / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    raise KeyError(name)


# Our stand-ins replace Wine's built-in stubs of these tools; "mscoree,mshtml=" stops Wine from
# offering to install its .NET and browser add-ons, which needs a network.
DLL_OVERRIDES = "robocopy.exe,icacls.exe,netsh.exe=n;mscoree,mshtml="


class TestWindows:
    def __init__(self, root):
        self.root = Path(root)
        self.prefix = self.root / "prefix"
        self.home = self.root / "home"
        self.drive_c = self.prefix / "drive_c"

    # --- environment and paths -------------------------------------------------------------
    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("WINE", "DISPLAY"))}
        env.update(WINEPREFIX=str(self.prefix), HOME=str(self.home), WINEDEBUG="-all",
                   WINEDLLOVERRIDES=DLL_OVERRIDES)
        env.update(extra)
        return env

    @property
    def user(self):
        users = [p.name for p in (self.drive_c / "users").iterdir() if p.name != "Public"]
        return users[0]

    def host_path(self, windows_path):
        """Where a C:\\ path of the test machine lies on this Linux machine."""
        parts = PureWindowsPath(windows_path).parts
        assert parts[0].upper() == "C:\\", windows_path
        path = self.drive_c
        for part in parts[1:]:
            # Wine maps Windows names case-insensitively; find the existing spelling.
            match = next((p for p in path.iterdir() if p.name.lower() == part.lower()), None) \
                if path.is_dir() else None
            path = match if match is not None else path / part
        return path

    @property
    def downloads(self):
        return f"C:\\users\\{self.user}\\Downloads"

    @property
    def temp(self):
        return f"C:\\users\\{self.user}\\Temp"

    program_files = "C:\\Program Files"
    program_data = "C:\\ProgramData"
    system32 = "C:\\windows\\system32"

    # --- lifecycle ---------------------------------------------------------------------------
    @classmethod
    def boot(cls, root):
        machine = cls(root)
        machine.home.mkdir(parents=True, exist_ok=True)
        subprocess.run([WINE, "wineboot", "-i"], env=machine.env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        subprocess.run([WINE, "winecfg", "-v", "win10"], env=machine.env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        machine.stop()
        profile = machine.drive_c / "users" / machine.user
        for link in profile.iterdir():
            if link.is_symlink():
                link.unlink()
                link.mkdir()
        return machine

    def clone(self, root):
        """A copy of this (stopped) machine at root."""
        shutil.copytree(self.root, root, symlinks=True)
        return TestWindows(root)

    def start(self):
        # The server outlives this process: it must not hold on to our output.
        subprocess.run([WINESERVER, "-p"], env=self.env(), check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The first program of a session starts Wine's own background processes (the service
        # manager among them), which would inherit and hold open whatever output it was given.
        subprocess.run([WINE, "cmd", "/c", "exit"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        return self

    def stop(self):
        """Ends this machine's wineserver, and with it every process of this machine only."""
        subprocess.run([WINESERVER, "-k"], env=self.env(), stderr=subprocess.DEVNULL)
        subprocess.run([WINESERVER, "-w"], env=self.env(), stderr=subprocess.DEVNULL, timeout=60)

    # --- running programs --------------------------------------------------------------------
    def run(self, *args, stdin=b"", timeout=120, env=None):
        """Runs a Windows program without a console; returns the CompletedProcess (bytes).

        Output goes through files rather than pipes: a process that the program starts and that
        outlives it (a service, a deferred command) would hold a pipe open and hang the read.
        """
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
                tempfile.TemporaryFile() as inp:
            inp.write(stdin or b"")
            inp.seek(0)
            proc = subprocess.run([WINE, *args], env=self.env(**(env or {})), stdin=inp,
                                  stdout=out, stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(proc.args, proc.returncode, out.read(), err.read())

    def console(self, *args, stdin_closed=False, env=None, cols=120, rows=60, echo=None):
        """Starts a Windows program in a pseudo-terminal, the way an administrator runs it."""
        command = [WINE, *args]
        if stdin_closed:
            command = ["/bin/sh", "-c", 'exec "$@" </dev/null', "sh", *command]
        child = pexpect.spawn(command[0], command[1:], env=self.env(**(env or {})),
                              dimensions=(rows, cols), timeout=None)
        return Console(child, cols, rows, echo)

    def reg_query(self, key, value=None):
        args = ["reg", "query", key] + (["/v", value] if value else [])
        return self.run(*args).stdout.decode("utf-8", "replace")

    def install_program(self, source, windows_path):
        target = self.host_path(windows_path)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, target)
        return windows_path

    def install_setup(self, name="KorvaleServerSetup.exe", source=None):
        """Puts the setup program (the build's, or source) where an administrator would have
        downloaded it."""
        return self.install_program(source or BUILD / "KorvaleServerSetup.exe", f"{self.downloads}\\{name}")


class Console:
    """What the administrator sees: the terminal screen, rendered, and a keyboard."""

    def __init__(self, child, cols, rows, echo=None):
        self.child = child
        self.echo = echo  # a binary stream that sees the program's output as it comes
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.exit_code = None

    def _pump(self, timeout):
        try:
            data = self.child.read_nonblocking(65536, timeout=timeout)
        except pexpect.TIMEOUT:
            return True
        except pexpect.EOF:
            return False
        self.raw += data
        self.stream.feed(data)
        if self.echo is not None:
            self.echo.write(data)
            self.echo.flush()
        return True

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
        return self.exit_code

    def is_running(self, within=0.5):
        end = time.monotonic() + within
        while time.monotonic() < end:
            if not self._pump(0.1):
                return False
        return self.child.isalive()
