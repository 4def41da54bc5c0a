"""What the program reports to the Windows event log in a test Windows. The test Windows keeps no
log: it prints each reported event on its debug channels, the call with its kind and ID on the
fixme class of advapi and each string on the eventlog channel. A scenario runs the program with
those channels on (DEBUG_CHANNELS) and its debug output going to a file, and reads the events
back from there. A service's process takes its channels and its debug output from the service
manager, so the service host's events need the machine started that way (TestWindows.start)."""
import re
from dataclasses import dataclass

from .product import EVENT_SOURCE, HOST_EVENT_SOURCE

DEBUG_CHANNELS = "-all,fixme+advapi,+eventlog"
INFORMATION, WARNING, ERROR = 4, 2, 1

_SOURCE = re.compile(r'^(\w+):fixme:advapi:RegisterEventSourceW \(\(null\),(L".*")\)')
_REPORT = re.compile(r"^(\w+):fixme:advapi:ReportEventW \(\w+,0x([0-9a-f]+),0x[0-9a-f]+,0x([0-9a-f]+),")
_STRING = re.compile(r'^(\w+):\w+:eventlog:ReportEventW (L".*")$')


@dataclass
class Event:
    kind: int  # INFORMATION, WARNING or ERROR
    id: int
    strings: list
    source: str = None


def wine_string(literal):
    """The text of a string as Wine's debug output writes it: L"..." with C escapes."""
    body = literal[2:-1]
    out, i = [], 0
    while i < len(body):
        if body[i] != "\\":
            out.append(body[i])
            i += 1
            continue
        code = body[i + 1]
        if code == "x":
            digits = re.match(r"[0-9a-fA-F]{1,4}", body[i + 2:]).group(0)
            out.append(chr(int(digits, 16)))
            i += 2 + len(digits)
        else:
            out.append({"n": "\n", "r": "\r", "t": "\t"}.get(code, code))
            i += 2
    return "".join(out)


def reported_events(debug_log):
    """The events of a run whose debug output went to debug_log, oldest first."""
    events, current, sources = [], {}, {}
    if not debug_log.exists():
        return events
    for line in debug_log.read_text(encoding="utf-8", errors="replace").splitlines():
        if match := _SOURCE.match(line):
            sources[match.group(1)] = wine_string(match.group(2))
        elif match := _REPORT.match(line):
            thread = match.group(1)
            current[thread] = Event(int(match.group(2), 16), int(match.group(3), 16), [], sources.get(thread))
            events.append(current[thread])
        elif (match := _STRING.match(line)) and match.group(1) in current:
            current[match.group(1)].strings.append(wine_string(match.group(2)))
    return events


def setup_events(debug_log):
    """The events reported under the product's source."""
    return [event for event in reported_events(debug_log) if event.source == EVENT_SOURCE]


def host_events(debug_log):
    """The events reported under the service host's source."""
    return [event for event in reported_events(debug_log) if event.source == HOST_EVENT_SOURCE]
