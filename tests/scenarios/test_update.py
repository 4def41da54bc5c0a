"""Updates as an administrator meets them, where they go wrong: the old server keeps serving
through every failure that comes before the stop, an update cut off between its two renames is
put back first, and until the new server has shown that it runs every failure, and a run cut off
meanwhile, puts the previous version back. The real setup program in
a pseudo-terminal of a test Windows, the reference release from the local HTTPS vendor site, the
real service manager running the real Node.js server, its status page asked every 10 ms."""
import os

import pytest

from tests.harness.event_log import DEBUG_CHANNELS, ERROR, setup_events
from tests.harness.helper_programs import FolderHoldAfterStop, hold_open, registry_values, security, text_value
from tests.harness.installation import (SETUP_CODE, StatusWatch, finish, first_installation,
                                        publish_reference_release, publish_release_that_ends_at_once, serving,
                                        start_update, update)
from tests.harness.product import (CHECKING, DATA_FOLDER, DATA_FOLDER_VALUE, DOWNLOADING, INSTALLING, INSTALL_DIR, LOG,
                                   NEW_DIR, OLD_DIR, PRODUCT_KEY, RELEASE_VERSION_VALUE, SERVICE_EXE_NAME,
                                   SERVICE_NAME, SETUP_FAILED, UNREACHABLE, UPDATE_PENDING_VALUE, UPDATE_PROMPT,
                                   UPDATE_SETUP_FAILED, UPDATE_STOPPED, could_not_clear, error_screen,
                                   linked_settings, others_may_change, server_ended_in_window, without_windows_error)
from tests.harness.service import RUNNING, STOPPED, install_svcctl, state, stop, wait_until

pytestmark = pytest.mark.xdist_group("vendor_site")


@pytest.fixture
def installed(installer):
    """A machine with the server installed and running."""
    assert finish(first_installation(installer, installer.setup_env)) == 0
    install_svcctl(installer)
    assert serving(installer.status_port)[0] == 200
    installer.server_log_start = len(installer.host_path(LOG).read_bytes())
    return installer


def stopped_since_install(machine):
    """Whether the server was asked to stop since the installation (it logs that it stops)."""
    return b"stopping" in machine.host_path(LOG).read_bytes()[machine.server_log_start:]


@pytest.mark.parametrize("case", ["old folder in use", "data folder opened to others", "settings file linked",
                                  "settings file a symbolic link"])
def test_a_failure_before_the_stop_leaves_the_server_serving(installed, vendor_site, case):
    machine = installed
    before = machine.contents(INSTALL_DIR)
    holder = None
    answer = ""
    if case.startswith("settings file"):
        # What the server's setup command writes first, made a second name of a file outside, or
        # a link to it: its write would land there. Refused on a run with a new code, and left
        # where it is.
        target = machine.host_path("C:\\elsewhere\\target.txt")
        target.parent.mkdir()
        target.write_bytes(b"not the server's")
        if case == "settings file linked":
            os.link(target, machine.host_path(DATA_FOLDER) / "config.json.tmp")
        else:
            # A link to a folder, which the test Windows shows as a link only in the folder's
            # listing: its open reaches the folder it points to.
            os.symlink(target.parent, machine.host_path(DATA_FOLDER) / "config.json.tmp", target_is_directory=True)
        answer = SETUP_CODE + "new"
        message = linked_settings(DATA_FOLDER)
    elif case == "old folder in use":
        # Left by an earlier run, and still open in a program: the system refuses to delete it.
        leftover = machine.host_path(OLD_DIR)
        (leftover / "bin").mkdir(parents=True)
        (leftover / "bin" / "stale.dll").write_bytes(b"from an earlier run")
        holder = hold_open(machine, OLD_DIR + "\\bin\\stale.dll")
        message = could_not_clear(OLD_DIR)
    else:
        message = others_may_change(DATA_FOLDER)

    with StatusWatch(machine.status_port) as watch:
        console = machine.console(machine.install_setup(), env=machine.setup_env, cols=200)
        console.wait_for(UPDATE_PROMPT)
        if case == "data folder opened to others":
            # After the opening looked at it: found by the check that runs again before the stop.
            os.chmod(machine.host_path(DATA_FOLDER), 0o777)
        console.type(answer)
        assert console.close_after_error(timeout=240)[-5:] == [INSTALLING] + error_screen(message)
    assert watch.answered > 0 and watch.outages == [], watch.outages
    assert not stopped_since_install(machine)
    assert state(machine) == RUNNING
    assert machine.contents(INSTALL_DIR) == before
    if holder:
        assert holder.is_running(within=0.5), "the file was held for the whole run"
    if case.startswith("settings file"):
        assert target.read_bytes() == b"not the server's"
        kept = machine.host_path(DATA_FOLDER) / "config.json.tmp"
        assert kept.is_symlink() or kept.stat().st_nlink == 2, "no settings file is deleted"
        assert len(vendor_site.registrations) == 1


def test_a_hold_on_the_new_folder_that_ends_soon_after_the_stop_only_delays_the_swap(installed):
    machine = installed
    marker = machine.host_path(INSTALL_DIR) / "marker.txt"
    marker.write_text("only in the installed version")
    # A scanner reads what the download wrote into the new folder and holds the folder itself
    # until 1.5 s after the service has stopped: the test Windows refuses its rename meanwhile.
    hold = FolderHoldAfterStop(machine, NEW_DIR, NEW_DIR + "\\" + SERVICE_EXE_NAME, SERVICE_NAME, 1500, INSTALL_DIR)
    update(machine)
    hold.finish()
    assert hold.released - hold.stopped < 2000
    # When the hold ended, the swap was waiting for it: the installed version had been moved
    # aside, and the new one was not in place yet.
    assert not hold.watch_present
    assert (machine.host_path(INSTALL_DIR) / SERVICE_EXE_NAME).exists() and not marker.exists()
    assert not machine.host_path(NEW_DIR).exists() and not machine.host_path(OLD_DIR).exists()
    assert state(machine) == RUNNING
    assert serving(machine.status_port)[0] == 200


def test_an_update_cut_off_between_its_renames_is_put_back_before_anything_is_downloaded(installed, vendor_site):
    machine = installed
    # What power lost between the two renames leaves: the service stopped, the installed version
    # only in the old folder.
    stop(machine)
    os.rename(machine.host_path(INSTALL_DIR), machine.host_path(OLD_DIR))
    vendor_site.stop()

    console = start_update(machine)
    screen = without_windows_error(console.close_after_error(timeout=120))
    # Quietly: nothing is printed between the answer and the download.
    answered = screen.index(UPDATE_PROMPT.rstrip())
    assert screen[answered + 1:] == ["", DOWNLOADING] + error_screen(UNREACHABLE)
    assert (machine.host_path(INSTALL_DIR) / SERVICE_EXE_NAME).exists()
    assert not machine.host_path(OLD_DIR).exists()
    # The service was started again without waiting for it, so it runs although the run failed.
    wait_until(lambda: state(machine) == RUNNING, 30, "the service's start")
    assert serving(machine.status_port)[0] == 200

    vendor_site.start()
    update(machine)
    assert serving(machine.status_port)[0] == 200


def previous_version_serves(machine, marker, staged_after=False):
    """The previous version's files are in place, alone (but for a new folder that a later
    download made, when staged_after), and its server serves."""
    assert marker.exists()
    assert staged_after or not machine.host_path(NEW_DIR).exists()
    assert not machine.host_path(OLD_DIR).exists()
    assert state(machine) == RUNNING
    assert serving(machine.status_port)[0] == 200
    product = registry_values(machine, PRODUCT_KEY)
    assert text_value(product, RELEASE_VERSION_VALUE) == "1.0.0"
    assert UPDATE_PENDING_VALUE not in product


def test_an_update_whose_server_ends_at_once_puts_the_previous_version_back(installed, vendor_site, tmp_path):
    machine = installed
    marker = machine.host_path(INSTALL_DIR) / "marker.txt"
    marker.write_text("only in the installed version")
    publish_release_that_ends_at_once(vendor_site, tmp_path / "broken")

    events = tmp_path / "events.log"
    console = machine.console(machine.install_setup(), env=machine.setup_env | {"WINEDEBUG": DEBUG_CHANNELS},
                              debug_log=events, cols=200)
    console.wait_for(UPDATE_PROMPT)
    console.type("")
    screen = console.close_after_error(timeout=300)
    assert screen[-4:] == error_screen(UPDATE_STOPPED)
    assert CHECKING in screen
    previous_version_serves(machine, marker)
    (event,) = setup_events(events)
    assert (event.kind, event.id, event.strings[:2]) == (ERROR, 1001, [UPDATE_STOPPED, "start"])
    assert event.strings[2].startswith(server_ended_in_window(3)) and event.strings[2].endswith(" ms."), event.strings


def test_an_update_whose_new_code_is_refused_puts_the_previous_version_back(installed, vendor_site):
    machine = installed
    marker = machine.host_path(INSTALL_DIR) / "marker.txt"
    marker.write_text("only in the installed version")
    vendor_site.registration_refusal = (403, {"message": "That code has expired."})

    console = machine.console(machine.install_setup(), env=machine.setup_env, cols=200)
    console.wait_for(UPDATE_PROMPT)
    console.type(SETUP_CODE + "new")
    assert console.close_after_error(timeout=240)[-4:] == error_screen(UPDATE_SETUP_FAILED)
    previous_version_serves(machine, marker)

    # The next run updates as ever.
    vendor_site.registration_refusal = None
    update(machine)
    assert not marker.exists() and not machine.host_path(OLD_DIR).exists()
    assert state(machine) == RUNNING
    assert serving(machine.status_port)[0] == 200


def test_an_update_cut_off_while_its_new_server_is_watched_is_taken_back_by_the_next_run(installed, vendor_site,
                                                                                          tmp_path):
    machine = installed
    marker = machine.host_path(INSTALL_DIR) / "marker.txt"
    marker.write_text("only in the installed version")
    publish_reference_release(vendor_site, tmp_path / "1.1.0", version="1.1.0")

    console = start_update(machine)
    console.wait_for(CHECKING, timeout=240)
    console.kill()
    console.wait_exit(30)
    # The new version in place and the previous one beside it, the update marked pending.
    assert not marker.exists() and (machine.host_path(OLD_DIR) / "marker.txt").exists()
    assert UPDATE_PENDING_VALUE in registry_values(machine, PRODUCT_KEY)

    # The next run puts the previous version back before it downloads anything.
    vendor_site.stop()
    console = start_update(machine)
    assert without_windows_error(console.close_after_error(timeout=240))[-4:] == error_screen(UNREACHABLE)
    previous_version_serves(machine, marker, staged_after=True)


def world_readable(machine, path):
    """What the test Windows shows of a file's mode bits: whether everyone may read it."""
    return ";;;WD)" in security(machine, path)


def test_an_update_looks_inside_only_a_data_folder_it_has_not_taken_over(installed):
    machine = installed
    data = machine.host_path(DATA_FOLDER)
    remembered = registry_values(machine, PRODUCT_KEY)[DATA_FOLDER_VALUE]
    # The folder that the installation made, remembered by its identity: the test Windows gives a
    # folder's inode as its file ID.
    assert remembered[:2] == (3, 24) and int.from_bytes(remembered[2][8:], "little") == data.stat().st_ino
    planted = "\\uploads\\planted.txt"
    (data / "uploads").mkdir()
    (data / "uploads" / "planted.txt").write_bytes(b"an upload")
    assert world_readable(machine, DATA_FOLDER + planted)

    # Only the service can have put anything inside since: nothing inside is opened.
    update(machine)
    assert world_readable(machine, DATA_FOLDER + planted)

    # An installation of a version that remembered nothing, as on its first update: the walk takes
    # the folder over once, and remembers it.
    assert machine.run("reg", "delete", "HKLM\\" + PRODUCT_KEY, "/v", DATA_FOLDER_VALUE, "/f").returncode == 0
    update(machine)
    assert not world_readable(machine, DATA_FOLDER + planted)
    assert not world_readable(machine, DATA_FOLDER + "\\uploads")
    assert (data / "uploads" / "planted.txt").read_bytes() == b"an upload"
    assert registry_values(machine, PRODUCT_KEY)[DATA_FOLDER_VALUE] == remembered
    assert serving(machine.status_port)[0] == 200
