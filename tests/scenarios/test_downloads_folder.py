"""Setup started from a Downloads folder where a web page has dropped DLLs named like system
DLLs: neither the installation nor the uninstall started from there loads any of them.

Under Wine's default load order a DLL with a built-in's name is never taken from beside the
program; the native-first override below makes Wine treat these names as Windows treats DLLs that
are not KnownDLLs. Three names cannot be judged that way (version, secur32, bcrypt: Wine prefers
a native copy of those anywhere on the search path, where Windows finds System32's first); for
bcrypt the executable test's import check is the test.
"""
import pytest

from install_bench import (first_installation, prepare_tools, publish_reference_release,
                           setup_environment, status_page)
from service_bench import free_port, restart, set_system_variable
from standins import bench_program, registry_values
from testwin import BUILD, DLL_OVERRIDES

pytestmark = pytest.mark.xdist_group("vendor_site")

DECOYS = ("urlmon", "wininet", "winhttp", "iertutil", "cryptbase", "userenv", "profapi", "ntmarta")
NATIVE_FIRST = DLL_OVERRIDES + ";" + ",".join(DECOYS) + "=n,b"
DECOY_DLL = BUILD / "winbench" / "decoy.dll"
SERVICE_KEY = "System\\CurrentControlSet\\Services\\KorvaleServer"


def decoy_loads(machine):
    record = machine.host_path("C:\\winbench\\decoys.loads")
    return record.read_text(encoding="utf-8").splitlines() if record.exists() else []


def test_decoys_beside_setup_are_never_loaded(machine, vendor_site, tmp_path, vendor_authority):
    prepare_tools(machine)
    port = free_port()
    set_system_variable(machine, "KORVALE_STATUS_PORT", str(port))
    restart(machine)
    publish_reference_release(vendor_site, tmp_path / "release")
    env = dict(setup_environment(machine, vendor_authority), WINEDLLOVERRIDES=NATIVE_FIRST)
    for name in DECOYS:
        machine.install_program(DECOY_DLL, f"{machine.downloads}\\{name}.dll")

    # The bench's own check that the decoys are live: a program that looks beside itself, as
    # Windows does for these names, loads one.
    probe = machine.install_program(bench_program("dllprobe"), f"{machine.downloads}\\dllprobe.exe")
    machine.run(probe, "userenv.dll", env={"WINEDLLOVERRIDES": NATIVE_FIRST})
    assert [line.split("\t")[0] for line in decoy_loads(machine)] == [f"{machine.downloads}\\userenv.dll"]
    machine.host_path("C:\\winbench\\decoys.loads").unlink()

    console = first_installation(machine, env)
    console.wait_for("Press Enter to close.", timeout=240)
    console.type("")
    assert console.wait_exit(60) == 0, console.text()
    assert "Korvale Server is running." in console.lines()
    assert status_page(port)[0] == 200
    assert decoy_loads(machine) == []

    console = machine.console(f"{machine.downloads}\\KorvaleServerSetup.exe", "uninstall", env=env)
    console.wait_for("Remove Korvale Server from this computer? [y/N] ")
    console.type("y")
    console.wait_for("Also delete your server's data (all its messages, channels and settings)? [y/N] ")
    console.type("n")
    assert console.wait_exit(120) == 0, console.text()
    assert console.lines()[-1] == "Korvale Server has been removed."
    assert registry_values(machine, SERVICE_KEY) is None
    assert decoy_loads(machine) == []
