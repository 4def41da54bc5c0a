"""A scenario runs once more when the test Windows lost its program's console (console.ConsoleLost):
the program ended without a byte on its terminal, though it writes there before anything else.
The known cause, Wine failing to start a process (the console host's or the program's own) where
a randomised address layout took the addresses that Windows keeps, is removed for every Wine
process of the test bench (address_space.py); this stays for any other failure of the test
Windows to start a console, which is not the program's doing. A second run in a fresh test Windows
tells the two apart; a failure of the second run is the scenario's failure. The first run shows as
a rerun (R) in the summary, with a warning that names the scenario and what was lost."""
import pytest
from _pytest.runner import runtestprotocol

from .console import ConsoleLost


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    if call.excinfo is not None and call.excinfo.errisinstance(ConsoleLost):
        outcome.get_result().console_lost = str(call.excinfo.value)


def pytest_runtest_protocol(item, nextitem):
    item.ihook.pytest_runtest_logstart(nodeid=item.nodeid, location=item.location)
    reports = runtestprotocol(item, nextitem=nextitem, log=False)
    lost = next((report for report in reports if getattr(report, "console_lost", None)), None)
    if lost is not None:
        item.warn(pytest.PytestWarning(f"ran again: the test Windows lost the program's console ({lost.console_lost})"))
        lost.outcome = "rerun"
        item.ihook.pytest_runtest_logreport(report=lost)
        reports = runtestprotocol(item, nextitem=nextitem, log=False)
    for report in reports:
        item.ihook.pytest_runtest_logreport(report=report)
    item.ihook.pytest_runtest_logfinish(nodeid=item.nodeid, location=item.location)
    return True


def pytest_report_teststatus(report):
    if report.outcome == "rerun":
        return "rerun", "R", ("RERUN", {"yellow": True})
    return None
