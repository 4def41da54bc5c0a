"""Installing, updating and removing the server as an administrator does it: the real setup
program in a pseudo-terminal of a test Windows, the reference release fetched from the local
HTTPS vendor site, the real service manager running the real Node.js server."""
import time

import pytest

from firewall_bench import firewall_rules, rule_count
from install_bench import (ADDRESS, ADDRESS_PROMPT, CODE_PROMPT, DATA_DIR, INSTALL_DIR, RELEASE_PACKAGES,
                           SETUP_CODE, UPDATE_PROMPT, first_installation, prepare_tools,
                           publish_reference_release, setup_environment, status_page)
from service_bench import RUNNING, SVCCTL, free_port, restart, set_system_variable, state
from standins import bench_program, calls, registry_values, security
from testwin import BUILD, build_setting

pytestmark = pytest.mark.xdist_group("vendor_site")

ORIGIN = build_setting("KORVALE_VENDOR_ORIGIN")
SERVICE_KEY = "System\\CurrentControlSet\\Services\\KorvaleServer"
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KorvaleServer"
RULE_NAMES = ("Korvale Server (web)", "Korvale Server (voice TCP)", "Korvale Server (voice UDP)")
SERVICE_EXE = INSTALL_DIR + "\\KorvaleServer.exe"
LOG = DATA_DIR + "\\logs\\server.log"
SUMMARY = [
    "Starting...",
    "",
    "Korvale Server is running.",
    f"  Open it: https://{ADDRESS}  (or from Settings > Your servers on Korvale)",
    f"  Its log: {LOG}",
    "  Update:  run KorvaleServerSetup.exe again",
    "It can take a minute to get its security certificate the first time.",
    "",
    "Press Enter to close.",
]


@pytest.fixture
def installer(machine, vendor_site, tmp_path, vendor_authority):
    """A test machine ready for setup, and the reference release on the vendor site."""
    prepare_tools(machine)
    machine.status_port = free_port()
    set_system_variable(machine, "KORVALE_STATUS_PORT", str(machine.status_port))
    restart(machine)  # the service manager reads machine-wide variables when it starts
    publish_reference_release(vendor_site, tmp_path / "release")
    machine.setup_env = setup_environment(machine, vendor_authority)
    return machine


def finish(console, timeout=240):
    console.wait_for("Press Enter to close.", timeout=timeout)
    assert console.is_running(within=1), "waits for Enter"
    console.type("")
    code = console.wait_exit(60)
    if code != 0:
        print(console.text())  # shown with the failure: which step stopped the run
    return code


def update(machine, code=""):
    """Runs setup over an installation, answering the update prompt with code; returns the
    console once the run has ended and its exit code is checked."""
    console = machine.console(machine.install_setup(), env=machine.setup_env)
    console.wait_for(UPDATE_PROMPT)
    console.type(code)
    assert finish(console) == 0
    return console


def uninstall(machine, remove, delete_data):
    """Runs the installed program's uninstaller as the uninstall entry does."""
    console = machine.console(SERVICE_EXE, "uninstall")
    console.wait_for("Remove Korvale Server from this computer? [y/N] ")
    console.type(remove)
    console.wait_for("Also delete your server's data (all its messages, channels and settings)? [y/N] ")
    console.type(delete_data)
    assert console.wait_exit(120) == 0
    return console


def sz(text):
    return (1, (len(text) + 1) * 2, (text + "\0").encode("utf-16-le"))


def tree(machine, windows_path, skip=()):
    root = machine.host_path(windows_path)
    return {p.relative_to(root).as_posix(): (p.read_bytes() if p.is_file() else None)
            for p in sorted(root.rglob("*")) if not p.relative_to(root).as_posix().startswith(skip)}


def netsh_lines(add):
    netsh = '"C:\\windows\\system32\\netsh.exe"'
    rows = [("Korvale Server (web)", "TCP", "80,443"), ("Korvale Server (voice TCP)", "TCP", "7881"),
            ("Korvale Server (voice UDP)", "UDP", "50000-60000")]
    lines = []
    for name, protocol, ports in rows:
        lines.append(f'{netsh} advfirewall firewall delete rule name="{name}"')
        if add:
            lines.append(f'{netsh} advfirewall firewall add rule name="{name}" dir=in action=allow '
                         f'protocol={protocol} localport={ports}')
    return lines


def test_first_installation_end_to_end(installer, vendor_site):
    machine = installer
    console = first_installation(machine, machine.setup_env)
    assert finish(console) == 0

    screen = console.lines()
    registering = screen.index("Registering with Korvale...")
    assert screen[:registering] == [
        "Korvale Server 1.0.0 for Windows", "-" * 32, "",
        "Before you start: point your domain at this computer and open the ports in the guide:",
        f"  {ORIGIN}/hosting", "",
        CODE_PROMPT + SETUP_CODE, ADDRESS_PROMPT + ADDRESS, "", "Downloading...",
        *[f"  {name}" for name in RELEASE_PACKAGES], "Installing...",
    ]
    # The server's own setup command shares the console: its lines stand between ours.
    server_lines = screen[registering + 1:screen.index("Starting...")]
    assert any("Registered" in line for line in server_lines), server_lines
    assert SETUP_CODE not in "\n".join(server_lines)
    assert screen[screen.index("Starting..."):] == SUMMARY
    assert vendor_site.registrations == [{"code": SETUP_CODE, "domain": ADDRESS}]

    # The program folder, and nothing left beside it or in the temporary folder.
    installed = tree(machine, INSTALL_DIR)
    assert installed["KorvaleServer.exe"] == (BUILD / "KorvaleServerSetup.exe").read_bytes()
    assert {"bin/node.exe", "app/server.mjs", "app/vendor.json", "RELEASE-NOTES.txt"} <= set(installed)
    assert not machine.host_path(INSTALL_DIR + ".new").exists()
    assert not machine.host_path(INSTALL_DIR + ".old").exists()
    assert not machine.host_path(machine.temp + "\\KorvaleServerSetup").exists()
    assert '"domain": "chat.example.com"' in machine.host_path(DATA_DIR + "\\config.json").read_text()
    # Made private from the start: ProgramData lets every user read what is made below it.
    access_list = security(machine, DATA_DIR).split("D:", 1)[1]
    assert ";;;WD)" not in access_list and ";;;BU)" not in access_list, access_list

    service = registry_values(machine, SERVICE_KEY)
    assert service["ImagePath"][2].decode("utf-16-le").rstrip("\0") == f'"{SERVICE_EXE}" service'
    assert service["ObjectName"][2].decode("utf-16-le").rstrip("\0") == "NT SERVICE\\KorvaleServer"
    assert service["Description"][2].decode("utf-16-le").rstrip("\0") == \
        "Runs your Korvale server: chat, voice and its secure web address."
    assert [service[name][2] for name in ("Start", "Type", "ErrorControl")] == \
        [(2).to_bytes(4, "little"), (0x10).to_bytes(4, "little"), (1).to_bytes(4, "little")]

    assert calls(machine, "icacls") == [
        f'"C:\\windows\\system32\\icacls.exe" "{DATA_DIR}" /inheritance:r /grant:r '
        '*S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F "NT SERVICE\\KorvaleServer":(OI)(CI)M /T /Q']
    assert calls(machine, "netsh") == netsh_lines(add=True)
    assert [rule_count(machine, name) for name in RULE_NAMES] == [1, 1, 1], \
        "\n".join(calls(machine, "netsh") + [str(firewall_rules(machine))])

    assert registry_values(machine, UNINSTALL_KEY) == {
        "DisplayName": sz("Korvale Server"),
        "DisplayVersion": sz("1.0.0"),
        "Publisher": sz("Ostrevan"),
        "URLInfoAbout": sz(f"{ORIGIN}/hosting"),
        "InstallLocation": sz(INSTALL_DIR),
        "DisplayIcon": sz(SERVICE_EXE),
        "UninstallString": sz(f'"{SERVICE_EXE}" uninstall'),
        "NoModify": (4, 4, (1).to_bytes(4, "little")),
        "NoRepair": (4, 4, (1).to_bytes(4, "little")),
    }

    status, page = status_page(machine.status_port)
    assert status == 200 and ADDRESS in page
    assert machine.host_path(LOG).stat().st_size > 0


def test_a_signed_setup_installs_and_runs(installer, signed_setup):
    machine = installer
    console = first_installation(machine, machine.setup_env, program=signed_setup)
    assert finish(console) == 0
    assert console.lines()[-len(SUMMARY):] == SUMMARY
    # The service runs from the signed program's own copy, signature and all.
    assert machine.host_path(SERVICE_EXE).read_bytes() == signed_setup.read_bytes()
    assert status_page(machine.status_port)[0] == 200


def test_updates_keep_the_data_and_converge(installer, vendor_site):
    machine = installer
    assert finish(first_installation(machine, machine.setup_env)) == 0

    # Enter at the update prompt: no registration, the data untouched (the service's log aside,
    # which the restarted server writes to), one rule per name.
    before = tree(machine, DATA_DIR, skip=("logs",))
    screen = update(machine).lines()
    assert "Registering with Korvale..." not in screen
    assert screen[screen.index("Installing...") + 1:] == SUMMARY
    assert tree(machine, DATA_DIR, skip=("logs",)) == before
    assert len(vendor_site.registrations) == 1
    assert [rule_count(machine, name) for name in RULE_NAMES] == [1, 1, 1], \
        "\n".join(calls(machine, "netsh") + [str(firewall_rules(machine))])
    assert status_page(machine.status_port)[0] == 200

    # A new code: the address comes back from the settings and goes with it to the vendor.
    new_code = SETUP_CODE + "new"
    assert "Registering with Korvale..." in update(machine, new_code).lines()
    assert vendor_site.registrations[-1] == {"code": new_code, "domain": ADDRESS}
    assert b'"domain": "chat.example.com"' in machine.host_path(DATA_DIR + "\\config.json").read_bytes()

    # A program folder left over from an interrupted swap is cleared away first.
    leftover = machine.host_path(INSTALL_DIR + ".old")
    (leftover / "bin").mkdir(parents=True)
    (leftover / "bin" / "stale.txt").write_text("from an earlier run")
    update(machine)
    assert not leftover.exists()
    assert [rule_count(machine, name) for name in RULE_NAMES] == [1, 1, 1], \
        "\n".join(calls(machine, "netsh") + [str(firewall_rules(machine))])
    assert status_page(machine.status_port)[0] == 200


@pytest.mark.parametrize("case", ["refused", "no-runtime"])
def test_a_setup_command_that_fails_stops_before_the_service(installer, vendor_site, tmp_path, case):
    machine = installer
    if case == "refused":
        vendor_site.registration_refusal = (403, {"message": "That code has expired."})
    else:
        # A runtime that cannot start: the command cannot be created at all.
        broken = tmp_path / "broken" / "node.exe"
        broken.parent.mkdir()
        broken.write_bytes(b"MZ this is not a program")
        publish_reference_release(vendor_site, tmp_path / "broken-release", runtime=broken)
    console = first_installation(machine, machine.setup_env)
    assert finish(console) == 1
    screen = console.lines()
    assert screen[-4:] == ["", "Error: Setup didn't finish (see above). Make a new setup code on Korvale and run "
                           "this again.", "", "Press Enter to close."]
    if case == "refused":
        assert any("That code has expired." in line for line in screen)
    assert registry_values(machine, SERVICE_KEY) is None
    assert machine.host_path(INSTALL_DIR + "\\KorvaleServer.exe").exists()
    assert not machine.host_path(DATA_DIR + "\\config.json").exists()


def test_uninstall_after_installation(installer):
    machine = installer
    assert finish(first_installation(machine, machine.setup_env)) == 0

    # Keeping the data: everything else goes, and the next setup is an update.
    console = uninstall(machine, "y", "n")
    ended = time.monotonic()
    install_dir = machine.host_path(INSTALL_DIR)
    assert install_dir.exists(), "removed only once the program has ended"
    assert console.lines()[-1] == "Korvale Server has been removed."
    assert registry_values(machine, SERVICE_KEY) is None
    assert registry_values(machine, UNINSTALL_KEY) is None
    assert firewall_rules(machine) == []
    assert calls(machine, "netsh")[-3:] == netsh_lines(add=False)
    while install_dir.exists() and time.monotonic() - ended < 15:
        time.sleep(0.2)
    assert not install_dir.exists(), "the deferred removal runs about two seconds after the end"
    assert machine.host_path(DATA_DIR + "\\config.json").exists()

    update(machine)
    assert status_page(machine.status_port)[0] == 200

    # Removing the data too.
    uninstall(machine, "yes", "Y")
    assert not machine.host_path(DATA_DIR).exists()
    assert registry_values(machine, SERVICE_KEY) is None


# --- unattended, as a deployment tool runs it: answers on standard input, output to a file ---

def unattended(machine, answers, timeout=300):
    """Runs setup from Downloads with answers as its whole standard input and its output going
    to a file; returns the exit code and the output's lines."""
    result = machine.run(machine.install_setup(), stdin=answers, env=machine.setup_env, timeout=timeout)
    output = result.stdout.decode("utf-8")
    assert "\r" not in output and result.stderr == b""
    return result.returncode, output.split("\n")


def test_unattended_installation_and_update(installer, vendor_site):
    machine = installer
    machine.install_program(bench_program("svcctl"), SVCCTL)
    # What a deployment tool asks first: no uninstall entry, so this is a first installation.
    assert machine.run("reg", "query", "HKLM\\" + UNINSTALL_KEY, "/v", "DisplayVersion").returncode == 1

    # Two answers and the end of input, with the line ends a Windows tool sends.
    code, lines = unattended(machine, f"{SETUP_CODE}\r\n{ADDRESS}\r\n".encode())
    assert code == 0, "\n".join(lines)
    # The prompts and the typed answers are not written: the setup code never reaches the log.
    assert lines[:9] == [
        "Korvale Server 1.0.0 for Windows", "-" * 32, "",
        "Before you start: point your domain at this computer and open the ports in the guide:",
        f"  {ORIGIN}/hosting", "", "", "Downloading...", f"  {RELEASE_PACKAGES[0]}"]
    assert "Registering with Korvale..." in lines and SETUP_CODE not in "\n".join(lines)
    assert lines[lines.index("Starting..."):] == SUMMARY + [""]
    assert vendor_site.registrations == [{"code": SETUP_CODE, "domain": ADDRESS}]
    assert state(machine) == RUNNING
    assert status_page(machine.status_port)[0] == 200
    assert "DisplayVersion    REG_SZ    1.0.0" in machine.reg_query("HKLM\\" + UNINSTALL_KEY, "DisplayVersion")

    # Rolled out again with no input at all: an update that keeps its registration.
    code, lines = unattended(machine, b"")
    assert code == 0, "\n".join(lines)
    assert "Korvale Server is already set up here. This updates it to the latest version." in lines
    assert "Registering with Korvale..." not in lines
    assert lines[lines.index("Starting..."):] == SUMMARY + [""]
    assert len(vendor_site.registrations) == 1
    assert state(machine) == RUNNING


@pytest.mark.parametrize("case", ["malformed", "expired"])
def test_unattended_refused_setup_code_exits_1_with_the_error_in_the_output(installer, vendor_site, case):
    machine = installer
    if case == "malformed":
        answers, message = SETUP_CODE[:4] + "too_short", "That setup code doesn't look right. Copy it again from Korvale."
    else:
        vendor_site.registration_refusal = (403, {"message": "That code has expired."})
        answers = SETUP_CODE
        message = "Setup didn't finish (see above). Make a new setup code on Korvale and run this again."
    code, lines = unattended(machine, f"{answers}\n{ADDRESS}\n".encode())
    assert code == 1, "\n".join(lines)
    # The final wait for Enter ends at the end of input, so the run does not hang.
    assert lines[-5:] == ["", f"Error: {message}", "", "Press Enter to close.", ""]
    assert SETUP_CODE not in "\n".join(lines)
    assert registry_values(machine, SERVICE_KEY) is None
