"""The holds that the update scenarios stand for a scanner or a backup agent with: the test
Windows refuses the rename of a folder that holdfolder holds, though not of one with a file held
open inside it (real Windows refuses both), and allows it once the hold ends."""
from tests.harness.helper_programs import hold_folder, hold_open


def rename(machine, source, target):
    """A rename inside the test machine, the way a Windows program does it; True when it moved."""
    return machine.run("cmd", "/c", "move", source, target).returncode == 0


def test_a_held_folder_cannot_be_renamed_until_the_hold_ends(machine):
    machine.host_path("C:\\held\\inside").mkdir(parents=True)
    machine.host_path("C:\\held\\inside\\file.txt").write_text("x")

    file_holder = hold_open(machine, "C:\\held\\inside\\file.txt")
    assert rename(machine, "C:\\held", "C:\\moved"), "the test Windows renames a folder with a file open inside"
    assert rename(machine, "C:\\moved", "C:\\held")
    file_holder.type("")
    assert file_holder.wait_exit(30) == 0

    folder_holder = hold_folder(machine, "C:\\held")
    assert not rename(machine, "C:\\held", "C:\\moved")
    assert machine.host_path("C:\\held\\inside\\file.txt").exists()
    folder_holder.type("")
    assert folder_holder.wait_exit(30) == 0
    assert rename(machine, "C:\\held", "C:\\moved")
    assert machine.host_path("C:\\moved\\inside\\file.txt").exists()
