"""The helper programs of tests/helper_programs in a test machine: the stand-ins for the Windows
tools that Wine lacks, and the probes that read what the tests look at.

Each helper NAME is built as helper_programs/NAME.exe in the build folder. A stand-in for a system
tool is copied into the test machine's system folder; Wine's built-in stubs of robocopy, icacls
and netsh are bypassed by the DLL overrides of every test machine. Every stand-in appends its full
command line, UTF-8, one per line, to C:\\helper_programs\\NAME.calls; probes are copied to
C:\\helper_programs.
"""
from .workspace import BUILD, npm_file

FOLDER = "C:\\helper_programs"  # in the test machine: the probes and every helper's records


def helper_program(name, suffix=".exe"):
    """The built helper NAME on this machine."""
    path = BUILD / "helper_programs" / f"{name}{suffix}"
    assert path.exists(), f"{path} is missing: build the test preset"
    return path


def install_helper(machine, name):
    """Copies the helper NAME into the test machine's helper folder; returns its Windows path."""
    return machine.install_program(helper_program(name), f"{FOLDER}\\{name}.exe")


def install_standin(machine, name, windows_name=None):
    """Puts the stand-in NAME into C:\\windows\\system32 as windows_name (default NAME.exe)."""
    return machine.install_program(helper_program(name),
                                   f"{machine.system32}\\{windows_name or name + '.exe'}")


def install_staging_tools(machine):
    """The unpacking and copying tools that package staging runs: the tar and robocopy stand-ins,
    and the 7-Zip program that the tar stand-in unpacks with."""
    install_standin(machine, "tar")
    machine.install_program(npm_file("7zip-bin", "win/x64/7za.exe"), f"{machine.system32}\\7za.exe")
    install_standin(machine, "robocopy")


def calls(machine, name):
    """The command lines the stand-in NAME has recorded so far, oldest first."""
    log = machine.host_path(f"{FOLDER}\\{name}.calls")
    if not log.exists():
        return []
    return log.read_bytes().decode("utf-8").splitlines()


def registry_values(machine, key):
    """{name: (type, size, data bytes)} of an HKEY_LOCAL_MACHINE key, or None when it is absent."""
    result = machine.run(install_helper(machine, "regvalues"), key)
    if result.returncode == 2:
        return None
    assert result.returncode == 0, result
    values = {}
    for line in result.stdout.decode("utf-8").splitlines():
        name, kind, size, data = line.split("\t")
        values[name] = (int(kind), int(size), bytes.fromhex(data))
    return values


def text_value(values, name):
    """A REG_SZ or REG_EXPAND_SZ value of registry_values, as text."""
    kind, _, data = values[name]
    assert kind in (1, 2), (name, kind)
    return data.decode("utf-16-le").rstrip("\0")


def dword_value(values, name):
    kind, _, data = values[name]
    assert kind == 4, (name, kind)
    return int.from_bytes(data, "little")


def security(machine, windows_path):
    """The owner and access list of a file or folder of the test machine, as SDDL."""
    result = machine.run(install_helper(machine, "sddl"), windows_path)
    assert result.returncode == 0, result
    return result.stdout.decode("utf-8").strip()


def hold_open(machine, windows_path):
    """Opens a file of the test machine the way a program using it does (no delete sharing) and
    keeps it open until the returned console is typed a line or the machine stops."""
    holder = machine.console(install_helper(machine, "holdfile"), windows_path)
    holder.wait_for("held")
    return holder


def hold_folder(machine, windows_path):
    """Opens a folder of the test machine itself without sharing, as a scanner or a backup agent
    does for a moment, so that the test Windows refuses its rename; keeps it open until the
    returned console is typed a line or the machine stops."""
    holder = machine.console(install_helper(machine, "holdfolder"), windows_path)
    holder.wait_for("held")
    return holder


class FolderHoldAfterStop:
    """A hold on a folder from the moment the path ready exists until delay_ms after the service
    reports STOPPED; just before it lets go, it looks whether the path watch is there. After
    finish(): held, stopped and released (tick counts in ms of the test machine) and
    watch_present."""

    def __init__(self, machine, folder, ready, service, delay_ms, watch):
        self.console = machine.console(install_helper(machine, "holdfolder"), folder, ready, service, str(delay_ms),
                                       watch)
        self.console.wait_for("waiting")

    def finish(self, timeout=300):
        """Waits for the helper to end; returns self with its record read."""
        assert self.console.wait_exit(timeout) == 0, self.console.text()
        record = dict(line.split(" ", 1) for line in self.console.lines() if " " in line)
        self.held, self.stopped, self.released = (int(record[name]) for name in ("held", "stopped", "released"))
        self.watch_present = record["watch"] == "present"
        return self


def with_full_exit_code(machine, program):
    """The arguments that run program through the exitcode helper, so that full_exit_code can
    tell its whole exit code afterwards (the Unix side sees only its low byte)."""
    last = machine.host_path(f"{FOLDER}\\exitcode.last")
    if last.exists():
        last.unlink()
    return [install_helper(machine, "exitcode"), program]


def full_exit_code(machine):
    """The whole exit code of the last program run through with_full_exit_code."""
    return int(machine.host_path(f"{FOLDER}\\exitcode.last").read_text())
