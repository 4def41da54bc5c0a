"""One run of setup or of the uninstall at a time, as a deployment tool's retry or a double click
meets it: the real setup program in pseudo-terminals of one test Windows. A run holds its lock
from its very start to just before its last wait for Enter, and a run that dies lets it go."""
import pytest

from tests.harness.event_log import DEBUG_CHANNELS, ERROR, setup_events
from tests.harness.installation import ADDRESS, SETUP_CODE, finish
from tests.harness.product import (ADDRESS_PROMPT, ALREADY_RUNNING, CLOSE_PROMPT, CODE_PROMPT, INSTALL_DIR, NEW_DIR,
                                   RUN_LOCK, UPDATE_PROMPT, error_screen)
from tests.harness.service import wait_until

pytestmark = pytest.mark.xdist_group("vendor_site")


def test_a_second_run_while_one_waits_at_its_prompt_ends_and_changes_nothing(installer, tmp_path):
    machine = installer
    setup = machine.install_setup()
    first = machine.console(setup, env=machine.setup_env)
    first.wait_for(CODE_PROMPT)
    assert machine.host_path(RUN_LOCK).exists()

    # Before anything else, even its banner: the message, the usual error ending, exit code 1,
    # and the refused run's record.
    for args, step in [((), "opening"), (("uninstall",), "uninstall")]:
        events = tmp_path / f"events-{step}.log"
        second = machine.console(setup, *args, env=machine.setup_env | {"WINEDEBUG": DEBUG_CHANNELS},
                                 debug_log=events)
        screen = second.close_after_error(timeout=120)
        (event,) = setup_events(events)
        assert (event.kind, event.id, event.strings[:2]) == (ERROR, 1001, [ALREADY_RUNNING, step])
        # The sharing violation behind it, on the console as in the record.
        assert len(event.strings) == 3 and event.strings[2].startswith("Windows error 32: "), event.strings
        assert screen == error_screen(ALREADY_RUNNING, event.strings[2]), args
    assert machine.host_path(RUN_LOCK).exists(), "the refused runs let go of nothing"
    assert machine.listing(INSTALL_DIR) is None and machine.listing(NEW_DIR) is None

    first.type(SETUP_CODE)
    first.wait_for(ADDRESS_PROMPT)
    first.type(ADDRESS)
    first.wait_for(CLOSE_PROMPT, timeout=240)
    # A window left open at the end blocks no later run.
    assert not machine.host_path(RUN_LOCK).exists()
    later = machine.console(setup, env=machine.setup_env)
    later.wait_for(UPDATE_PROMPT)
    assert machine.host_path(RUN_LOCK).exists()
    # A run that dies lets the lock go with its process.
    later.kill()
    later.wait_exit(30)
    wait_until(lambda: not machine.host_path(RUN_LOCK).exists(), 10, "the lock's release")
    assert finish(first) == 0
