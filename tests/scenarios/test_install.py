"""Installing, updating and removing the server as an administrator does it: the real setup
program in a pseudo-terminal of a test Windows, the reference release fetched from the local
HTTPS vendor site, the real service manager running the real Node.js server."""
import contextlib
import dataclasses
import re
import time
import warnings

import pytest

from tests.harness.command_lines import QUIET_UNINSTALL_COMMAND, SERVICE_COMMAND, UNINSTALL_COMMAND, netsh_calls
from tests.harness.event_log import DEBUG_CHANNELS, ERROR, INFORMATION, Event, setup_events
from tests.harness.console import ConsoleLost
from tests.harness.firewall import firewall_rules, rule_count
from tests.harness.fixtures import fresh_machine, running_vendor_site
from tests.harness.helper_programs import calls, dword_value, registry_values, security, text_value
from tests.harness.installation import (ADDRESS, RELEASE_PACKAGES, SETUP_CODE, finish, first_installation,
                                        publish_reference_release, publish_release_that_ends_at_once,
                                        ready_for_setup, serving, start_update, status_page, uninstall, update)
from tests.harness.product import (ADDRESS_PROMPT, BAD_CODE, CHECKING, CODE_PROMPT, CONFIG, DATA_FOLDER, DATA_FOLDER_VALUE,
                                   FIRST_INSTALLATION_STOPPED, DOWNLOADING, EVENT_SOURCE, EVENT_SOURCE_KEY,
                                   FIREWALL_RULE_NAMES, HOST_EVENT_SOURCE_KEY, INSTALLING, INSTALL_DIR, LOG,
                                   NEW_DIR, OLD_DIR, OLDER, PRODUCT_KEY, REGISTERING,
                                   RELEASE_VERSION_VALUE, REMOVED, REMOVED_DIR, SERVICE_ACCOUNT, SERVICE_BEING_REMOVED,
                                   SERVICE_DESCRIPTION, SERVICE_EXE, SERVICE_EXE_NAME, SERVICE_KEY, SETUP_EXE,
                                   SETUP_FAILED, SETUP_NOT_STARTED, STAGING_DIR, STARTING, UNINSTALL_KEY, UNSIGNED,
                                   UPDATE_NOTICE, UPDATE_PROMPT, VERSION, error_screen, display_name,
                                   first_installation_opening, guide_url, publisher, setup_exit_detail, summary,
                                   without_windows_error)
from tests.harness.service import RUNNING, hold_service, install_svcctl, registered, state, wait_until
from tests.harness.workspace import BUILD

pytestmark = pytest.mark.xdist_group("vendor_site")

SUMMARY = summary(ADDRESS)


def sz(text):
    return (1, (len(text) + 1) * 2, (text + "\0").encode("utf-16-le"))


def one_rule_each(machine):
    assert [rule_count(machine, name) for name in FIREWALL_RULE_NAMES] == [1, 1, 1], \
        "\n".join(calls(machine, "netsh") + [str(firewall_rules(machine))])


@dataclasses.dataclass
class FirstRun:
    """What one first installation left for the tests to look at."""
    machine: object
    site: object
    screen: list  # the console's lines at the run's end
    temp: tuple  # the temporary folder's listing before the run and after it
    events: object  # the file of the test Windows' debug output, where the run's record is


def install_for_the_first_time(stack, template, scratch, authority, workdir):
    machine = stack.enter_context(fresh_machine(template, scratch / "machines" / workdir.name))
    site = stack.enter_context(running_vendor_site(machine, authority, workdir / "site"))
    ready_for_setup(machine, site, authority, workdir / "release")
    temp = machine.listing(machine.temp)
    events = workdir / "events.log"
    console = first_installation(machine, machine.setup_env | {"WINEDEBUG": DEBUG_CHANNELS}, debug_log=events)
    assert finish(console) == 0
    return FirstRun(machine, site, console.lines(), (temp, machine.listing(machine.temp)), events)


class TestFirstInstallationEndToEnd:
    """One first installation, looked at from each side in turn: what the administrator sees, the
    files it leaves, what Windows knows of it, its record, and the server it runs."""

    @pytest.fixture(scope="class")
    def run(self, template, scratch, vendor_authority, tmp_path_factory):
        # Once for the whole class, in a machine and a vendor site of its own that end with it. A
        # console that the test Windows lost is the test bench's failure, not the program's: the
        # run is made once more in a fresh machine (tests/harness/reruns.py, which cannot redo a
        # fixture shared by several tests).
        for attempt in ("first", "again"):
            with contextlib.ExitStack() as stack:
                try:
                    run = install_for_the_first_time(stack, template, scratch, vendor_authority,
                                                     tmp_path_factory.mktemp("first-installation"))
                except ConsoleLost as lost:
                    if attempt == "again":
                        raise
                    warnings.warn(pytest.PytestWarning(
                        f"ran again: the test Windows lost the program's console ({lost})"))
                    continue
                yield run
                return

    def test_the_administrator_sees_each_step_and_where_to_open_the_server(self, run):
        screen = run.screen
        registering = screen.index(REGISTERING)
        assert screen[:registering] == [
            *first_installation_opening(),
            CODE_PROMPT + SETUP_CODE, ADDRESS_PROMPT + ADDRESS, "", DOWNLOADING,
            *[f"  {name}" for name in RELEASE_PACKAGES], INSTALLING,
        ]
        # The server's own setup command shares the console: its lines stand between ours.
        server_lines = screen[registering + 1:screen.index(STARTING)]
        assert any("Registered" in line for line in server_lines), server_lines
        assert SETUP_CODE not in "\n".join(server_lines)
        assert screen[screen.index(STARTING):] == SUMMARY
        assert run.site.registrations == [{"code": SETUP_CODE, "domain": ADDRESS}]

    def test_the_program_and_data_folders_and_nothing_beside_them(self, run):
        machine = run.machine
        # The program folder, and nothing left beside it; nothing of the run ever lands in the
        # temporary folder.
        installed = machine.contents(INSTALL_DIR)
        assert installed[SERVICE_EXE_NAME] == (BUILD / SETUP_EXE).read_bytes()
        assert {"bin/node.exe", "app/server.mjs", "app/vendor.json", "RELEASE-NOTES.txt"} <= set(installed)
        assert not machine.host_path(NEW_DIR).exists()
        assert not machine.host_path(OLD_DIR).exists()
        assert not machine.host_path(STAGING_DIR).exists()
        before, after = run.temp
        assert after == before
        assert f'"domain": "{ADDRESS}"' in machine.host_path(CONFIG).read_text()
        # Made private from the start: ProgramData lets every user read what is made below it.
        access_list = security(machine, DATA_FOLDER).split("D:", 1)[1]
        assert ";;;WD)" not in access_list and ";;;BU)" not in access_list, access_list
        # Every object of the data folder got its descriptor through its own handle: no tool runs over
        # the tree by name afterwards.
        assert calls(machine, "icacls") == []

    def test_windows_knows_the_service_the_firewall_rules_and_the_installed_release(self, run):
        machine = run.machine
        service = registry_values(machine, SERVICE_KEY)
        assert text_value(service, "ImagePath") == SERVICE_COMMAND
        assert text_value(service, "ObjectName") == SERVICE_ACCOUNT
        assert text_value(service, "Description") == SERVICE_DESCRIPTION
        assert [dword_value(service, name) for name in ("Start", "Type", "ErrorControl")] == [2, 0x10, 1]

        assert calls(machine, "netsh") == netsh_calls(add=True)
        one_rule_each(machine)

        assert registry_values(machine, UNINSTALL_KEY) == {
            "DisplayName": sz(display_name()),
            "DisplayVersion": sz(VERSION),
            "Publisher": sz(publisher()),
            "URLInfoAbout": sz(guide_url()),
            "InstallLocation": sz(INSTALL_DIR),
            "DisplayIcon": sz(SERVICE_EXE),
            "UninstallString": sz(UNINSTALL_COMMAND),
            "QuietUninstallString": sz(QUIET_UNINSTALL_COMMAND),
            "NoModify": (4, 4, (1).to_bytes(4, "little")),
            "NoRepair": (4, 4, (1).to_bytes(4, "little")),
        }
        # The release's own version, remembered in the program's key, and the data folder it made.
        product = registry_values(machine, PRODUCT_KEY)
        assert set(product) == {RELEASE_VERSION_VALUE, DATA_FOLDER_VALUE}
        assert product[RELEASE_VERSION_VALUE] == sz("1.0.0")

    def test_the_record_in_the_event_log_under_sources_the_installed_program_holds(self, run):
        # The run's record in the event log, under a source whose messages the installed program holds.
        assert setup_events(run.events) == [
            Event(INFORMATION, 1000, [f"{display_name()} 1.0.0 was installed.", f"Setup {VERSION}."], EVENT_SOURCE)]
        # The service host's source beside it, with the same message file.
        for key in (EVENT_SOURCE_KEY, HOST_EVENT_SOURCE_KEY):
            source = registry_values(run.machine, key)
            assert text_value(source, "EventMessageFile") == SERVICE_EXE and source["EventMessageFile"][0] == 2
            assert dword_value(source, "TypesSupported") == 7

    def test_the_server_serves_and_writes_its_log(self, run):
        status, page = serving(run.machine.status_port)
        assert status == 200 and ADDRESS in page
        assert run.machine.host_path(LOG).stat().st_size > 0


def test_a_signed_setup_installs_and_runs(installer, signed_setup):
    machine = installer
    console = first_installation(machine, machine.setup_env, program=signed_setup)
    assert finish(console) == 0
    assert console.lines()[-len(SUMMARY):] == SUMMARY
    # The service runs from the signed program's own copy, signature and all.
    assert machine.host_path(SERVICE_EXE).read_bytes() == signed_setup.read_bytes()
    assert serving(machine.status_port)[0] == 200


def test_updates_keep_the_data_and_converge(installer, vendor_site, tmp_path):
    machine = installer
    assert finish(first_installation(machine, machine.setup_env)) == 0

    # Enter at the update prompt: no registration, the data untouched (the service's log aside,
    # which the restarted server writes to), one rule per name; its record tells how long the
    # service was stopped.
    before = machine.contents(DATA_FOLDER, skip=("logs",))
    events = tmp_path / "update-events.log"
    console = machine.console(machine.install_setup(), env=machine.setup_env | {"WINEDEBUG": DEBUG_CHANNELS},
                              debug_log=events)
    console.wait_for(UPDATE_PROMPT)
    console.type("")
    assert finish(console) == 0
    screen = console.lines()
    (event,) = setup_events(events)
    assert (event.kind, event.id, event.strings[:2]) == (
        INFORMATION, 1000, [f"{display_name()} 1.0.0 was updated.", f"Setup {VERSION}."])
    stopped = re.fullmatch(r"The service was stopped for (\d+) ms\.", event.strings[2])
    assert stopped and 0 < int(stopped.group(1)) < 60000, event.strings
    # The new server was seen, created after the stop request; nothing else is said.
    started = re.fullmatch(r"Its server started (\d+) ms after the stop request\.", event.strings[3])
    assert started and 0 < int(started.group(1)) < 60000 and len(event.strings) == 4, event.strings
    assert REGISTERING not in screen
    assert screen[screen.index(INSTALLING) + 1:] == SUMMARY
    assert machine.contents(DATA_FOLDER, skip=("logs",)) == before
    assert len(vendor_site.registrations) == 1
    one_rule_each(machine)
    assert serving(machine.status_port)[0] == 200

    # A new code: the address comes back from the settings and goes with it to the vendor.
    new_code = SETUP_CODE + "new"
    assert REGISTERING in update(machine, new_code).lines()
    assert vendor_site.registrations[-1] == {"code": new_code, "domain": ADDRESS}
    assert f'"domain": "{ADDRESS}"'.encode() in machine.host_path(CONFIG).read_bytes()

    # A program folder left over from an interrupted swap is cleared away first.
    leftover = machine.host_path(OLD_DIR)
    (leftover / "bin").mkdir(parents=True)
    (leftover / "bin" / "stale.txt").write_text("from an earlier run")
    update(machine)
    assert not leftover.exists()
    one_rule_each(machine)
    assert serving(machine.status_port)[0] == 200


def refused_update(machine, site, message):
    """An update that ends with message once the manifest is in, and leaves the installation and
    its running server as they were."""
    program = machine.contents(INSTALL_DIR)
    log = machine.host_path(LOG).read_bytes()
    fetched = len(site.requests)
    console = start_update(machine)
    assert console.close_after_error(timeout=180)[-6:] == ["", DOWNLOADING] + error_screen(message)
    assert site.requests[fetched:] == [site.manifest_path]
    assert machine.contents(INSTALL_DIR) == program
    assert state(machine) == RUNNING
    assert status_page(machine.status_port)[0] == 200
    # The server logs each start and stop: it ran on all along.
    assert machine.host_path(LOG).read_bytes() == log


def test_an_installation_takes_no_older_and_no_unsigned_release(installer, vendor_site, tmp_path):
    machine = installer
    install_svcctl(machine)
    publish_reference_release(vendor_site, tmp_path / "2.4.1", version="2.4.1")
    assert finish(first_installation(machine, machine.setup_env)) == 0
    assert text_value(registry_values(machine, PRODUCT_KEY), RELEASE_VERSION_VALUE) == "2.4.1"

    publish_reference_release(vendor_site, tmp_path / "2.4.0", version="2.4.0")
    refused_update(machine, vendor_site, OLDER)
    # The one that is installed, changed after signing to claim to be newer.
    publish_reference_release(vendor_site, tmp_path / "changed", version="2.4.1")
    manifest = vendor_site.release_dir / "manifest-win-x64.txt"
    manifest.write_bytes(manifest.read_bytes().replace(b"version 2.4.1\n", b"version 2.5.0\n"))
    refused_update(machine, vendor_site, UNSIGNED)
    assert text_value(registry_values(machine, PRODUCT_KEY), RELEASE_VERSION_VALUE) == "2.4.1"

    # Newer by number, though not by text.
    publish_reference_release(vendor_site, tmp_path / "2.10", version="2.10")
    update(machine)
    assert text_value(registry_values(machine, PRODUCT_KEY), RELEASE_VERSION_VALUE) == "2.10"
    assert serving(machine.status_port)[0] == 200


def test_a_first_installation_whose_server_ends_at_once_says_so(installer, vendor_site, tmp_path):
    machine = installer
    publish_release_that_ends_at_once(vendor_site, tmp_path / "broken")
    console = first_installation(machine, machine.setup_env, cols=200)
    assert finish(console) == 1
    screen = console.lines()
    assert screen[-4:] == error_screen(FIRST_INSTALLATION_STOPPED)
    assert CHECKING in screen
    # What it installed stays: the program, its service, the release remembered, the uninstall entry.
    assert machine.host_path(SERVICE_EXE).exists()
    assert registry_values(machine, SERVICE_KEY) is not None
    assert text_value(registry_values(machine, PRODUCT_KEY), RELEASE_VERSION_VALUE) == "1.1.0"
    assert registry_values(machine, UNINSTALL_KEY) is not None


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
    events = tmp_path / "events.log"
    console = first_installation(machine, machine.setup_env | {"WINEDEBUG": DEBUG_CHANNELS}, debug_log=events)
    assert finish(console) == 1
    screen = console.lines()
    # Recorded before anything was registered: the server's exit code when it ran, the Windows
    # error (on the console too) when it could not start; never with the setup code.
    (event,) = setup_events(events)
    if case == "refused":
        assert screen[-4:] == error_screen(SETUP_FAILED)
        assert any("That code has expired." in line for line in screen)
        assert event.strings == [SETUP_FAILED, "registration", setup_exit_detail(1)]
    else:
        assert (event.kind, event.id, event.strings[:2]) == (ERROR, 1001, [SETUP_NOT_STARTED, "registration"])
        assert len(event.strings) == 3 and event.strings[2].startswith("Windows error 193"), event.strings
        assert screen[-5:] == error_screen(SETUP_NOT_STARTED, event.strings[2])
    assert SETUP_CODE not in "".join(event.strings)
    assert registry_values(machine, SERVICE_KEY) is None
    assert machine.host_path(SERVICE_EXE).exists()
    assert not machine.host_path(CONFIG).exists()


def test_uninstall_after_installation(installer, tmp_path):
    machine = installer
    assert finish(first_installation(machine, machine.setup_env)) == 0

    # Keeping the data: everything else goes, and the next setup is an update. The removal's record
    # comes under the source, which goes after it.
    events = tmp_path / "events.log"
    console = uninstall(machine, remove="y", delete_data="n", env={"WINEDEBUG": DEBUG_CHANNELS}, debug_log=events)
    assert setup_events(events) == [Event(INFORMATION, 1002, [f"{display_name()} was removed.",
                                                             f"Its data was kept in {DATA_FOLDER}."], EVENT_SOURCE)]
    assert registry_values(machine, EVENT_SOURCE_KEY) is None
    assert registry_values(machine, HOST_EVENT_SOURCE_KEY) is None
    ended = time.monotonic()
    # The program folder went during the run; the running program had moved itself aside.
    assert not machine.host_path(INSTALL_DIR).exists()
    removed_dir = machine.host_path(REMOVED_DIR)
    assert removed_dir.exists(), "removed only once the program has ended"
    assert console.lines()[-1] == REMOVED
    assert registry_values(machine, SERVICE_KEY) is None
    assert registry_values(machine, UNINSTALL_KEY) is None
    assert registry_values(machine, PRODUCT_KEY) is None
    assert firewall_rules(machine) == []
    assert calls(machine, "netsh")[-3:] == netsh_calls(add=False)
    while removed_dir.exists() and time.monotonic() - ended < 15:
        time.sleep(0.2)
    assert not removed_dir.exists(), "the deferred removal runs about two seconds after the end"
    assert machine.host_path(CONFIG).exists()

    # The kept folder is no longer remembered: the next run takes it over again.
    kept = machine.host_path(DATA_FOLDER) / "kept.txt"
    kept.write_bytes(b"from before")
    assert ";;;WD)" in security(machine, DATA_FOLDER + "\\kept.txt")
    update(machine)
    assert ";;;WD)" not in security(machine, DATA_FOLDER + "\\kept.txt")
    assert kept.read_bytes() == b"from before"
    assert serving(machine.status_port)[0] == 200

    # Removing the data too.
    uninstall(machine, remove="yes", delete_data="Y")
    assert not machine.host_path(DATA_FOLDER).exists()
    assert registry_values(machine, SERVICE_KEY) is None


# --- unattended, as a deployment tool runs it: answers on standard input, output to a file ---

# The lines that setup itself writes into a redirected output, as opposed to what its hidden
# children write: Wine hands them the output file too, where Windows gives them a console of
# their own, so netsh's and the server's lines may stand in between. (Empty lines cannot be told
# apart; the exact comparisons below cover setup's own.)
OWN_LINES = set(first_installation_opening() + SUMMARY + [DOWNLOADING, INSTALLING, REGISTERING, UPDATE_NOTICE] +
                [f"  {package}" for package in RELEASE_PACKAGES]) - {""}


def unattended(machine, answers, timeout=300):
    """Runs setup from Downloads with answers as its whole standard input and its output going
    to a file; returns the exit code and the output's lines."""
    result = machine.run(machine.install_setup(), stdin=answers, env=machine.setup_env, timeout=timeout)
    output = result.stdout.decode("utf-8")
    lines = output.split("\n")
    # Setup ends its own lines with a line feed alone.
    assert [line for line in lines if line.endswith("\r") and line[:-1] in OWN_LINES] == [], output
    assert result.stderr == b""
    return result.returncode, lines


def test_unattended_installation_and_update(installer, vendor_site):
    machine = installer
    install_svcctl(machine)
    # What a deployment tool asks first: no uninstall entry, so this is a first installation.
    assert machine.run("reg", "query", "HKLM\\" + UNINSTALL_KEY, "/v", "DisplayVersion").returncode == 1

    # Two answers and the end of input, with the line ends a Windows tool sends.
    code, lines = unattended(machine, f"{SETUP_CODE}\r\n{ADDRESS}\r\n".encode())
    assert code == 0, "\n".join(lines)
    # The prompts and the typed answers are not written: the setup code never reaches the log.
    assert lines[:9] == first_installation_opening() + ["", DOWNLOADING, f"  {RELEASE_PACKAGES[0]}"]
    assert REGISTERING in lines and SETUP_CODE not in "\n".join(lines)
    assert lines[lines.index(STARTING):] == SUMMARY + [""]
    assert vendor_site.registrations == [{"code": SETUP_CODE, "domain": ADDRESS}]
    assert state(machine) == RUNNING
    assert serving(machine.status_port)[0] == 200
    assert f"DisplayVersion    REG_SZ    {VERSION}" in machine.reg_query("HKLM\\" + UNINSTALL_KEY, "DisplayVersion")

    # Rolled out again with no input at all: an update that keeps its registration.
    code, lines = unattended(machine, b"")
    assert code == 0, "\n".join(lines)
    assert UPDATE_NOTICE in lines
    assert REGISTERING not in lines
    assert lines[lines.index(STARTING):] == SUMMARY + [""]
    assert len(vendor_site.registrations) == 1
    assert state(machine) == RUNNING


@pytest.mark.parametrize("case", ["malformed", "expired"])
def test_unattended_refused_setup_code_exits_1_with_the_error_in_the_output(installer, vendor_site, case):
    machine = installer
    if case == "malformed":
        answers, message = SETUP_CODE[:4] + "too_short", BAD_CODE
    else:
        vendor_site.registration_refusal = (403, {"message": "That code has expired."})
        answers = SETUP_CODE
        message = SETUP_FAILED
    code, lines = unattended(machine, f"{answers}\n{ADDRESS}\n".encode())
    assert code == 1, "\n".join(lines)
    # The final wait for Enter ends at the end of input, so the run does not hang.
    assert lines[-5:] == error_screen(message) + [""]
    assert SETUP_CODE not in "\n".join(lines)
    assert registry_values(machine, SERVICE_KEY) is None


def test_a_reinstallation_while_the_removed_service_is_still_held_open(installer, vendor_site):
    machine = installer
    assert finish(first_installation(machine, machine.setup_env)) == 0
    # The Services window keeps a handle on the service: its deletion waits for it.
    holder = hold_service(machine)
    uninstall(machine, delete_data="y")
    wait_until(lambda: not machine.host_path(INSTALL_DIR).exists(), 30, "the program folder's removal")
    assert registered(machine)

    # Refused before the swap, and before the vendor registration could use up the code.
    console = first_installation(machine, machine.setup_env)
    assert finish(console) == 1
    # The service manager's refusal behind it, under the message.
    assert any(line.startswith("Windows error 1072") for line in console.lines()[-4:]), console.text()
    assert without_windows_error(console.lines())[-4:] == error_screen(SERVICE_BEING_REMOVED)
    assert len(vendor_site.registrations) == 1
    assert not machine.host_path(INSTALL_DIR).exists()

    # Once the window lets go, the service is gone and the same run succeeds.
    holder.type("")
    wait_until(lambda: not registered(machine), 30, "the service's removal")
    assert finish(first_installation(machine, machine.setup_env)) == 0
    assert len(vendor_site.registrations) == 2
    assert state(machine) == RUNNING
