"""One run of setup or of the uninstall at a time, as a deployment tool's retry or a double click
meets it: the real setup program in pseudo-terminals of one test Windows. A run holds its lock
from its very start to just before its last wait for Enter, and a run that dies lets it go; the
lock file itself stays for the next run. A run refused because another holds the lock ends with
exit code 1618, which deployment tools retry."""
import pytest

from tests.harness.event_log import DEBUG_CHANNELS, ERROR, setup_events
from tests.harness.helper_programs import full_exit_code, with_full_exit_code
from tests.harness.installation import ADDRESS, SETUP_CODE, finish, run_lock_is_free
from tests.harness.product import (ADDRESS_PROMPT, ALREADY_RUNNING, CLOSE_PROMPT, CODE_PROMPT, DATA_FOLDER, DATA_PROMPT,
                                   EXIT_ANOTHER_RUN, INSTALL_DIR, NEW_DIR, REMOVE_PROMPT, REMOVED,
                                   REMOVED_DIR, RUN_LOCK, SETUP_EXE, UPDATE_PROMPT, error_screen)
from tests.harness.service import wait_until
from tests.harness.workspace import BUILD

pytestmark = pytest.mark.xdist_group("vendor_site")


def refused_runs(machine, setup, tmp_path):
    """Setup and the uninstall started while another run holds the lock: each ends before its
    banner with the message, exit code 1618 and the refused run's record."""
    for args, step in [((), "opening"), (("uninstall",), "uninstall")]:
        events = tmp_path / f"events-{step}.log"
        env = (getattr(machine, "setup_env", None) or {}) | {"WINEDEBUG": DEBUG_CHANNELS}
        second = machine.console(*with_full_exit_code(machine, setup), *args, env=env, debug_log=events)
        assert second.press_enter_to_close(timeout=120) == EXIT_ANOTHER_RUN & 0xFF, args
        assert full_exit_code(machine) == EXIT_ANOTHER_RUN, args
        (event,) = setup_events(events)
        assert (event.kind, event.id, event.strings[:2]) == (ERROR, 1001, [ALREADY_RUNNING, step])
        # The sharing violation behind it, on the console as in the record.
        assert len(event.strings) == 3 and event.strings[2].startswith("Windows error 32: "), event.strings
        assert second.lines() == error_screen(ALREADY_RUNNING, event.strings[2]), args
        events.unlink()


def test_a_second_run_while_one_waits_at_its_prompt_ends_with_1618_and_changes_nothing(installer, tmp_path):
    machine = installer
    setup = machine.install_setup()
    first = machine.console(setup, env=machine.setup_env)
    first.wait_for(CODE_PROMPT)
    assert not run_lock_is_free(machine)

    refused_runs(machine, setup, tmp_path)
    assert not run_lock_is_free(machine), "the refused runs let go of nothing"
    assert machine.listing(INSTALL_DIR) is None and machine.listing(NEW_DIR) is None

    first.type(SETUP_CODE)
    first.wait_for(ADDRESS_PROMPT)
    first.type(ADDRESS)
    first.wait_for(CLOSE_PROMPT, timeout=240)
    # A window left open at the end blocks no later run, and the file stays for it.
    assert run_lock_is_free(machine)
    later = machine.console(setup, env=machine.setup_env)
    later.wait_for(UPDATE_PROMPT)
    assert not run_lock_is_free(machine)
    # A run that dies lets the lock go with its process.
    later.kill()
    later.wait_exit(30)
    wait_until(lambda: run_lock_is_free(machine), 10, "the lock's release")
    assert finish(first) == 0


def test_a_run_while_the_uninstall_asks_ends_with_1618_and_the_uninstall_completes(machine, tmp_path):
    # Installed as setup leaves it, enough for the uninstall: the program folder with its copy.
    program = machine.install_program(BUILD / SETUP_EXE, INSTALL_DIR + "\\KorvaleServer.exe")
    machine.host_path(INSTALL_DIR + "\\bin").mkdir()
    machine.host_path(DATA_FOLDER).mkdir(parents=True)
    setup = machine.install_setup()
    first = machine.console(program, "uninstall")
    first.wait_for(REMOVE_PROMPT.rstrip())
    assert not run_lock_is_free(machine)

    refused_runs(machine, setup, tmp_path)
    assert machine.listing(INSTALL_DIR) == ["KorvaleServer.exe", "bin/"], "the refused runs changed nothing"

    first.type("y")
    first.wait_for(DATA_PROMPT.rstrip())
    first.type("n")
    first.wait_for(REMOVED)
    assert first.wait_exit(60) == 0
    # The uninstall removed the lock file with the rest.
    assert not machine.host_path(RUN_LOCK).exists()
    wait_until(lambda: not machine.host_path(REMOVED_DIR).exists(), 30, "the removed folder's removal")
