#!/usr/bin/env python3
"""Builds a release folder of the Windows server: one zip archive per package, and the
manifest-win-x64.txt that lists each archive's address, SHA-256 digest, what to take from it and
where it goes, and ends with the signature of the vendor's release key. Before anything is
written to the output folder, the manifest is read back by a checker built from the installer's
own manifest source, the staging of every package is played through, and the signature is checked
against the public keys the installer is built with; a release that the installer would refuse
is never published.

Usage: see README.md beside this file.
"""
import argparse
import base64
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

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature, encode_dss_signature

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
RULES = REPO / "src" / "rules"
# The installer's rules that need no Windows (src/rules/, the same list the program builds from)
# and the product's names they use.
CHECKER_SOURCES = [HERE / "manifest_check.cpp", *sorted(RULES.glob("*.cpp")), *sorted(RULES.glob("*.h")),
                   REPO / "src" / "product" / "product.h"]
MANIFEST_NAME = "manifest-win-x64.txt"
# Fixed entry times make the same sources give the same archives, and so the same digests.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)
# Names end up in file names on Windows and in URLs: kept to characters that need no escaping.
NAME_RULE = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]*\Z")
WINDOWS_BAD_CHARACTERS = set('<>:"|?*\\') | {chr(c) for c in range(32)}
WINDOWS_DEVICE_NAMES = {"con", "prn", "aux", "nul"} | {f"com{i}" for i in range(1, 10)} | \
    {f"lpt{i}" for i in range(1, 10)}
# What the installer's build setting KORVALE_RELEASE_PUBLIC_KEY holds: one uncompressed P-256
# point in hexadecimal, or two separated by a comma while a key is rotated.
PUBLIC_KEYS_RULE = re.compile(r"04[0-9A-Fa-f]{128}(,04[0-9A-Fa-f]{128})?\Z")
UNSIGNED_MESSAGE = "Korvale's download list wasn't signed by Korvale, so nothing was installed. Try again later."
NOT_CHECKED = "signature not checked: set KORVALE_RELEASE_PUBLIC_KEY"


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


@dataclass(frozen=True)
class Reading:
    """A whole manifest as the installer reads it."""
    entries: list
    minimum: int
    required: list
    version: str            # the first version line's text, "" without one
    comparable: bool        # whether the installer can compare that version with another
    signed_size: int        # how many bytes the signature line covers; None without one
    signature: bytes        # its 64 bytes, r then s; None without a well-formed signature line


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
               "-I", str(REPO / "src"), *[str(p) for p in CHECKER_SOURCES if p.suffix == ".cpp"], "-o", str(partial)]
    built = subprocess.run(command, capture_output=True, text=True)
    if built.returncode != 0:
        raise Refused("cannot build the manifest checker:\n" + built.stderr)
    os.replace(partial, target)  # atomic, so parallel runs never see half a program
    return target


def read_manifest(manifest, label=None):
    """The Reading of manifest by the installer's rules; label names it in a refusal."""
    label = label or str(manifest)
    result = subprocess.run([str(checker_path()), str(manifest)], capture_output=True)
    report = result.stderr.decode("utf-8", "replace").strip()
    if result.returncode == 1:
        number = int(re.match(r"line (\d+):", report).group(1))
        line = Path(manifest).read_bytes().split(b"\n")[number - 1].decode("utf-8", "replace")
        raise Refused(f"{label}: the installer would stop at {report}\n  the line: {line}")
    if result.returncode != 0:
        raise Refused(f"{label}: the checker failed: {report}")
    entries, minimum, required, signed_size, signature = [], None, [], None, None
    version, comparable = None, None
    for line in result.stdout.decode("utf-8", "surrogateescape").split("\n"):
        kind, *fields = line.split("\t")
        if kind == "package":
            entries.append(Entry(*fields))
        elif kind == "minimum-packages":
            minimum = int(fields[0])
        elif kind == "required-file":
            required.append(fields[0])
        elif kind == "release-version":
            comparable, version = fields[0] == "comparable", line.split("\t", 2)[2]
        elif kind == "signature":
            signed_size, signature = int(fields[0]), bytes.fromhex(fields[1])
    return Reading(entries, minimum, required, version, comparable, signed_size, signature)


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


def check_entries(reading, intended):
    if reading.entries != intended:
        for want, got in zip(intended, reading.entries + [None] * len(intended)):
            if want != got:
                raise Refused(f"{want.name}: the installer would read this package line differently: {got}")


def verify_release(folder, intended):
    """Reads folder's manifest back through the installer's rules and plays its staging; the
    manifest must state a version the installer can compare."""
    reading = read_manifest(folder / MANIFEST_NAME, MANIFEST_NAME)
    check_entries(reading, intended)
    archives = {entry.name: folder / f"{entry.name}.zip" for entry in reading.entries}
    files, folders = play_staging(reading.entries, archives)
    if len(reading.entries) < reading.minimum:
        raise Refused(f"{len(reading.entries)} packages: the installer needs at least {reading.minimum} "
                      "(\"The download was incomplete. Try again.\")")
    for required_file in reading.required:
        parts = path_parts(required_file)
        if parts not in files and parts not in folders:
            raise Refused(f"no package places {required_file} "
                          "(the installer would stop with \"The download was incomplete. Try again.\")")
    if not reading.comparable:
        raise Refused(f"the release's version {reading.version!r} cannot be compared with another: it must be one "
                      "to four numbers of at most nine digits, separated by dots (like 2.4.1)")


# --- the manifest's signature ---------------------------------------------------------------

def trusted_keys(env=None):
    """The public keys of KORVALE_RELEASE_PUBLIC_KEY, the installer's build setting."""
    setting = (os.environ if env is None else env).get("KORVALE_RELEASE_PUBLIC_KEY", "")
    if not PUBLIC_KEYS_RULE.match(setting):
        raise Refused("KORVALE_RELEASE_PUBLIC_KEY must hold the public key the installer is built with: 130 "
                      "hexadecimal digits starting with 04, or two such separated by a comma (see public-key)")
    try:
        return [ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), bytes.fromhex(point))
                for point in setting.split(",")]
    except ValueError:
        raise Refused("KORVALE_RELEASE_PUBLIC_KEY holds a point that is not on the curve P-256: an installer "
                      "built with it would refuse every manifest") from None


def public_key_setting(public_key):
    """A public key as the build setting holds it: the uncompressed point in hexadecimal."""
    return public_key.public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint).hex()


def raw_signature(der):
    """A DER ECDSA signature as the 64 bytes the installer takes: r, then s, 32 bytes each."""
    r, s = decode_dss_signature(der)
    return r.to_bytes(32, "big") + s.to_bytes(32, "big")


class ManifestSigner:
    """The release key that signs manifests: a PEM private key file, or a key in a hardware token
    reached by its pkcs11: URI through OpenSSL's PKCS#11 engine; the password file holds the PEM
    key's passphrase or the token's PIN on its first line."""

    def __init__(self, key, module=None, password_file=None):
        self.key, self.module, self.password_file = key, module, password_file
        if not key:
            raise Refused("a release is signed: set KORVALE_RELEASE_SIGNING_KEY to the release key, a PEM private "
                          "key file or a pkcs11: URI")
        if key.startswith("pkcs11:"):
            if not module:
                raise Refused("a pkcs11: signing key needs KORVALE_RELEASE_PKCS11_MODULE, the token's PKCS#11 module")
        elif not Path(key).is_file():
            raise Refused(f"KORVALE_RELEASE_SIGNING_KEY: no such file {key}")
        if password_file and not Path(password_file).is_file():
            raise Refused(f"KORVALE_RELEASE_PASSWORD_FILE: no such file {password_file}")

    @classmethod
    def from_environment(cls, env=None):
        env = os.environ if env is None else env
        return cls(env.get("KORVALE_RELEASE_SIGNING_KEY"), env.get("KORVALE_RELEASE_PKCS11_MODULE"),
                   env.get("KORVALE_RELEASE_PASSWORD_FILE"))

    def _password(self):
        if not self.password_file:
            return None
        lines = Path(self.password_file).read_bytes().splitlines()
        return lines[0] if lines else b""

    def _pem_key(self):
        try:
            key = serialization.load_pem_private_key(Path(self.key).read_bytes(), self._password())
        except (ValueError, TypeError) as error:
            raise Refused(f"cannot read the signing key {self.key}: {error}") from None
        if not isinstance(key, ec.EllipticCurvePrivateKey) or key.curve.name != "secp256r1":
            raise Refused(f"{self.key}: the release key must be an ECDSA key on the curve P-256")
        return key

    def _openssl(self, command, key_form, *args):
        """An openssl command that loads the key from the token (key_form names the option of
        the key's form for that command); returns its output."""
        with tempfile.TemporaryDirectory(prefix="korvale-pkcs11-") as work:
            config = Path(work) / "openssl.cnf"
            config.write_text("openssl_conf = init\n[init]\nengines = engines\n[engines]\npkcs11 = pkcs11\n"
                              f"[pkcs11]\nengine_id = pkcs11\nMODULE_PATH = {self.module}\ninit = 0\n")
            password = ["-passin", f"file:{self.password_file}"] if self.password_file else []
            result = subprocess.run(["openssl", command, "-engine", "pkcs11", key_form, "engine", *password, *args],
                                    env={**os.environ, "OPENSSL_CONF": str(config)}, capture_output=True,
                                    stdin=subprocess.DEVNULL)
        if result.returncode != 0:
            raise Refused(f"the token could not use the key {self.key}: "
                          + result.stderr.decode("utf-8", "replace").strip())
        return result.stdout

    def sign(self, data):
        """The 64-byte signature of data, ECDSA P-256 with SHA-256."""
        if not self.key.startswith("pkcs11:"):
            return raw_signature(self._pem_key().sign(data, ec.ECDSA(hashes.SHA256())))
        with tempfile.NamedTemporaryFile(prefix="korvale-manifest-") as signed:
            signed.write(data)
            signed.flush()
            der = self._openssl("dgst", "-keyform", "-sha256", "-sign", self.key, signed.name)
        try:
            return raw_signature(der)
        except (ValueError, OverflowError):
            raise Refused(f"the token gave no ECDSA P-256 signature for {self.key}") from None

    def public_key(self):
        if not self.key.startswith("pkcs11:"):
            return self._pem_key().public_key()
        return serialization.load_der_public_key(
            self._openssl("pkey", "-inform", "-in", self.key, "-pubout", "-outform", "DER"))


def signature_line(data, signer):
    """The line that signs data, the manifest's bytes before it."""
    return b"# signature: " + base64.b64encode(signer.sign(data)) + b"\n"


def check_signature(manifest, reading, keys, label=None):
    """Checks the signature that the installer reads at the end of the manifest (reading, as
    read_manifest gives it) against keys."""
    label = label or str(manifest)
    if reading.signature is None:
        raise Refused(f"{label}: the installer finds no signature line at its end and would stop with "
                      f"\"{UNSIGNED_MESSAGE}\"")
    der = encode_dss_signature(int.from_bytes(reading.signature[:32], "big"),
                               int.from_bytes(reading.signature[32:], "big"))
    covered = Path(manifest).read_bytes()[:reading.signed_size]
    for key in keys:
        try:
            key.verify(der, covered, ec.ECDSA(hashes.SHA256()))
            return
        except InvalidSignature:
            pass
    raise Refused(f"{label}: the signature does not verify against KORVALE_RELEASE_PUBLIC_KEY; the installer "
                  f"would stop with \"{UNSIGNED_MESSAGE}\"")


def build_release(packages, base_url, out, version=None, env=None):
    """Writes the archives and the signed manifest into out (new or empty); returns out. The
    signing key and the installer's public keys come from env (by default the environment)."""
    out = Path(out)
    base_url = base_url.rstrip("/")
    signer = ManifestSigner.from_environment(env)
    keys = trusted_keys(env)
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
    # A plain folder, not mkdtemp's private one: renamed into place, it keeps the mode every other
    # folder of the output gets, so that a web server's account can read the copy of it.
    work = out.parent / f".release-{os.urandom(8).hex()}"
    work.mkdir()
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
        manifest = ("\n".join(lines) + "\n").encode("utf-8")
        (work / MANIFEST_NAME).write_bytes(manifest)
        verify_release(work, intended)
        # Signed last, over exactly what was checked; then read back as the installer reads it.
        (work / MANIFEST_NAME).write_bytes(manifest + signature_line(manifest, signer))
        reading = read_manifest(work / MANIFEST_NAME, MANIFEST_NAME)
        check_signature(work / MANIFEST_NAME, reading, keys, MANIFEST_NAME)
        check_entries(reading, intended)
        if reading.signed_size != len(manifest):
            raise Refused(f"{MANIFEST_NAME}: the installer reads the signature as covering {reading.signed_size} of "
                          f"its {len(manifest)} bytes")
        if out.exists():
            out.rmdir()
        work.rename(out)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    return out


def check_manifest(manifest, env=None, rules_only=False):
    """Checks a manifest on its own: the installer's line rules, digests the installer can match,
    and enough packages; then, unless rules_only, its signature against the keys of
    KORVALE_RELEASE_PUBLIC_KEY in env (by default the environment). Without those keys it refuses:
    a manifest whose signature was not checked says nothing about whether installers take it.
    Returns the Reading."""
    env = os.environ if env is None else env
    reading = read_manifest(manifest)
    for entry in reading.entries:
        if not re.fullmatch(r"[0-9a-f]{64}", entry.sha256):
            raise Refused(f"{entry.name}: the digest must be 64 lower-case hexadecimal characters, or the "
                          f"installer stops with \"{entry.name} didn't match its checksum, so it wasn't used. "
                          "Try again later.\"")
    if len(reading.entries) < reading.minimum:
        raise Refused(f"{len(reading.entries)} packages: the installer needs at least {reading.minimum} "
                      "(\"The download was incomplete. Try again.\")")
    if rules_only:
        return reading
    if not env.get("KORVALE_RELEASE_PUBLIC_KEY"):
        raise Refused(f"{manifest}: {NOT_CHECKED} to the public release key the installer is built with "
                      "(--rules-only checks the lines alone)")
    check_signature(manifest, reading, trusted_keys(env))
    return reading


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
    check.add_argument("--rules-only", action="store_true",
                       help="check the lines alone, without the signature (which says nothing about whether "
                            "installers take the manifest)")
    commands.add_parser("public-key", help="print the signing key's public half as the installer's build setting "
                                           "KORVALE_RELEASE_PUBLIC_KEY takes it")
    args = parser.parse_args(argv)
    try:
        if args.command == "build":
            packages = read_description(args.packages) if args.packages else []
            packages += [Package(n, Path(s).resolve(), sel, t) for n, s, sel, t in args.package]
            if not packages:
                parser.error("give --packages FILE or at least one --package")
            out = build_release(packages, args.base_url, args.out, args.version)
            print(f"{out}: {len(packages)} packages and {MANIFEST_NAME}, signed and verified: ready")
        elif args.command == "check":
            reading = check_manifest(args.manifest, rules_only=args.rules_only)
            if args.rules_only:
                print(f"{args.manifest}: {len(reading.entries)} packages, the lines follow the installer's rules; "
                      "signature not checked")
            else:
                print(f"{args.manifest}: {len(reading.entries)} packages, signature verified, accepted")
        else:
            print(public_key_setting(ManifestSigner.from_environment().public_key()))
    except Refused as refusal:
        print(f"release: refused: {refusal}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
