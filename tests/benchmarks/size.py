"""Size benchmark: the stripped release executable (the product's own settings, with a throwaway
release key) beside its limit of 128 KiB, with the share of each section. Builds the release
preset first; asserts nothing. Usage, from the checkout: python3 -m tests.benchmarks.size"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pefile

from tests.harness.product import SETUP_EXE
from tests.harness.release_keys import throwaway_release_env
from tests.harness.workspace import REPO

LIMIT = 128 * 1024


def main():
    # Configured afresh, as release.sh builds from a clean folder: a build folder keeps the compiler
    # and flags of its first configuration.
    with tempfile.TemporaryDirectory(prefix="korvale-size-key-") as keys:
        env = {**os.environ, **throwaway_release_env(Path(keys))}
        subprocess.run(["cmake", "--preset", "release", "--fresh"], cwd=REPO, check=True, stdout=subprocess.DEVNULL,
                       env=env)
    subprocess.run(["cmake", "--build", "--preset", "release"], cwd=REPO, check=True, stdout=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory(prefix="korvale-size-") as scratch:
        stripped = Path(scratch) / SETUP_EXE
        subprocess.run(["x86_64-w64-mingw32-strip", "-o", str(stripped),
                        str(REPO / "build" / "release" / SETUP_EXE)], check=True)
        size = stripped.stat().st_size
        pe = pefile.PE(str(stripped))
        sections = [(s.Name.rstrip(b"\0").decode(), s.SizeOfRawData) for s in pe.sections]
        pe.close()
    print(f"stripped release {SETUP_EXE}")
    for name, raw in sorted(sections, key=lambda s: -s[1]):
        print(f"  {name:8s} {raw / 1024:8.1f} KiB")
    print(f"size:  {size / 1024:8.1f} KiB ({size} bytes)")
    print(f"limit: {LIMIT / 1024:8.1f} KiB")
    print(f"ratio size/limit: {size / LIMIT:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
