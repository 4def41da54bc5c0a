"""Uninstalling as an administrator meets it: started from the uninstall entry (the copy inside
the program folder) or by hand, both questions first, then the service, the firewall rules, the
entry, the program folder, the data on request and the lock file; run from the program folder,
its own program moves aside into the removed folder, which goes a moment after it has ended."""
import time

import pytest

from tests.harness.command_lines import netsh_calls
from tests.harness.firewall import firewall_rules, install_netsh, product_rules, seed_rules
from tests.harness.helper_programs import calls
from tests.harness.installation import ADDRESS
from tests.harness.product import (CONFIG, DATA_FOLDER, DATA_PROMPT, INSTALL_DIR, LOG, NEW_DIR, NODE_EXE, OLD_DIR,
                                   PACKAGES_DIR, REMOVE_PROMPT, REMOVED, REMOVED_DIR, SERVER_SCRIPT, SERVICE_EXE,
                                   SERVICE_EXE_NAME, SERVICE_KEY, SERVICE_NAME, SETUP_EXE, STAGING_DIR, UNINSTALL_KEY,
                                   EXIT_SUCCESS)

OTHER_ENTRY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SomeOtherApp"
OTHER_RULE = {"name": "Some other app", "dir": "in", "action": "allow", "protocol": "TCP", "localport": "8080"}


def key_exists(machine, key):
    """Whether a key under HKEY_LOCAL_MACHINE is there."""
    return machine.run("reg", "query", "HKLM\\" + key).returncode == 0


@pytest.fixture
def installed(machine, build_dir):
    """A machine as setup leaves it: program folder, data, entry, rules; no service.

    Returns the path of the program's own copy, which the uninstall entry starts."""
    exe = machine.install_program(build_dir / SETUP_EXE, SERVICE_EXE)
    for name, content in [(NODE_EXE, b"MZ"), (SERVER_SCRIPT, b"//"), (OLD_DIR + "\\left.txt", b"old"),
                          (NEW_DIR + "\\bin\\half.exe", b"MZ"), (STAGING_DIR + "\\manifest.txt", b"left"),
                          (PACKAGES_DIR + "\\" + "0" * 64 + ".zip", b"PK"),
                          (CONFIG, f'{{"domain": "{ADDRESS}"}}'.encode()), (LOG, b"log")]:
        path = machine.host_path(name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
    for key in (UNINSTALL_KEY, UNINSTALL_KEY + "\\Extra", OTHER_ENTRY):
        assert machine.run("reg", "add", "HKLM\\" + key, "/v", "DisplayName", "/d", "x", "/f").returncode == 0
    install_netsh(machine)
    web, voice_tcp, voice_udp = product_rules()
    # The web rule twice, as an administrator might have duplicated it: both must go.
    seed_rules(machine, [web, dict(web, localport="8443"), OTHER_RULE, voice_tcp, voice_udp])
    return exe


def snapshot(machine):
    return {
        "program": machine.listing(INSTALL_DIR),
        "data": machine.listing(DATA_FOLDER),
        "beside": [machine.listing(folder) for folder in (OLD_DIR, NEW_DIR, STAGING_DIR, PACKAGES_DIR)],
        "rules": firewall_rules(machine),
        "entry": key_exists(machine, UNINSTALL_KEY),
        "other entry": key_exists(machine, OTHER_ENTRY),
    }


def ours_beside(machine):
    """What of the product lies in the program folder's parent folder, by name."""
    parent = machine.host_path(INSTALL_DIR).parent
    name = machine.host_path(INSTALL_DIR).name
    return sorted(p.name for p in parent.iterdir() if p.name.startswith(name))


def wait_for_program_end(console, timeout=60):
    """Pumps the screen until the program has ended; returns that moment."""
    deadline = time.monotonic() + timeout
    while console.is_running(within=0.05):
        assert time.monotonic() < deadline, f"still running; screen:\n{console.text()}"
    return time.monotonic()


def wait_until_gone(machine, windows_path, timeout=30):
    deadline = time.monotonic() + timeout
    while machine.host_path(windows_path).exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    return time.monotonic()


@pytest.mark.parametrize("answer", ["", "n", "No", "ok, y", None], ids=["enter", "n", "No", "other", "closed"])
def test_anything_but_yes_changes_nothing(machine, installed, answer):
    before = snapshot(machine)
    console = machine.console(installed, "uninstall", stdin_closed=answer is None)
    console.wait_for(REMOVE_PROMPT.rstrip())
    if answer is not None:
        console.type(answer)
    assert console.wait_exit(60) == 0
    assert console.lines() == [(REMOVE_PROMPT + (answer or "")).rstrip()]
    # The deferred removal would need about two seconds; give it longer to show if it started.
    time.sleep(4)
    assert snapshot(machine) == before
    assert calls(machine, "netsh") == []


@pytest.mark.parametrize("first, second, data_goes", [("y", "", False), ("  Y", "n", False), ("yep", "Yes", True)],
                         ids=["y-enter", "Y-n", "yep-Yes"])
def test_yes_removes_the_installation_and_the_data_only_on_request(machine, installed, first, second, data_goes):
    before = snapshot(machine)
    console = machine.console(installed, "uninstall")
    console.wait_for(REMOVE_PROMPT.rstrip())
    console.type(first)
    console.wait_for(DATA_PROMPT.rstrip())
    assert calls(machine, "netsh") == [], "nothing may change before the second answer"
    console.type(second)
    ended = wait_for_program_end(console)
    # The uninstall removed the program folder and the lock file itself; only its own program,
    # moved aside while it ran, is left, for the deferred command.
    assert ours_beside(machine) == [REMOVED_DIR.rsplit("\\", 1)[1]]
    assert machine.listing(REMOVED_DIR) == [SERVICE_EXE_NAME]
    gone = wait_until_gone(machine, REMOVED_DIR)
    assert console.wait_exit(30) == 0
    assert console.lines() == [(REMOVE_PROMPT + first).rstrip(), (DATA_PROMPT + second).rstrip(), REMOVED]

    delay = gone - ended
    print(f"removed folder removed {delay:.2f}s after the program ended")
    assert ours_beside(machine) == []
    assert 0.5 < delay < 20
    assert calls(machine, "netsh") == netsh_calls(add=False)
    assert firewall_rules(machine) == [OTHER_RULE]
    assert not key_exists(machine, UNINSTALL_KEY)
    assert key_exists(machine, OTHER_ENTRY)
    assert machine.listing(DATA_FOLDER) == (None if data_goes else before["data"])
    # What earlier runs left beside the program folder goes too: a later run restores no stale
    # version.
    assert [machine.listing(folder) for folder in (OLD_DIR, NEW_DIR, STAGING_DIR, PACKAGES_DIR)] == [None] * 4


def test_by_hand_with_input_ending_after_the_first_answer(machine, installed):
    # Run from the download, not from the program folder; the missing second answer is a no.
    result = machine.run(machine.install_setup(), "uninstall", stdin=b"y\n")
    assert result.returncode == 0
    assert result.stdout == (REMOVED + "\n").encode()
    # Nothing of the program folder was in use, so it went during the run, and nothing is deferred.
    assert ours_beside(machine) == []
    assert machine.listing(DATA_FOLDER) == ["config.json", "logs/", "logs/server.log"]
    assert firewall_rules(machine) == [OTHER_RULE]
    assert not key_exists(machine, UNINSTALL_KEY)


def sc(machine, *args):
    return machine.run(f"{machine.system32}\\sc.exe", *args).stdout.decode("utf-8", "replace")


def test_a_running_service_is_stopped_and_deleted(machine, installed):
    # Wine's own Plug and Play service program stands in for the service host: it runs until it
    # is asked to stop.
    sc(machine, "create", SERVICE_NAME, "binPath=", f"{machine.system32}\\plugplay.exe")
    sc(machine, "start", SERVICE_NAME)
    assert "RUNNING" in sc(machine, "query", SERVICE_NAME)

    console = machine.console(installed, "uninstall")
    console.wait_for(REMOVE_PROMPT.rstrip())
    console.type("y")
    console.wait_for(DATA_PROMPT.rstrip())
    console.type("n")
    console.wait_for(REMOVED)
    assert console.wait_exit(60) == 0
    assert not key_exists(machine, SERVICE_KEY)
    assert "RUNNING" not in sc(machine, "query", SERVICE_NAME)


@pytest.mark.parametrize("delete_data", [False, True], ids=["data kept", "data deleted"])
def test_quiet_asks_nothing_and_deletes_the_data_only_when_told(machine, installed, delete_data):
    # As a deployment tool runs the entry's quiet form: a terminal where nothing is typed.
    before = snapshot(machine)
    console = machine.console(installed, "uninstall", "--quiet", *(["--delete-data"] if delete_data else []))
    assert console.wait_exit(120) == EXIT_SUCCESS
    assert console.lines() == [REMOVED]
    wait_until_gone(machine, INSTALL_DIR)
    assert machine.listing(INSTALL_DIR) is None
    assert not key_exists(machine, UNINSTALL_KEY)
    assert firewall_rules(machine) == [OTHER_RULE]
    assert machine.listing(DATA_FOLDER) == (None if delete_data else before["data"])
