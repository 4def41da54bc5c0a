"""Stand-ins for the Windows tools that Wine lacks, and the bench's other Windows programs.

Each program of tests/winbench/NAME is built as winbench/NAME.exe in the build folder. A stand-in
for a system tool is copied into the test machine's system folder; Wine's built-in stubs of
robocopy, icacls and netsh are bypassed by the DLL overrides of every test machine. Every
stand-in appends its full command line, UTF-8, one per line, to C:\\winbench\\NAME.calls.
"""
from testwin import BUILD, REPO


def bench_program(name):
    path = BUILD / "winbench" / f"{name}.exe"
    assert path.exists(), f"{path} is missing: build the test preset"
    return path


def install_standin(machine, name, windows_name=None):
    """Puts the stand-in NAME into C:\\windows\\system32 as windows_name (default NAME.exe)."""
    return machine.install_program(bench_program(name),
                                   f"{machine.system32}\\{windows_name or name + '.exe'}")


def calls(machine, name):
    """The command lines the stand-in NAME has recorded so far, oldest first."""
    log = machine.host_path(f"C:\\winbench\\{name}.calls")
    if not log.exists():
        return []
    return log.read_bytes().decode("utf-8").splitlines()


def npm_file(package, relative):
    """A file from one of the pinned npm tarballs that the bootstrap unpacked."""
    matches = sorted((REPO / ".cache" / "npm").glob(f"{package}-*/package/{relative}"))
    assert matches, f"{package}/{relative} is missing: run scripts/bootstrap.sh"
    return matches[-1]


def registry_values(machine, key):
    """{name: (type, size, data bytes)} of an HKEY_LOCAL_MACHINE key, or None when it is absent."""
    exe = machine.install_program(bench_program("regvalues"), "C:\\winbench\\regvalues.exe")
    result = machine.run(exe, key)
    if result.returncode == 2:
        return None
    assert result.returncode == 0, result
    values = {}
    for line in result.stdout.decode("utf-8").splitlines():
        name, kind, size, data = line.split("\t")
        values[name] = (int(kind), int(size), bytes.fromhex(data))
    return values


def security(machine, windows_path):
    """The owner and access list of a file or folder of the test machine, as SDDL."""
    exe = machine.install_program(bench_program("sddl"), "C:\\winbench\\sddl.exe")
    result = machine.run(exe, windows_path)
    assert result.returncode == 0, result
    return result.stdout.decode("utf-8").strip()


def hold_open(machine, windows_path):
    """Opens a file of the test machine the way a program using it does (no delete sharing) and
    keeps it open until the returned console is typed a line or the machine stops."""
    exe = machine.install_program(bench_program("holdfile"), "C:\\winbench\\holdfile.exe")
    holder = machine.console(exe, windows_path)
    holder.wait_for("held")
    return holder
