"""The installed KorvaleServer.exe started without arguments is setup too, and its own image would
hold the folder it has to replace: it ends before its banner, by whatever path it was started,
with nothing changed, and lets its lock go before it waits for Enter."""
from tests.harness.event_log import DEBUG_CHANNELS, ERROR, setup_events
from tests.harness.installation import run_lock_is_free
from tests.harness.product import (CLOSE_PROMPT, DATA_FOLDER, INSTALL_DIR, INSTALLED_COPY, NEW_DIR, NODE_EXE, OLD_DIR,
                                   PACKAGES_DIR, REMOVED_DIR, SERVICE_EXE, SERVICE_EXE_NAME, SETUP_EXE, STAGING_DIR,
                                   error_screen)
from tests.harness.workspace import BUILD

FOLDERS = (INSTALL_DIR, OLD_DIR, NEW_DIR, STAGING_DIR, PACKAGES_DIR, REMOVED_DIR, DATA_FOLDER)


def test_the_installed_copy_run_as_setup_is_refused_with_nothing_changed(machine, tmp_path):
    machine.install_program(BUILD / SETUP_EXE, SERVICE_EXE)
    staged = machine.install_program(BUILD / SETUP_EXE, NEW_DIR + "\\" + SERVICE_EXE_NAME)
    for name, content in [(NODE_EXE, b"MZ"), (DATA_FOLDER + "\\config.json", b"{}")]:
        path = machine.host_path(name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
    before = {folder: machine.contents(folder) for folder in FOLDERS}

    # The final paths decide: another case of the same path is the same program.
    for program in (SERVICE_EXE, SERVICE_EXE.upper(), staged):
        events = tmp_path / "events.log"
        console = machine.console(program, env={"WINEDEBUG": DEBUG_CHANNELS}, debug_log=events)
        console.wait_for(CLOSE_PROMPT)
        # A failed run lets the lock go before its last wait for Enter.
        assert run_lock_is_free(machine), program
        assert console.close_after_error() == error_screen(INSTALLED_COPY), program
        (event,) = setup_events(events)
        assert (event.kind, event.id, event.strings[:2]) == (ERROR, 1001, [INSTALLED_COPY, "opening"]), program
        events.unlink()
        assert {folder: machine.contents(folder) for folder in FOLDERS} == before, program
