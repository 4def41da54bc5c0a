"""The vendor's release tool (tools/release), for tests that build releases the tool itself would
refuse to write. The tool is a pair of scripts, not a package, so its two modules are loaded from
their files, under the names they import each other by."""
import importlib.util
import sys

from .workspace import REPO

FOLDER = REPO / "tools" / "release"
RELEASE_TOOL = FOLDER / "release.py"


def _load(name):
    if name not in sys.modules:
        location = importlib.util.spec_from_file_location(name, FOLDER / f"{name}.py")
        module = importlib.util.module_from_spec(location)
        sys.modules[name] = module
        location.loader.exec_module(module)
    return sys.modules[name]


release = _load("release")  # archives and digests, the way the tool makes them
reference = _load("reference")  # the reference release's package set
