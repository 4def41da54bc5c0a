"""Service idle benchmark: the CPU time the service host spends while its server runs and has
nothing to do, side by side with the server process itself, which only waits on its input.
Both are read from Linux's accounting of the Wine processes over the same minute. Prints both and
the ratio; asserts nothing about time. Usage, from the checkout:
python3 -m tests.benchmarks.service_idle [SECONDS]
"""
import os
import sys
import tempfile
import time
from pathlib import Path

from tests.harness.machine import TestWindows
from tests.harness.product import SERVICE_EXE_NAME
from tests.harness.service import install_program_folder, register, start, stop

TICKS = os.sysconf("SC_CLK_TCK")


def wine_process(prefix, image):
    """The Linux pid of the Wine process of this prefix that runs image."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            cmdline = (entry / "cmdline").read_bytes().decode("utf-8", "replace")
            environ = (entry / "environ").read_bytes().decode("utf-8", "replace")
        except OSError:
            continue
        if image.lower() in cmdline.lower() and f"WINEPREFIX={prefix}" in environ.split("\0"):
            return int(entry.name)
    raise LookupError(image)


def cpu_ms(pid):
    fields = (Path("/proc") / str(pid) / "stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / TICKS  # utime + stime


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 60
    with tempfile.TemporaryDirectory(prefix="korvale-benchmark-") as scratch:
        machine = TestWindows.boot(Path(scratch) / "windows").start()
        try:
            install_program_folder(machine, runtime="fake", script="")
            assert register(machine) and start(machine)[0]
            time.sleep(3)  # past the start-up
            host = wine_process(machine.prefix, SERVICE_EXE_NAME)
            server = wine_process(machine.prefix, "node.exe")
            before = cpu_ms(host), cpu_ms(server)
            time.sleep(seconds)
            after = cpu_ms(host), cpu_ms(server)
            stop(machine)
        finally:
            machine.stop()
    host_ms, server_ms = after[0] - before[0], after[1] - before[1]
    print(f"idle for {seconds:.0f} s, CPU time spent (clock tick {1000 / TICKS:.0f} ms):")
    print(f"  service host {SERVICE_EXE_NAME}:    {host_ms:6.0f} ms")
    print(f"  baseline, its idle server process: {server_ms:6.0f} ms")
    print(f"ratio host/baseline: {host_ms / server_ms:.2f}" if server_ms else
          "ratio host/baseline: both below one clock tick")


if __name__ == "__main__":
    main()
