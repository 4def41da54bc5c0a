"""The program's first minutes as an administrator meets them: which mode a command line picks,
the fatal-error screen, the Windows check and the two setup dialogues."""

import os
import subprocess

import pytest

from tests.harness.installation import ADDRESS, SETUP_CODE
from tests.harness.machine import WINE
from tests.harness.product import (ADDRESS_PROMPT, BAD_ADDRESS, BAD_CODE, BANNER, CLOSE_PROMPT, CODE_PROMPT, CONFIG,
                                   DATA_FOLDER, DOWNLOADING, OLD_WINDOWS, UNREADABLE_ADDRESS, UPDATE_NOTICE,
                                   UPDATE_PROMPT, error_screen, first_installation_opening,
                                   not_an_administrators_folder, others_may_change, setup_code_prefix)

FIRST_INSTALL = first_installation_opening()
PREFIX = setup_code_prefix()


def put_tar(machine, as_folder=False):
    """Something at the system's tar.exe, which is all the Windows check looks for."""
    path = machine.host_path(machine.system32 + "\\tar.exe")
    if as_folder:
        path.mkdir()
    elif not path.exists():
        path.write_bytes(b"MZ")


def write_settings(machine, content):
    settings = machine.host_path(CONFIG)
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_bytes(content)


def test_setup_is_chosen_unless_the_first_argument_is_exactly_a_mode(machine):
    exe = machine.install_setup()
    # Without tar.exe, setup stops at its Windows check: its screen tells which mode ran.
    for args in ([], [""], ["service "], [" service"], ["uninstall2"], ["install"]):
        console = machine.console(exe, *args, stdin_closed=True)
        assert console.wait_exit(60) == 1, args
        assert console.lines() == BANNER + error_screen(OLD_WINDOWS), args


def test_service_typed_in_a_console_exits_1_silently(machine):
    console = machine.console(machine.install_setup(), "service", "extra", silent=True)
    assert console.wait_exit(60) == 1
    assert console.lines() == []


def test_fail_waits_for_enter_then_exits_1(machine):
    console = machine.console(machine.install_setup())
    console.wait_for(CLOSE_PROMPT)
    assert console.is_running(within=2), "must wait for Enter"
    assert console.close_after_error() == BANNER + error_screen(OLD_WINDOWS)


def test_output_to_a_file_is_utf8_lines_without_prompts(machine):
    put_tar(machine)
    result = machine.run(machine.install_setup(), stdin=b"")
    assert result.returncode == 1
    expected = "\n".join(FIRST_INSTALL + error_screen(BAD_CODE)) + "\n"
    assert result.stdout == expected.encode("utf-8")  # no BOM, no CR, and no prompt text
    assert result.stderr == b""


@pytest.mark.parametrize("as_folder", [False, True], ids=["file", "folder"])
def test_anything_named_tar_exe_passes_the_windows_check(machine, as_folder):
    put_tar(machine, as_folder)
    console = machine.console(machine.install_setup())
    console.wait_for(CODE_PROMPT)
    assert console.lines() == FIRST_INSTALL + [CODE_PROMPT.rstrip()]


def test_first_installation_bad_code_fails_before_the_address_is_asked(machine):
    put_tar(machine)
    console = machine.console(machine.install_setup())
    console.wait_for(CODE_PROMPT)
    console.type(PREFIX.upper() + "abcdefghijklmnopqrstu")
    assert console.close_after_error() == FIRST_INSTALL + [CODE_PROMPT + PREFIX.upper() + "abcdefghijklmnopqrstu"] + \
        error_screen(BAD_CODE)


def test_first_installation_bad_address(machine):
    put_tar(machine)
    console = machine.console(machine.install_setup())
    console.wait_for(CODE_PROMPT)
    console.type("  " + SETUP_CODE + "  ")
    console.wait_for(ADDRESS_PROMPT)
    console.type("http://" + ADDRESS)
    assert console.close_after_error()[-6:] == [
        CODE_PROMPT + "  " + SETUP_CODE, ADDRESS_PROMPT + "http://" + ADDRESS] + error_screen(BAD_ADDRESS)


def test_first_installation_closed_input_fails_at_once(machine):
    put_tar(machine)
    console = machine.console(machine.install_setup(), stdin_closed=True)
    assert console.wait_exit(30) == 1
    # Nothing echoes a line feed for input that never came, so the error starts on the prompt's line.
    assert console.lines() == FIRST_INSTALL + [CODE_PROMPT.rstrip()] + error_screen(BAD_CODE)[1:]


def update_console(machine, settings):
    put_tar(machine)
    write_settings(machine, settings)
    console = machine.console(machine.install_setup())
    console.wait_for(UPDATE_PROMPT)
    assert console.lines() == BANNER + [UPDATE_NOTICE, UPDATE_PROMPT.rstrip()]
    return console


@pytest.mark.parametrize("settings", [
    b'{"domain": ""}',
    b'{"domain": "chat.example.com/x"}',
    b'{"domain": "ch\xc3\xa4t.example.com"}',
    b'{"domain": null}',
    b'{"name": "no domain here"}',
], ids=["empty", "slash", "non-ascii", "null", "no-key"])
def test_update_with_a_new_code_needs_a_readable_address(machine, settings):
    console = update_console(machine, settings)
    console.type(SETUP_CODE)
    assert console.close_after_error()[-5:] == [UPDATE_PROMPT + SETUP_CODE] + error_screen(UNREADABLE_ADDRESS)


def test_update_with_a_bad_code(machine):
    console = update_console(machine, f'{{"domain": "{ADDRESS}"}}'.encode())
    console.type("not-a-code")
    assert console.close_after_error()[-4:] == error_screen(BAD_CODE)


@pytest.mark.xdist_group("vendor_site")
@pytest.mark.parametrize("through", ["file", "pipe"])
def test_answers_given_ahead_serve_the_next_prompts(machine, vendor_site, through):
    """Redirected input arrives in one read: what follows the first answer waits for the
    next prompt, and the carriage returns of Windows line ends go with the trimming. Both
    answers pass, so the run goes on to ask the vendor site for its release (none is published)."""
    put_tar(machine)
    exe = machine.install_setup()
    answers = f"  {SETUP_CODE} \r\n{ADDRESS}\t\r\n\r\n".encode()
    if through == "file":
        result = machine.run(exe, stdin=answers, timeout=60)
    else:
        result = subprocess.run([WINE, exe], env=machine.env(), input=answers, capture_output=True, timeout=60)
    output = result.stdout.decode("utf-8", "replace")
    assert result.returncode == 1
    assert output.startswith("\n".join(FIRST_INSTALL + ["", DOWNLOADING]) + "\n"), output
    assert vendor_site.requests == [vendor_site.manifest_path]


@pytest.mark.parametrize("planted", ["link", "file"])
def test_a_data_folder_that_is_not_a_plain_folder_is_not_used(machine, planted):
    """A link, where ProgramData lets any user put one, would have the run read and write
    wherever it points; the run ends before the settings are read and leaves everything alone."""
    put_tar(machine)
    data = machine.host_path(DATA_FOLDER)
    if planted == "link":
        elsewhere = machine.host_path("C:\\elsewhere")
        elsewhere.mkdir()
        (elsewhere / "config.json").write_bytes(b'{"domain": "planted.example.com"}')
        data.symlink_to(elsewhere, target_is_directory=True)
    else:
        data.write_bytes(b"planted")
    console = machine.console(machine.install_setup(), cols=200)
    assert console.close_after_error() == BANNER + error_screen(not_an_administrators_folder(DATA_FOLDER))
    if planted == "link":
        assert data.is_symlink()
        assert [p.name for p in elsewhere.iterdir()] == ["config.json"]
        assert (elsewhere / "config.json").read_bytes() == b'{"domain": "planted.example.com"}'
    else:
        assert data.read_bytes() == b"planted"


def test_a_data_folder_that_others_may_change_is_not_used(machine):
    """Made by hand where every user may create folders, it inherits their right to add to it:
    the settings in it could be someone else's, so the run ends before they are read."""
    put_tar(machine)
    data = machine.host_path(DATA_FOLDER)
    data.mkdir()
    (data / "config.json").write_bytes(b'{"domain": "planted.example.com"}')
    os.chmod(data, 0o777)  # what the test Windows shows as everyone's right to change it
    console = machine.console(machine.install_setup(), cols=200)
    assert console.close_after_error() == BANNER + error_screen(others_may_change(DATA_FOLDER))
    assert (data / "config.json").read_bytes() == b'{"domain": "planted.example.com"}'
    assert data.stat().st_mode & 0o777 == 0o777
