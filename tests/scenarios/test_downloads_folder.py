"""Setup started from a Downloads folder where a web page has dropped DLLs named like system
DLLs: neither the installation nor the uninstall started from there loads any of them.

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
from tests.harness.product import REMOVED, SERVER_RUNNING, SERVICE_KEY, SETUP_EXE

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
