"""Setup started from a Downloads folder, where others may write: DLLs a web page has dropped
there, named like system DLLs, are never loaded, neither by the installation nor by the uninstall
started from there; and the setup program itself cannot be swapped for another while it runs.

Under Wine's default load order a DLL with a built-in's name is never taken from beside the
program; the native-first override below makes Wine treat these names as Windows treats DLLs that
are not KnownDLLs. Three names cannot be judged that way (version, secur32, bcrypt: Wine prefers
a native copy of those anywhere on the search path, where Windows finds System32's first); for
bcrypt the executable test's import check is the test.
"""
import pytest

from tests.harness.helper_programs import FOLDER, helper_program, registry_values
from tests.harness.installation import (first_installation, give_status_port, prepare_tools,
                                        publish_reference_release, serving, setup_environment, uninstall)
from tests.harness.machine import DLL_OVERRIDES
from tests.harness.product import INSTALLING, REMOVED, SERVER_RUNNING, SERVICE_EXE, SERVICE_KEY, SETUP_EXE
from tests.harness.workspace import BUILD

pytestmark = pytest.mark.xdist_group("vendor_site")

DECOYS = ("urlmon", "wininet", "winhttp", "iertutil", "cryptbase", "userenv", "profapi", "ntmarta")
NATIVE_FIRST = DLL_OVERRIDES + ";" + ",".join(DECOYS) + "=n,b"
LOADS = FOLDER + "\\decoys.loads"


def decoy_loads(machine):
    record = machine.host_path(LOADS)
    return record.read_text(encoding="utf-8").splitlines() if record.exists() else []


def test_decoys_beside_setup_are_never_loaded(machine, vendor_site, tmp_path, vendor_authority):
    prepare_tools(machine)
    port = give_status_port(machine)
    publish_reference_release(vendor_site, tmp_path / "release")
    env = dict(setup_environment(machine, vendor_authority), WINEDLLOVERRIDES=NATIVE_FIRST)
    for name in DECOYS:
        machine.install_program(helper_program("decoy", ".dll"), f"{machine.downloads}\\{name}.dll")

    # The test's own check that the decoys are live: a program that looks beside itself, as
    # Windows does for these names, loads one.
    probe = machine.install_program(helper_program("dllprobe"), f"{machine.downloads}\\dllprobe.exe")
    machine.run(probe, "userenv.dll", env={"WINEDLLOVERRIDES": NATIVE_FIRST})
    assert [line.split("\t")[0] for line in decoy_loads(machine)] == [f"{machine.downloads}\\userenv.dll"]
    machine.host_path(LOADS).unlink()

    console = first_installation(machine, env)
    assert console.press_enter_to_close(timeout=240) == 0, console.text()
    assert SERVER_RUNNING in console.lines()
    assert serving(port)[0] == 200
    assert decoy_loads(machine) == []

    console = uninstall(machine, f"{machine.downloads}\\{SETUP_EXE}", "y", "n", env=env)
    assert console.lines()[-1] == REMOVED
    assert registry_values(machine, SERVICE_KEY) is None
    assert decoy_loads(machine) == []


def rename(machine, windows_path, new_name):
    """Renames a file as another program of the machine would; True when Windows let it."""
    return machine.run("cmd", "/c", "ren", windows_path, new_name).returncode == 0 and \
        machine.host_path(windows_path).parent.joinpath(new_name).exists()


def test_the_setup_program_cannot_be_swapped_while_it_runs(installer):
    machine = installer
    console = first_installation(machine, machine.setup_env)
    console.wait_for(INSTALLING, timeout=240)
    setup = f"{machine.downloads}\\{SETUP_EXE}"
    # Whoever may write into Downloads could otherwise put another program in its place, which
    # would become the service program.
    assert not rename(machine, setup, "other.exe")
    assert console.press_enter_to_close(timeout=240) == 0, console.text()
    installed = machine.host_path(SERVICE_EXE).read_bytes()
    assert installed == machine.host_path(setup).read_bytes() == (BUILD / SETUP_EXE).read_bytes()
    # Let go once the run has ended.
    assert rename(machine, setup, "other.exe")
