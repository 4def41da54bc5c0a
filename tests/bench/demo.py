"""Runs the release build in a fresh test Windows and shows its console to the reader."""
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from testwin import REPO, TestWindows  # noqa: E402

root = Path(os.environ.get("KORVALE_DEMO_DIR", REPO / "build" / "demo-windows"))
if root.exists():
    import shutil
    TestWindows(root).stop()
    shutil.rmtree(root)
print(f"Making a fresh test Windows in {root} ...", flush=True)
machine = TestWindows.boot(root).start()
exe = machine.install_program(REPO / "build" / "release" / "KorvaleServerSetup.exe",
                              f"{machine.downloads}\\KorvaleServerSetup.exe")
console = machine.console(exe, stdin_closed=not sys.stdin.isatty())
code = console.wait_exit(timeout=600)
print("\n".join(console.lines()))
print(f"\n[KorvaleServerSetup.exe ended with exit code {code}]")
print(f"The test Windows is kept in {root}; remove it with: rm -rf '{root}'")
