#!/usr/bin/env python3
"""Builds a release folder of the Windows server: one zip archive per package, and the
manifest-win-x64.txt that lists each archive's address, SHA-256 digest, what to take from it and
where it goes. Before anything is written to the output folder, the manifest is read back by a
checker built from the installer's own manifest source, and the staging of every package is
played through; a release that the installer would refuse is never published.

Usage: see README.md beside this file.
"""
import argparse
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import zipfile
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
CHECKER_SOURCES = [HERE / "manifest_check.cpp", REPO / "src" / "setup" / "manifest.cpp",
                   REPO / "src" / "setup" / "manifest.h", REPO / "src" / "product" / "product.h"]
MANIFEST_NAME = "manifest-win-x64.txt"
# Fixed entry times make the same sources give the same archives, and so the same digests.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)
# Names end up in file names on Windows and in URLs: kept to characters that need no escaping.
NAME_RULE = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]*\Z")
WINDOWS_BAD_CHARACTERS = set('<>:"|?*\\') | {chr(c) for c in range(32)}
WINDOWS_DEVICE_NAMES = {"con", "prn", "aux", "nul"} | {f"com{i}" for i in range(1, 10)} | \
    {f"lpt{i}" for i in range(1, 10)}


class Refused(Exception):
    """The release would not install; the text says why."""


@dataclass(frozen=True)
class Package:
    name: str
    source: Path   # a folder (its whole tree is packed) or one file
    select: str    # "*" for the whole unpacked tree, else the path of one file inside it
    target: str    # where it goes in the program folder, "/" or "\\" separated


@dataclass(frozen=True)
class Entry:
    """One package line as the installer reads it."""
    name: str
    url: str
    sha256: str
    kind: str
    source: str
    target: str


# --- packages and archives ------------------------------------------------------------------

def read_description(path):
    """Packages from a description file: one "NAME SOURCE SELECT TARGET" a line, split like a
    shell command line (quote a path with blanks); blank lines and lines starting with # are
    skipped; a relative SOURCE is taken from the description file's folder."""
    path = Path(path)
    packages = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = shlex.split(line)
        if len(fields) != 4:
            raise Refused(f"{path}:{number}: expected NAME SOURCE SELECT TARGET, got {len(fields)} fields")
        name, source, select, target = fields
        packages.append(Package(name, (path.parent / source).resolve(), select, target))
    return packages


def check_windows_name(part, source):
    if any(c in WINDOWS_BAD_CHARACTERS for c in part) or part.endswith((".", " ")) or \
            part.split(".")[0].lower() in WINDOWS_DEVICE_NAMES:
        raise Refused(f"{source}: {part!r} cannot be a file name on Windows")


def build_archive(source, archive):
    """Packs a folder's whole tree (empty folders included) or a single file into archive."""
    source = Path(source)
    if source.is_dir():
        members = sorted(source.rglob("*"), key=lambda p: p.relative_to(source).as_posix())
        items = [(p, p.relative_to(source).as_posix()) for p in members]
    elif source.is_file():
        items = [(source, source.name)]
    else:
        raise Refused(f"{source}: no such file or folder")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for path, name in items:
            for part in name.split("/"):
                check_windows_name(part, path)
            if path.is_dir():
                info = zipfile.ZipInfo(name + "/", ZIP_TIME)
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
            else:
                info = zipfile.ZipInfo(name, ZIP_TIME)
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, path.read_bytes())


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


# --- the installer's own manifest rules ---------------------------------------------------------

def checker_path():
    """The manifest checker, compiled with the machine's g++ from the installer's manifest source
    when that source has changed since the last build."""
    digest = hashlib.sha256(b"".join(p.read_bytes() for p in CHECKER_SOURCES)).hexdigest()[:16]
    target = REPO / "build" / "release-tool" / f"manifest-check-{digest}"
    if target.exists():
        return target
    target.parent.mkdir(parents=True, exist_ok=True)
    partial = target.with_name(f"{target.name}.{os.getpid()}.tmp")
    command = [os.environ.get("CXX", "g++"), "-std=c++20", "-O1", "-Wall", "-Wextra", "-Werror",
               "-I", str(REPO / "src"), str(CHECKER_SOURCES[0]), str(CHECKER_SOURCES[1]), "-o", str(partial)]
    built = subprocess.run(command, capture_output=True, text=True)
    if built.returncode != 0:
        raise Refused("cannot build the manifest checker:\n" + built.stderr)
    os.replace(partial, target)  # atomic, so parallel runs never see half a program
    return target


def read_manifest(manifest, label=None):
    """(entries, minimum package count, required files) as the installer sees manifest; label
    names it in a refusal."""
    label = label or str(manifest)
    result = subprocess.run([str(checker_path()), str(manifest)], capture_output=True)
    report = result.stderr.decode("utf-8", "replace").strip()
    if result.returncode == 1:
        number = int(re.match(r"line (\d+):", report).group(1))
        line = Path(manifest).read_bytes().split(b"\n")[number - 1].decode("utf-8", "replace")
        raise Refused(f"{label}: the installer would stop at {report}\n  the line: {line}")
    if result.returncode != 0:
        raise Refused(f"{label}: the checker failed: {report}")
    entries, minimum, required = [], None, []
    for line in result.stdout.decode("utf-8", "surrogateescape").splitlines():
        kind, *fields = line.split("\t")
        if kind == "package":
            entries.append(Entry(*fields))
        elif kind == "minimum-packages":
            minimum = int(fields[0])
        elif kind == "required-file":
            required.append(fields[0])
    return entries, minimum, required


def path_parts(path):
    """A relative Windows path as the file system resolves it: either separator, empty and "."
    parts dropped, letter case ignored."""
    return tuple(p.lower() for p in re.split(r"[\\/]", path) if p not in ("", "."))


def play_staging(entries, archives):
    """Places every entry the way the installer's staging does, into a model of the new program
    folder that starts with its bin folder; returns (files, folders) or raises Refused."""
    folders = {(), ("bin",)}
    files = set()

    def make_folders(parts, failure):
        for i in range(1, len(parts) + 1):
            if parts[:i] in files:
                raise Refused(failure + f" ({'/'.join(parts[:i])} is a file)")
            folders.add(parts[:i])

    for entry in entries:
        with zipfile.ZipFile(archives[entry.name]) as z:
            names = z.namelist()
        if entry.source == "*":
            failure = f"{entry.name}: the installer would stop with \"Couldn't copy {entry.name}.\""
            destination = path_parts(entry.target)
            make_folders(destination, failure)
            for name in names:
                parts = destination + path_parts(name)
                if name.endswith("/"):
                    make_folders(parts, failure)
                    continue
                make_folders(parts[:-1], failure)
                if parts in folders:
                    raise Refused(failure + f" ({'/'.join(parts)} is a folder)")
                files.add(parts)
        else:
            failure = f"{entry.name}: the installer would stop with \"Couldn't place {entry.name}.\""
            members = {path_parts(n) for n in names if not n.endswith("/")}
            if path_parts(entry.source) not in members:
                raise Refused(failure + f" (the archive holds no file {entry.source})")
            destination = path_parts(entry.target)
            if not destination or destination in folders:
                raise Refused(failure + f" ({entry.target} is a folder)")
            if destination[:-1] not in folders:
                raise Refused(failure + f" (no earlier package makes the folder of {entry.target})")
            files.add(destination)
    return files, folders


def verify_release(folder, intended):
    """Reads folder's manifest back through the installer's rules and plays its staging."""
    entries, minimum, required = read_manifest(folder / MANIFEST_NAME, MANIFEST_NAME)
    if entries != intended:
        for want, got in zip(intended, entries + [None] * len(intended)):
            if want != got:
                raise Refused(f"{want.name}: the installer would read this package line differently: {got}")
    archives = {entry.name: folder / f"{entry.name}.zip" for entry in entries}
    files, folders = play_staging(entries, archives)
    if len(entries) < minimum:
        raise Refused(f"{len(entries)} packages: the installer needs at least {minimum} "
                      "(\"The download was incomplete. Try again.\")")
    for required_file in required:
        parts = path_parts(required_file)
        if parts not in files and parts not in folders:
            raise Refused(f"no package places {required_file} "
                          "(the installer would stop with \"The download was incomplete. Try again.\")")


def build_release(packages, base_url, out, version=None):
    """Writes the archives and the manifest into out (new or empty); returns out."""
    out = Path(out)
    base_url = base_url.rstrip("/")
    if out.exists() and (not out.is_dir() or any(out.iterdir())):
        raise Refused(f"{out} exists and is not an empty folder")
    if version is not None and ("\n" in version or "\r" in version):
        raise Refused("the version must be one line")
    seen = set()
    for package in packages:
        if not NAME_RULE.match(package.name):
            raise Refused(f"{package.name!r}: a package name is letters, digits, '.', '_' and '-', "
                          "starting with a letter or digit")
        if package.name.lower() in seen:
            raise Refused(f"{package.name}: two packages of the same name would share one archive")
        seen.add(package.name.lower())
    out.parent.mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix=".release-", dir=out.parent))
    try:
        lines = ["# Korvale Server for Windows x64"]
        if version:
            lines.append(f"version {version}")
        intended = []
        for package in packages:
            archive = work / f"{package.name}.zip"
            build_archive(package.source, archive)
            entry = Entry(package.name, f"{base_url}/{package.name}.zip", sha256_file(archive), "zip",
                          package.select, package.target)
            intended.append(entry)
            lines.append(" ".join([entry.name, entry.url, entry.sha256, entry.kind, entry.source, entry.target]))
        (work / MANIFEST_NAME).write_bytes(("\n".join(lines) + "\n").encode("utf-8"))
        verify_release(work, intended)
        if out.exists():
            out.rmdir()
        work.rename(out)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    return out


def check_manifest(manifest):
    """Checks a manifest on its own: the installer's line rules, digests the installer can match,
    and enough packages. Returns the entries."""
    entries, minimum, _ = read_manifest(manifest)
    for entry in entries:
        if not re.fullmatch(r"[0-9a-f]{64}", entry.sha256):
            raise Refused(f"{entry.name}: the digest must be 64 lower-case hexadecimal characters, or the "
                          f"installer stops with \"{entry.name} didn't match its checksum, so it wasn't used. "
                          "Try again later.\"")
    if len(entries) < minimum:
        raise Refused(f"{len(entries)} packages: the installer needs at least {minimum} "
                      "(\"The download was incomplete. Try again.\")")
    return entries


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    build = commands.add_parser("build", help="build a release folder from package sources")
    build.add_argument("--base-url", required=True,
                       help="HTTPS address the archives will be published under, e.g. "
                            "https://korvale.com/downloads/server")
    build.add_argument("--out", required=True, help="release folder to write (new or empty)")
    build.add_argument("--version", help="release version for the manifest's version line")
    build.add_argument("--packages", metavar="FILE", help="description file: NAME SOURCE SELECT TARGET a line")
    build.add_argument("--package", nargs=4, action="append", default=[],
                       metavar=("NAME", "SOURCE", "SELECT", "TARGET"), help="one package (repeatable)")
    check = commands.add_parser("check", help="check an existing manifest against the installer's rules")
    check.add_argument("manifest")
    args = parser.parse_args(argv)
    try:
        if args.command == "build":
            packages = read_description(args.packages) if args.packages else []
            packages += [Package(n, Path(s).resolve(), sel, t) for n, s, sel, t in args.package]
            if not packages:
                parser.error("give --packages FILE or at least one --package")
            out = build_release(packages, args.base_url, args.out, args.version)
            print(f"{out}: {len(packages)} packages and {MANIFEST_NAME}")
        else:
            entries = check_manifest(args.manifest)
            print(f"{args.manifest}: {len(entries)} packages, accepted")
    except Refused as refusal:
        print(f"release: refused: {refusal}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
