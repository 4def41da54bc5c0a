"""Every Wine process of the test bench, and every process that one starts, lays out its address
space without randomisation (address_space.py says why): seen from inside the test Windows."""
from tests.harness.address_space import ADDR_NO_RANDOMIZE


def test_programs_and_their_children_start_without_address_randomisation(machine):
    # A Windows program reads its own Linux process's personality through Wine's drive of the host
    # root; the second reads it in a child that the first started.
    own = machine.run("cmd", "/c", "type", "Z:\\proc\\self\\personality")
    child = machine.run("cmd", "/c", "cmd", "/c", "type", "Z:\\proc\\self\\personality")
    for result in (own, child):
        assert result.returncode == 0, result
        assert int(result.stdout.strip(), 16) & ADDR_NO_RANDOMIZE, result.stdout
