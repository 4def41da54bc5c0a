"""The exit code helper: the Unix side of the test Windows sees only the low byte of a program's
exit code, and the helper's record has all of it."""
from tests.harness.helper_programs import full_exit_code, with_full_exit_code


def test_the_exit_code_helper_keeps_a_whole_exit_code(machine):
    cmd = f"{machine.system32}\\cmd.exe"
    result = machine.run(*with_full_exit_code(machine, cmd), "/c", "exit", "1618")
    assert result.returncode == 1618 & 0xFF
    assert full_exit_code(machine) == 1618
    machine.run(*with_full_exit_code(machine, cmd), "/c", "exit", "3")
    assert full_exit_code(machine) == 3
