"""Runs the cross-compiled GoogleTest binary once, in a fresh test Windows."""
import re

from tests.harness.helper_programs import install_helper
from tests.harness.workspace import BUILD


def test_unit_tests_pass_in_test_windows(machine):
    exe = machine.install_program(BUILD / "tests" / "korvale_unit_tests.exe", "C:\\tests\\korvale_unit_tests.exe")
    # The launcher's tests find their child in the helper programs' folder beside their own, as in
    # the build folder.
    install_helper(machine, "launchprobe")
    result = machine.run(exe, "--gtest_color=no", timeout=600)
    output = result.stdout.decode("utf-8", "replace")
    print(output)
    assert re.search(r"\[  PASSED  \] \d+ test", output), output[-4000:]
    assert result.returncode == 0, output[-4000:]
