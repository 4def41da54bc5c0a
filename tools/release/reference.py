#!/usr/bin/env python3
"""The reference release of the Windows server: Node.js for Windows as bin\\node.exe, the
server's app folder, the file that names the vendor site for the server, and release notes.
The demo's local vendor site and scripts/release.sh both publish exactly this package set.

Usage: reference.py --origin ORIGIN --payload DIR --node NODE_EXE --version VERSION --out FOLDER
"""
import argparse
import json
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import release  # noqa: E402

RELEASE_PATH = "/downloads/server"


def reference_packages(origin, payload, node_exe, workdir):
    """The package list (release.Package) of the reference release; workdir receives the two
    small files that the release carries besides the payload and the runtime."""
    workdir = Path(workdir)
    workdir.mkdir(parents=True, exist_ok=True)
    vendor = workdir / "vendor.json"
    vendor.write_text(json.dumps({"origin": origin}) + "\n")
    notes = workdir / "RELEASE-NOTES.txt"
    notes.write_text("Korvale Server for Windows, reference release.\n")
    return [
        release.Package("runtime", Path(node_exe).resolve(), "node.exe", "bin/node.exe"),
        release.Package("server", (Path(payload) / "app").resolve(), "*", "app"),
        release.Package("site", vendor, "vendor.json", "app/vendor.json"),
        release.Package("notes", notes, "RELEASE-NOTES.txt", "RELEASE-NOTES.txt"),
    ]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--origin", required=True, help="the vendor site, as the installer was built with")
    parser.add_argument("--payload", required=True, help="folder holding the server's app folder")
    parser.add_argument("--node", required=True, help="node.exe of Node.js for Windows")
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True, help="release folder to write (new or empty)")
    args = parser.parse_args(argv)
    if not (Path(args.payload) / "app").is_dir():
        print(f"release: refused: {args.payload} has no app folder", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory(prefix="korvale-reference-") as work:
        packages = reference_packages(args.origin, args.payload, args.node, work)
        try:
            release.build_release(packages, args.origin + RELEASE_PATH, args.out, args.version)
        except release.Refused as refusal:
            print(f"release: refused: {refusal}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
