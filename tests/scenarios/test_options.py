"""Setup and the uninstall driven by their options, as a deployment tool runs them: refusals of
a command line the program does not take, quiet runs that never read their input, whatever it is,
a code file and an address in place of the answers, and what the machine says is installed."""
import pytest

from tests.harness.command_lines import QUIET_UNINSTALL_COMMAND, UNINSTALL_COMMAND
from tests.harness.event_log import DEBUG_CHANNELS, setup_events
from tests.harness.helper_programs import registry_values, text_value
from tests.harness.installation import ADDRESS, SETUP_CODE, publish_reference_release, serving
from tests.harness.product import (ADDRESS_PROMPT, BAD_CODE, CLOSE_PROMPT, CODE_PROMPT, DELETE_DATA_ALONE, DOWNLOADING,
                                   EXIT_FAILURE, EXIT_SUCCESS, INSTALL_DIR, REGISTERING, RUN_LOCK,
                                   UNINSTALL_KEY, UPDATE_NOTICE, UPDATE_PROMPT, another_address, error_screen,
                                   first_installation_opening, given_twice, needs_a_value, refusal_screen, summary,
                                   unknown_option, unreadable_code_file)
from tests.harness.service import RUNNING, install_svcctl, state

pytestmark = pytest.mark.xdist_group("vendor_site")

CODE_FILE = "C:\\Deploy\\code.txt"

REFUSALS = {
    "unknown option": (["--silent"], unknown_option("--silent")),
    "slash option": (["/quiet"], unknown_option("/quiet")),
    "another letter case": (["--Quiet"], unknown_option("--Quiet")),
    "mode word in another case": (["Uninstall"], unknown_option("Uninstall")),
    "mode word elsewhere": (["--quiet", "service"], unknown_option("service")),
    "stray word": (["--address", ADDRESS, "now"], unknown_option("now")),
    "missing value": (["--quiet", "--code-file"], needs_a_value("--code-file")),
    "twice": (["--address", ADDRESS, "--address", ADDRESS], given_twice("--address")),
    "uninstall's unknown option": (["uninstall", "--address", ADDRESS], unknown_option("--address", uninstall=True)),
    "uninstall's option twice": (["uninstall", "--quiet", "--quiet"], given_twice("--quiet")),
    "data without quiet": (["uninstall", "--delete-data"], DELETE_DATA_ALONE),
}


@pytest.mark.parametrize("case", list(REFUSALS))
def test_a_command_line_that_is_not_taken_is_refused_before_anything(machine, tmp_path, case):
    arguments, message = REFUSALS[case]
    events = tmp_path / "events.log"
    console = machine.console(machine.install_setup(), *arguments, env={"WINEDEBUG": DEBUG_CHANNELS},
                              debug_log=events, cols=200)
    # No banner, no lock, no record, and no wait for an Enter the terminal could give.
    assert console.wait_exit(60) == EXIT_FAILURE
    assert console.lines() == refusal_screen(message)
    assert not machine.host_path(RUN_LOCK).exists()
    assert setup_events(events) == []


def write_code_file(machine, content):
    path = machine.host_path(CODE_FILE)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(content)


def quiet_setup(machine, *arguments, stdin, timeout=300):
    """Runs setup with --quiet and arguments, its input as stdin names ("terminal": nothing is
    typed; "pipe": held open, never written); returns the ended console."""
    console = machine.console(machine.install_setup(), "--quiet", *arguments, env=machine.setup_env,
                              stdin_pipe=stdin == "pipe")
    assert console.wait_exit(timeout) is not None
    return console


@pytest.mark.parametrize("stdin", ["terminal", "pipe"])
def test_quiet_installation_and_updates(installer, vendor_site, tmp_path, stdin):
    machine = installer
    install_svcctl(machine)
    # The code file as an editor may save it: a byte-order mark and a Windows line end.
    write_code_file(machine, b"\xef\xbb\xbf" + SETUP_CODE.encode() + b"\r\n")
    console = quiet_setup(machine, "--code-file", CODE_FILE, "--address", ADDRESS.upper(), stdin=stdin)
    screen = console.lines()
    assert console.exit_code == EXIT_SUCCESS, console.text()
    # Nothing is asked and nothing waits: the questions are answered by the command line.
    assert screen[:len(first_installation_opening()) + 2] == first_installation_opening() + ["", DOWNLOADING]
    assert not any(prompt.strip() in console.text() for prompt in (CODE_PROMPT, ADDRESS_PROMPT, CLOSE_PROMPT))
    assert SETUP_CODE not in console.text()
    assert screen[-len(summary(ADDRESS, quiet=True)):] == summary(ADDRESS, quiet=True)
    assert vendor_site.registrations == [{"code": SETUP_CODE, "domain": ADDRESS}]
    assert serving(machine.status_port)[0] == 200

    # An update given another address changes nothing, before anything is fetched.
    fetched = len(vendor_site.requests)
    console = quiet_setup(machine, "--address", "Other.Example.com", stdin=stdin)
    assert console.exit_code == EXIT_FAILURE, console.text()
    assert console.lines()[-3:] == [UPDATE_NOTICE] + error_screen(another_address(ADDRESS, "other.example.com"),
                                                                  quiet=True)
    assert vendor_site.requests[fetched:] == []
    assert state(machine) == RUNNING

    # A quiet update to a newer release, given its own address: no registration, and the machine
    # shows the release's version.
    publish_reference_release(vendor_site, tmp_path / "2.4.1", version="2.4.1")
    console = quiet_setup(machine, "--address", f"https://{ADDRESS}/", stdin=stdin)
    assert console.exit_code == EXIT_SUCCESS, console.text()
    assert UPDATE_NOTICE in console.lines() and REGISTERING not in console.lines()
    assert UPDATE_PROMPT.strip() not in console.text()
    assert console.lines()[-len(summary(ADDRESS, "2.4.1", quiet=True)):] == summary(ADDRESS, "2.4.1", quiet=True)
    assert len(vendor_site.registrations) == 1
    entry = registry_values(machine, UNINSTALL_KEY)
    assert text_value(entry, "DisplayVersion") == "2.4.1"
    assert text_value(entry, "QuietUninstallString") == QUIET_UNINSTALL_COMMAND
    assert text_value(entry, "UninstallString") == UNINSTALL_COMMAND
    assert serving(machine.status_port)[0] == 200


@pytest.mark.parametrize("content", [None, b"", b"\r\n" + SETUP_CODE.encode()], ids=["missing", "empty", "blank line"])
def test_a_code_file_that_gives_no_code(installer, vendor_site, content):
    machine = installer
    if content is not None:
        write_code_file(machine, content)
    console = quiet_setup(machine, "--code-file", CODE_FILE, "--address", ADDRESS, stdin="terminal")
    assert console.exit_code == EXIT_FAILURE
    if content is None:
        assert console.lines()[-3:-1] == ["", f"Error: {unreadable_code_file(CODE_FILE)}"]
        assert console.lines()[-1].startswith("Windows error 3: ")  # the folder is missing too
    else:
        assert console.lines()[-2:] == error_screen(BAD_CODE,
                                                    quiet=True)
    assert vendor_site.requests == []
    assert machine.listing(INSTALL_DIR) is None

