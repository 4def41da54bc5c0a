"""Uninstalling as an administrator meets it: started from the uninstall entry (the copy inside
the program folder) or by hand, both questions first, then the service, the firewall rules, the
entry, the data on request, and the program folder a moment after the program has ended."""
import time

import pytest

from firewall_bench import firewall_rules, install_netsh, seed_rules
from standins import calls

REMOVE_PROMPT = "Remove Korvale Server from this computer? [y/N] "
DATA_PROMPT = "Also delete your server's data (all its messages, channels and settings)? [y/N] "
DONE = "Korvale Server has been removed."
INSTALL_DIR = "C:\\Program Files\\Korvale Server"
DATA_DIR = "C:\\ProgramData\\Korvale Server"
ENTRY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KorvaleServer"
OTHER_ENTRY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SomeOtherApp"
SERVICE_KEY = "HKLM\\System\\CurrentControlSet\\Services\\KorvaleServer"
OUR_RULES = ["Korvale Server (web)", "Korvale Server (voice TCP)", "Korvale Server (voice UDP)"]
OTHER_RULE = {"name": "Some other app", "dir": "in", "action": "allow", "protocol": "TCP", "localport": "8080"}


def tree(machine, windows_path):
    """Every file and folder below a path, relative to it; None when the path is missing."""
    root = machine.host_path(windows_path)
    if not root.exists():
        return None
    return sorted(str(p.relative_to(root)) for p in root.rglob("*"))


def key_exists(machine, key):
    return machine.run("reg", "query", key).returncode == 0


@pytest.fixture
def installed(machine, build_dir):
    """A machine as setup leaves it: program folder, data, entry, rules; no service.

    Returns the path of the program's own copy, which the uninstall entry starts."""
    exe = machine.install_program(build_dir / "KorvaleServerSetup.exe", INSTALL_DIR + "\\KorvaleServer.exe")
    for name, content in [(INSTALL_DIR + "\\bin\\node.exe", b"MZ"), (INSTALL_DIR + "\\app\\server.mjs", b"//"),
                          (INSTALL_DIR + ".old\\left.txt", b"old"),
                          (DATA_DIR + "\\config.json", b'{"domain": "chat.example.com"}'),
                          (DATA_DIR + "\\logs\\server.log", b"log")]:
        path = machine.host_path(name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
    for key in (ENTRY, ENTRY + "\\Extra", OTHER_ENTRY):
        assert machine.run("reg", "add", key, "/v", "DisplayName", "/d", "x", "/f").returncode == 0
    install_netsh(machine)
    web = {"name": OUR_RULES[0], "dir": "in", "action": "allow", "protocol": "TCP", "localport": "80,443"}
    # The web rule twice, as an administrator might have duplicated it: both must go.
    seed_rules(machine, [web, dict(web, localport="8443"), OTHER_RULE,
                         {"name": OUR_RULES[1], "dir": "in", "action": "allow", "protocol": "TCP", "localport": "7881"},
                         {"name": OUR_RULES[2], "dir": "in", "action": "allow", "protocol": "UDP",
                          "localport": "50000-60000"}])
    return exe


def snapshot(machine):
    return {
        "program": tree(machine, INSTALL_DIR),
        "data": tree(machine, DATA_DIR),
        "old": tree(machine, INSTALL_DIR + ".old"),
        "rules": firewall_rules(machine),
        "entry": key_exists(machine, ENTRY),
        "other entry": key_exists(machine, OTHER_ENTRY),
    }


def netsh_deletes(machine):
    netsh = f'"{machine.system32}\\netsh.exe"'
    return [f'{netsh} advfirewall firewall delete rule name="{name}"' for name in OUR_RULES]


def wait_for_program_end(console, timeout=60):
    """Pumps the screen until the program's own process has ended; returns that moment."""
    deadline = time.monotonic() + timeout
    while console.child.isalive():
        assert time.monotonic() < deadline, f"still running; screen:\n{console.text()}"
        console.is_running(within=0.05)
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
    assert machine.host_path(INSTALL_DIR).exists(), "the program folder must outlive the program"
    gone = wait_until_gone(machine, INSTALL_DIR)
    assert console.wait_exit(30) == 0
    assert console.lines() == [(REMOVE_PROMPT + first).rstrip(), (DATA_PROMPT + second).rstrip(), DONE]

    delay = gone - ended
    print(f"program folder removed {delay:.2f}s after the program ended")
    assert tree(machine, INSTALL_DIR) is None
    assert 0.5 < delay < 20
    assert calls(machine, "netsh") == netsh_deletes(machine)
    assert firewall_rules(machine) == [OTHER_RULE]
    assert not key_exists(machine, ENTRY)
    assert key_exists(machine, OTHER_ENTRY)
    assert tree(machine, DATA_DIR) == (None if data_goes else before["data"])
    assert tree(machine, INSTALL_DIR + ".old") == before["old"]


def test_by_hand_with_input_ending_after_the_first_answer(machine, installed):
    # Run from the download, not from the program folder; the missing second answer is a no.
    result = machine.run(machine.install_setup(), "uninstall", stdin=b"y\n")
    assert result.returncode == 0
    assert result.stdout == (DONE + "\n").encode()
    wait_until_gone(machine, INSTALL_DIR)
    assert tree(machine, INSTALL_DIR) is None
    assert tree(machine, DATA_DIR) == ["config.json", "logs", "logs/server.log"]
    assert firewall_rules(machine) == [OTHER_RULE]
    assert not key_exists(machine, ENTRY)


def sc(machine, *args):
    return machine.run(f"{machine.system32}\\sc.exe", *args).stdout.decode("utf-8", "replace")


def test_a_running_service_is_stopped_and_deleted(machine, installed):
    # Wine's own Plug and Play service program stands in for the service host: it runs until it
    # is asked to stop.
    sc(machine, "create", "KorvaleServer", "binPath=", f"{machine.system32}\\plugplay.exe")
    sc(machine, "start", "KorvaleServer")
    assert "RUNNING" in sc(machine, "query", "KorvaleServer")

    console = machine.console(installed, "uninstall")
    console.wait_for(REMOVE_PROMPT.rstrip())
    console.type("y")
    console.wait_for(DATA_PROMPT.rstrip())
    console.type("n")
    console.wait_for(DONE)
    assert console.wait_exit(60) == 0
    assert not key_exists(machine, SERVICE_KEY)
    assert "RUNNING" not in sc(machine, "query", "KorvaleServer")
