"""Where the tests find what they work with on this Linux machine: the checkout, the build under
test and its settings, and the files of the pinned npm tarballs that the bootstrap unpacked."""
import os
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KORVALE_BUILD_DIR", REPO / "build" / "test"))


def build_setting(name):
    """A cache value of the build under test, such as KORVALE_VENDOR_ORIGIN."""
    for line in (BUILD / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    raise KeyError(name)


def npm_file(package, relative):
    """A file from one of the pinned npm tarballs that the bootstrap unpacked."""
    matches = sorted((REPO / ".cache" / "npm").glob(f"{package}-*/package/{relative}"))
    assert matches, f"{package}/{relative} is missing: run scripts/bootstrap.sh"
    return matches[-1]
