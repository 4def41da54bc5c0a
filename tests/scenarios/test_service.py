"""The Windows service in a test Windows: registered and controlled through the product's own
calls, run by the real service manager, supervising the reference server or a scripted stand-in.

Wine's service manager does not keep failure actions (the call succeeds, nothing can be read
back), so the restart actions are not checked here. It also starts a service configured for the
virtual account "NT SERVICE\\KorvaleServer" under the machine's one user: the account is
recorded but not used.
"""
import re
import time
import urllib.request

import pytest

from tests.harness.command_lines import SERVER_RUN, SERVICE_COMMAND
from tests.harness.event_log import DEBUG_CHANNELS, ERROR, WARNING, host_events
from tests.harness.helper_programs import dword_value, helper_program, registry_values, text_value
from tests.harness.installation import ADDRESS
from tests.harness.product import (CONFIG, INSTALL_DIR, LOG, SERVER_SCRIPT, SERVICE_ACCOUNT, SERVICE_DESCRIPTION,
                                   SERVICE_KEY, START_FAILED, display_name, server_ended)
from tests.harness.service import (ACCEPT_PRESHUTDOWN, ACCEPT_SHUTDOWN, ACCEPT_STOP, REFERENCE_SERVER, RUNNING,
                                   STOPPED, alive, fake_runs, free_port, grandchildren_started,
                                   install_program_folder, register, registered, service_config, start, state, stop,
                                   stop_report, stop_watched, svcctl, wait_until)


def assert_configured(values, account):
    assert text_value(values, "ImagePath") == SERVICE_COMMAND
    assert text_value(values, "DisplayName") == display_name()
    assert text_value(values, "Description") == SERVICE_DESCRIPTION
    assert text_value(values, "ObjectName") == account
    assert dword_value(values, "Type") == 0x10
    assert dword_value(values, "Start") == 2
    assert dword_value(values, "ErrorControl") == 1


def test_register_creates_then_reconfigures_keeping_the_account(machine):
    install_program_folder(machine)
    assert registry_values(machine, SERVICE_KEY) is None
    assert register(machine)
    assert_configured(registry_values(machine, SERVICE_KEY), SERVICE_ACCOUNT)
    # A reboot gives the host 30 s after its pre-shutdown notice, a new service and an existing one.
    assert service_config(machine)[0] == 30000

    assert svcctl(machine, "tamper", "NT AUTHORITY\\LocalService").returncode == 0
    assert service_config(machine)[0] == 5000
    tampered = registry_values(machine, SERVICE_KEY)
    assert text_value(tampered, "ObjectName") == "NT AUTHORITY\\LocalService"
    assert (dword_value(tampered, "Type"), dword_value(tampered, "Start"), dword_value(tampered, "ErrorControl")) == \
        (0x20, 3, 0)
    assert text_value(tampered, "ImagePath") == '"C:\\Elsewhere\\other.exe" run'
    assert text_value(tampered, "DisplayName") == text_value(tampered, "Description") == "Changed by hand"

    assert register(machine)
    assert_configured(registry_values(machine, SERVICE_KEY), "NT AUTHORITY\\LocalService")
    assert service_config(machine)[0] == 30000


def test_without_a_service_control_calls_return_at_once(machine):
    install_program_folder(machine)
    assert not registered(machine)
    ms, running, host = stop_report(machine)
    assert ms < 1000 and not running and host == "none"
    ok, ms = start(machine)
    assert not ok and ms < 1000
    assert svcctl(machine, "unregister").returncode == 0

    assert register(machine)
    assert registered(machine)
    # Stopped already: seen on the first check, no pause, and no process to wait for.
    ms, running, host = stop_report(machine)
    assert ms < 1000 and not running and host == "none"
    assert svcctl(machine, "unregister").returncode == 0
    assert not registered(machine)
    assert state(machine) is None
    assert registry_values(machine, SERVICE_KEY) is None


def test_reference_server_runs_and_stops_on_end_of_input(machine):
    port = free_port()
    machine.set_system_variable("KORVALE_STATUS_PORT", str(port))
    machine.restart()
    install_program_folder(machine, runtime="node", script=REFERENCE_SERVER.read_text())
    machine.host_path(CONFIG).write_text(f'{{"domain": "{ADDRESS}"}}\n')
    assert register(machine)
    ok, _ = start(machine)
    assert ok and state(machine) == RUNNING

    def page():
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=5) as response:
                return response.read().decode()
        except OSError:
            return None
    body = wait_until(page, 60, "the status page")
    assert "Korvale Server is running" in body and ADDRESS in body

    # The server ends by itself once its input closes: far sooner than the 15 s after which
    # the host would kill it. The stop returns once the host's process has ended too.
    ms, running, host = stop_report(machine)
    assert ms < 8000 and running and host == "gone"
    assert state(machine) == STOPPED
    assert page() is None
    log = machine.host_path(LOG).read_text()
    assert f"running for {ADDRESS} on http://127.0.0.1:{port}/" in log
    assert "stopping (input closed)" in log and "stopped." in log


def test_server_sees_its_command_line_folder_and_the_stop_variable_once(machine):
    # A machine-wide variable of the same name (any case) must not hide the host's value.
    machine.set_system_variable("korvale_stop_on_stdin", "0")
    machine.set_system_variable("KORVALE_TEST_MARKER", "inherited")
    machine.restart()
    install_program_folder(machine, script="stderr to the error stream\n")
    assert register(machine)
    assert start(machine)[0]
    # The stand-in writes its environment a variable at a time, so read it only once it is whole.
    run = wait_until(lambda: [r for r in fake_runs(machine) if r.described], 30, "a server start")[0]
    assert run.cmdline == SERVER_RUN
    assert run.cwd == INSTALL_DIR
    assert "KORVALE_TEST_MARKER=inherited" in run.env
    stop_variables = [e for e in run.env if e.split("=", 1)[0].upper() == "KORVALE_STOP_ON_STDIN"]
    assert stop_variables == ["KORVALE_STOP_ON_STDIN=1"]

    assert stop(machine) < 5000
    run = fake_runs(machine)[0]
    assert run.eof is not None  # it ended on end of input, not by the job's termination
    assert len(fake_runs(machine)) == 1
    assert machine.host_path(LOG).read_text().splitlines() == [
        "fake server started", "to the error stream", "fake server stopping"]


@pytest.mark.parametrize("script, eof_seen, least_ms, most_ms", [
    # Ignores its closed input: killed with its grandchild 15 s after the stop request.
    ("ignore-stdin\ngrandchild\n", False, 14500, 25000),
    # Ends on its closed input, leaving a grandchild that the host has to end.
    ("grandchild\n", True, 0, 8000),
], ids=["ignores-input", "leaves-grandchild"])
def test_stopped_is_reported_only_once_nothing_of_the_server_runs(machine, script, eof_seen, least_ms, most_ms):
    install_program_folder(machine, script=script)
    assert register(machine)
    assert start(machine)[0]
    grandchild = wait_until(lambda: grandchildren_started(machine), 30, "the grandchild's start")[0]
    server = fake_runs(machine)[0].pid
    assert alive(machine, server, grandchild) == {server: True, grandchild: True}

    # Looked at the moment STOPPED shows: a swap or an uninstall may follow right then.
    ms, alive_then = stop_watched(machine, server, grandchild)
    assert alive_then == {server: False, grandchild: False}
    assert least_ms <= ms <= most_ms
    assert state(machine) == STOPPED
    assert (fake_runs(machine)[0].eof is not None) == eof_seen
    assert len(fake_runs(machine)) == 1


def test_quick_exits_back_off_and_a_stop_during_the_pause_is_answered_at_once(machine):
    # An oversized log from an earlier run is moved aside before the first start.
    machine.host_path(LOG).parent.mkdir(parents=True, exist_ok=True)
    with open(machine.host_path(LOG), "wb") as old:
        old.truncate(10485761)
    install_program_folder(machine, script="grandchild\nexit 3\n")
    assert register(machine)
    assert start(machine)[0]
    runs = wait_until(lambda: len(fake_runs(machine)) >= 3 and fake_runs(machine), 40, "three starts")
    first, second, third = runs[:3]
    # The pauses after the first and second quick exits: 2 s, then 4 s, plus the start cost.
    assert 2000 <= second.tick - first.exit <= 5000
    assert 4000 <= third.tick - second.exit <= 7000
    assert (third.tick - second.exit) - (second.tick - first.exit) >= 1000

    # The grandchild that outlived the first server was ended when the host closed its job.
    grandchildren = grandchildren_started(machine)
    assert len(grandchildren) >= 2
    assert not alive(machine, grandchildren[0])[grandchildren[0]]

    assert machine.host_path(LOG + ".1").stat().st_size == 10485761
    assert machine.host_path(LOG).read_text().startswith("fake server started\n")

    wait_until(lambda: fake_runs(machine)[2].exit is not None, 10, "the third exit")
    time.sleep(1)  # well inside the 8 s pause that follows
    assert stop(machine) < 2000
    assert state(machine) == STOPPED
    time.sleep(8)
    assert len(fake_runs(machine)) == 3


def test_missing_runtime_keeps_the_service_running_and_rotates_the_log(machine, tmp_path):
    debug_log = tmp_path / "debug.log"
    machine.restart(DEBUG_CHANNELS, debug_log)
    install_program_folder(machine, runtime=None)
    machine.host_path(LOG).parent.mkdir(parents=True, exist_ok=True)
    with open(machine.host_path(LOG), "wb") as old:
        old.truncate(10485761)
    assert register(machine)
    ok, _ = start(machine)
    assert ok
    # Each start attempt opens the log anew, the failed one too.
    wait_until(lambda: machine.host_path(LOG + ".1").exists(), 10, "the rotation")
    assert machine.host_path(LOG).stat().st_size == 0
    time.sleep(3)
    assert state(machine) == RUNNING
    # The failed start is recorded with the reason Windows gave.
    [event] = wait_until(lambda: host_events(debug_log), 10, "the failed start's record")
    assert (event.kind, event.id) == (ERROR, 2001)
    assert event.strings[0] == START_FAILED
    assert len(event.strings) == 2 and event.strings[1].startswith("Windows error "), event.strings
    assert stop(machine) < 2000
    assert state(machine) == STOPPED


def test_the_host_records_a_server_that_ends_by_itself_and_not_its_stop(machine, tmp_path):
    # The service's process writes its debug output where the service manager writes its own.
    debug_log = tmp_path / "debug.log"
    machine.restart(DEBUG_CHANNELS, debug_log)
    install_program_folder(machine)
    assert register(machine)
    assert start(machine)[0]
    assert service_config(machine)[1] == ACCEPT_STOP | ACCEPT_SHUTDOWN | ACCEPT_PRESHUTDOWN
    wait_until(lambda: fake_runs(machine), 30, "the server's start")
    # Ended by the stop (its input closed): the stop's own end, no record.
    assert stop(machine) < 5000
    assert fake_runs(machine)[0].eof is not None
    assert host_events(debug_log) == []

    machine.host_path(SERVER_SCRIPT).write_text("exit 3\n")
    assert start(machine)[0]
    events = wait_until(lambda: len(host_events(debug_log)) >= 2 and host_events(debug_log), 30, "two records")
    # One record for each end, with the pause the back-off gives: 2 s, then 4 s.
    for event, pause in zip(events, (2, 4)):
        assert (event.kind, event.id, len(event.strings)) == (WARNING, 2000, 1), event
        ran = re.fullmatch(r"The server ended by itself with exit code 3 after (\d+) s\. .*", event.strings[0])
        assert ran and int(ran.group(1)) <= 5, event.strings
        assert event.strings[0] == server_ended(3, ran.group(1), pause)
    assert stop(machine) < 5000
    assert len(host_events(debug_log)) == len([run for run in fake_runs(machine) if run.exit is not None and run.eof is None])


def test_a_stop_waits_for_a_service_process_that_outlives_its_stopped_report(machine):
    # The helper service reports STOPPED and lets its process run on for 4 s, as a process being
    # unloaded does: the stop returns only once that process has ended.
    install_program_folder(machine)
    lingering = machine.install_program(helper_program("lingersvc"), INSTALL_DIR + "\\lingersvc.exe")
    assert register(machine, lingering)
    assert start(machine)[0]
    ms, running, host = stop_report(machine)
    assert running and host == "gone"
    assert 3500 <= ms <= 15000
    assert state(machine) == STOPPED
