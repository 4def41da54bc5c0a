"""A test Windows machine: one Wine prefix with its own persistent wineserver.

A template prefix is booted once per test session (Windows 10 reported, user folders made real
folders so nothing is written into the Linux home) and copied for every machine a test asks for,
which keeps tests independent at the cost of a copy instead of a boot.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path, PureWindowsPath

import pexpect

from . import terminal_session
from .address_space import without_randomisation
from .console import Console
from .product import SETUP_EXE
from .workspace import BUILD

WINE = "/usr/lib/wine/wine64"
# before any Wine process starts (address_space.py says why)
without_randomisation()
TERMINAL_SESSION = Path(terminal_session.__file__)
WINESERVER = "/usr/lib/wine/wineserver"
SYSTEM32 = "C:\\windows\\system32"
SYSTEM_ENVIRONMENT_KEY = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment"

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
    system32 = SYSTEM32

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

    def start(self, debug_channels=None, debug_log=None):
        """Starts the machine's wineserver and its background processes. With debug_channels and
        debug_log (a path on this machine), those processes (the service manager, and through it
        every service's process) write Wine's debug output of those channels there."""
        # The server outlives this process: it must not hold on to our output.
        subprocess.run([WINESERVER, "-p"], env=self.env(), check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The first program of a session starts Wine's own background processes (the service
        # manager among them), which would inherit and hold open whatever output it was given.
        env = self.env(**({"WINEDEBUG": debug_channels} if debug_channels else {}))
        with open(debug_log, "ab") if debug_log else open(os.devnull, "wb") as errors:
            subprocess.run([WINE, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=errors, timeout=120)
        return self

    def stop(self):
        """Ends this machine's wineserver, and with it every process of this machine only."""
        subprocess.run([WINESERVER, "-k"], env=self.env(), stderr=subprocess.DEVNULL)
        subprocess.run([WINESERVER, "-w"], env=self.env(), stderr=subprocess.DEVNULL, timeout=60)

    def restart(self, debug_channels=None, debug_log=None):
        self.stop()
        self.start(debug_channels, debug_log)

    def set_system_variable(self, name, value):
        """A machine-wide environment variable, which the service manager hands to services once
        the machine has restarted."""
        assert self.run("reg", "add", SYSTEM_ENVIRONMENT_KEY, "/v", name, "/t", "REG_SZ", "/d", value,
                        "/f").returncode == 0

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

    def console(self, *args, stdin_closed=False, stdin_pipe=False, env=None, cols=120, rows=60, transcript=None,
                silent=False, debug_log=None):
        """Starts a Windows program in a pseudo-terminal, the way an administrator runs it: from
        a session that outlives it (terminal_session.py says why). silent: the program may end
        without writing anything (otherwise that is the test Windows losing its console). stdin_closed
        gives it /dev/null as its input, stdin_pipe a pipe held open and never written. With
        debug_log (a path on this machine), Wine's debug output goes there instead of onto the
        screen (see event_log.py)."""
        program = [WINE, *args]
        if debug_log is not None:
            program = ["/bin/sh", "-c", 'log=$1; shift; exec "$@" 2>>"$log"', "sh", str(debug_log), *program]
        stdin = ["--stdin-closed"] if stdin_closed else ["--stdin-pipe"] if stdin_pipe else []
        command = [sys.executable, str(TERMINAL_SESSION), *stdin, *program]
        child = pexpect.spawn(command[0], command[1:], env=self.env(**(env or {})),
                              dimensions=(rows, cols), timeout=None)
        return Console(child, cols, rows, transcript, silent)

    def reg_query(self, key, value=None):
        args = ["reg", "query", key] + (["/v", value] if value else [])
        return self.run(*args).stdout.decode("utf-8", "replace")

    def install_program(self, source, windows_path):
        target = self.host_path(windows_path)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, target)
        return windows_path

    def install_setup(self, source=None):
        """Puts the setup program (the build's, or source) where an administrator would have
        downloaded it."""
        return self.install_program(source or BUILD / SETUP_EXE, f"{self.downloads}\\{SETUP_EXE}")

    # --- what a folder of the machine holds --------------------------------------------------
    def contents(self, windows_path, skip=()):
        """{relative path: bytes} of every file and {relative path: None} of every folder below
        a folder, leaving out the paths in skip and what lies below them; None when it is missing."""
        root = self.host_path(windows_path)
        if not root.exists():
            return None
        found = {}
        for path in sorted(root.rglob("*")):
            relative = path.relative_to(root).as_posix()
            if not any(relative == s or relative.startswith(s + "/") for s in skip):
                found[relative] = path.read_bytes() if path.is_file() else None
        return found

    def listing(self, windows_path):
        """The sorted relative paths below a folder, folders marked with a trailing "/"; None
        when it is missing."""
        root = self.host_path(windows_path)
        if not root.exists():
            return None
        return sorted(p.relative_to(root).as_posix() + ("/" if p.is_dir() else "") for p in root.rglob("*"))
