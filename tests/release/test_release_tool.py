"""The vendor's release tool on this machine: it builds release folders the installer accepts,
signed with the release key, and refuses, with the installer's reason, the releases that the
installer would stop on."""
import base64
import hashlib
import os
import stat
import subprocess
import sys
import zipfile

import pytest
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import encode_dss_signature

from tests.harness.release_keys import key_file, public_setting, throwaway_release_env
from tests.harness.release_tool import RELEASE_TOOL as TOOL
from tests.harness.signing import SOFTHSM_MODULE, software_token

BASE = "https://korvale.test/downloads/server"


@pytest.fixture(autouse=True)
def release_key(tmp_path, monkeypatch):
    """A throwaway release key, in the settings the tool reads; returns its key file."""
    for name in [n for n in os.environ if n.startswith("KORVALE_RELEASE_")]:
        monkeypatch.delenv(name)
    keys = tmp_path.parent / f"{tmp_path.name}-keys"
    for name, value in throwaway_release_env(keys).items():
        monkeypatch.setenv(name, value)
    return key_file("release", keys)


def tool(*args, env=None):
    return subprocess.run([sys.executable, str(TOOL), *map(str, args)], capture_output=True, text=True,
                          env={**os.environ, **(env or {})}, umask=0o022)


def signature_of(manifest):
    """(the bytes the last line signs, the public key it verifies under among those of
    KORVALE_RELEASE_PUBLIC_KEY); fails when it verifies under none."""
    data = manifest.read_bytes()
    assert data.endswith(b"\n")
    covered, line = data[:-1].rsplit(b"\n", 1)
    covered += b"\n"
    assert line.startswith(b"# signature: ") and len(line) == 13 + 88
    raw = base64.b64decode(line[13:], validate=True)
    der = encode_dss_signature(int.from_bytes(raw[:32], "big"), int.from_bytes(raw[32:], "big"))
    for point in os.environ["KORVALE_RELEASE_PUBLIC_KEY"].split(","):
        key = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), bytes.fromhex(point))
        try:
            key.verify(der, covered, ec.ECDSA(hashes.SHA256()))
            return covered, point
        except Exception:  # noqa: BLE001 (InvalidSignature: try the next key)
            pass
    raise AssertionError("the signature verifies under none of the keys")


@pytest.fixture
def sources(tmp_path):
    root = tmp_path / "package sources"
    (root / "server" / "lib").mkdir(parents=True)
    (root / "server" / "empty").mkdir()
    (root / "server" / "server.mjs").write_text("// server\n")
    (root / "server" / "lib" / "util.mjs").write_text("// util\n")
    (root / "web").mkdir()
    (root / "web" / "index.html").write_text("<html></html>\n")
    (root / "node.exe").write_bytes(b"MZ runtime")
    (root / "LICENSE.txt").write_text("licence\n")
    return root


def packages(sources, **changes):
    """--package arguments of a complete release of four packages; each change replaces a
    package by name with (SOURCE, SELECT, TARGET), SOURCE relative to sources, or drops it
    (None); "extra" adds (NAME, SOURCE, SELECT, TARGET)."""
    chosen = {
        "runtime": ("node.exe", "node.exe", "bin/node.exe"),
        "server": ("server", "*", "app"),
        "web": ("web", "*", "app/public"),
        "licence": ("LICENSE.txt", "LICENSE.txt", "app/LICENSE.txt"),
    }
    chosen.update(changes)
    extra = chosen.pop("extra", None)
    rows = [(name, *package) for name, package in chosen.items() if package is not None]
    if extra:
        rows.append(extra)
    args = []
    for name, source, select, target in rows:
        args += ["--package", name, sources / source, select, target]
    return args


def test_builds_a_release_the_installer_reads_as_written(tmp_path, sources):
    description = tmp_path / "packages.txt"
    description.write_text(
        "# name  source  select  target\n"
        "runtime 'package sources/node.exe' node.exe bin/node.exe\n\n"
        "server  \"package sources/server\" * app\n"
        "web     'package sources/web' * app/public\n"
        "licence 'package sources/LICENSE.txt' LICENSE.txt app/LICENSE.txt\n")
    out = tmp_path / "release"
    result = tool("build", "--base-url", BASE + "/", "--out", out, "--version", "1.4.0", "--packages", description)
    assert result.returncode == 0, result.stderr
    assert sorted(p.name for p in out.iterdir()) == [
        "licence.zip", "manifest-win-x64.txt", "runtime.zip", "server.zip", "web.zip"]
    # The mode of a plain folder under the umask, which a web server's account can read, not that
    # of a temporary folder.
    assert oct(stat.S_IMODE(out.stat().st_mode)) == oct(0o755)

    assert result.stdout.strip().endswith("signed and verified: ready"), result.stdout
    lines = (out / "manifest-win-x64.txt").read_bytes().decode().split("\n")
    assert lines[0].startswith("#") and lines[1] == "version 1.4.0" and lines[-1] == ""
    # Signed last, over every byte before the signature line.
    covered, _ = signature_of(out / "manifest-win-x64.txt")
    assert covered.decode() == "\n".join(lines[:-2]) + "\n"
    rows = [line.split(" ") for line in lines[2:-2]]
    assert [(r[0], r[1], r[3], r[4], r[5]) for r in rows] == [
        ("runtime", f"{BASE}/runtime.zip", "zip", "node.exe", "bin/node.exe"),
        ("server", f"{BASE}/server.zip", "zip", "*", "app"),
        ("web", f"{BASE}/web.zip", "zip", "*", "app/public"),
        ("licence", f"{BASE}/licence.zip", "zip", "LICENSE.txt", "app/LICENSE.txt")]
    for row in rows:
        assert row[2] == hashlib.sha256((out / f"{row[0]}.zip").read_bytes()).hexdigest()

    with zipfile.ZipFile(out / "server.zip") as z:
        assert sorted(z.namelist()) == ["empty/", "lib/", "lib/util.mjs", "server.mjs"]
        assert z.read("server.mjs") == b"// server\n"
    with zipfile.ZipFile(out / "runtime.zip") as z:
        assert z.namelist() == ["node.exe"]

    # The same sources give the same archives, so a rebuild does not change the digests (an
    # ECDSA signature differs each time it is made).
    again = tmp_path / "again"
    assert tool("build", "--base-url", BASE, "--out", again, "--version", "1.4.0",
                "--packages", description).returncode == 0
    assert signature_of(again / "manifest-win-x64.txt")[0] == covered

    checked = tool("check", out / "manifest-win-x64.txt")
    assert checked.returncode == 0 and "4 packages, signature verified" in checked.stdout, checked.stderr


REFUSALS = [
    ("plain HTTP", dict(base="http://korvale.test/downloads/server"),
     "line 3: Korvale's download list didn't make sense."),
    ("target leaving the folder", dict(web=("web", "*", "app/../..")),
     "line 5: Korvale's download list didn't make sense."),
    ("target with a blank", dict(web=("web", "*", "app/my files")), "would read this package line differently"),
    ("three packages", dict(web=None), "at least 4"),
    ("no server script", dict(server=("web", "*", "app")), "no package places app\\server.mjs"),
    ("file into a folder nobody made", dict(licence=("LICENSE.txt", "LICENSE.txt", "docs/LICENSE.txt")),
     "Couldn't place licence."),
    ("file missing from its archive", dict(licence=("LICENSE.txt", "COPYING", "app/COPYING")),
     "Couldn't place licence."),
    ("tree onto a file", dict(web=("web", "*", "bin/node.exe")), "Couldn't copy web."),
    ("name with a slash", dict(web=None, extra=("a/b", "web", "*", "x")), "a package name is"),
    ("two packages of one name", dict(extra=("Web", "web", "*", "x")), "same name"),
    ("file name Windows cannot hold", dict(web=("odd", "*", "app/public")), "cannot be a file name on Windows"),
]


@pytest.mark.parametrize("changes,reason", [c[1:] for c in REFUSALS], ids=[c[0] for c in REFUSALS])
def test_refuses_a_release_the_installer_would_stop_on(tmp_path, sources, changes, reason):
    (sources / "odd").mkdir()
    (sources / "odd" / "a:b.txt").write_text("x")
    base = changes.pop("base", BASE)
    out = tmp_path / "release"
    result = tool("build", "--base-url", base, "--out", out, "--version", "1.4.0", *packages(sources, **changes))
    assert result.returncode == 1
    assert result.stderr.startswith("release: refused: ") and reason in result.stderr, result.stderr
    assert not out.exists()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["package sources"]  # no half-built folder left


def test_will_not_write_into_a_folder_that_holds_something(tmp_path, sources):
    out = tmp_path / "release"
    out.mkdir()
    (out / "old.zip").write_bytes(b"old")
    result = tool("build", "--base-url", BASE, "--out", out, "--version", "1.4.0", *packages(sources))
    assert result.returncode == 1 and "not an empty folder" in result.stderr
    assert [p.name for p in out.iterdir()] == ["old.zip"]


DIGEST = "ab" * 32
LINE = f"server {BASE}/server.zip {DIGEST} zip * app"


@pytest.mark.parametrize("manifest,reason", [
    ("\ufeff# comment\n" + (LINE + "\n") * 4, "line 1: Korvale's download list didn't make sense. Try again later."),
    (f"# x\nversion 2\n{LINE}\n{LINE.replace(' zip ', ' ZIP ')}\n",
     "line 4: Korvale's download list didn't make sense. Try again later."),
    # The installer's own line rules hold the digest to its one form now.
    (f"{LINE.replace(DIGEST, DIGEST.upper())}\n" + (LINE + "\n") * 3,
     "line 1: Korvale's download list didn't make sense. Try again later."),
    ("# only a comment\nversion 1\n", "0 packages: the installer needs at least 4"),
], ids=["byte-order mark", "kind in capitals", "upper-case digest", "no packages"])
def test_check_reports_what_the_installer_would_refuse(tmp_path, manifest, reason):
    path = tmp_path / "manifest-win-x64.txt"
    path.write_bytes(manifest.encode("utf-8"))
    result = tool("check", "--rules-only", path, env={"KORVALE_RELEASE_PUBLIC_KEY": ""})
    assert result.returncode == 1 and reason in result.stderr, result.stderr
    path.write_bytes(((LINE + "\r\n") * 4).encode())
    lines = tool("check", "--rules-only", path, env={"KORVALE_RELEASE_PUBLIC_KEY": ""})
    assert lines.returncode == 0 and "signature not checked" in lines.stdout, lines.stderr
    assert "accepted" not in lines.stdout


def test_check_without_the_public_key_refuses_even_a_changed_manifest(tmp_path, sources):
    assert build(tmp_path, sources, "--version", "1.4.0").returncode == 0
    manifest = tmp_path / "release" / "manifest-win-x64.txt"
    manifest.write_bytes(manifest.read_bytes().replace(b"version 1.4.0\n", b"version 9.9\n"))
    # Run directly, as a vendor runs it: the tool carries its interpreter and its run bit.
    result = subprocess.run([str(TOOL), "check", str(manifest)], capture_output=True, text=True,
                            env={**os.environ, "KORVALE_RELEASE_PUBLIC_KEY": ""})
    assert (result.returncode, result.stdout) == (1, ""), result.stdout
    assert "signature not checked: set KORVALE_RELEASE_PUBLIC_KEY" in result.stderr, result.stderr


def build(tmp_path, sources, *args, env=None, out="release"):
    """A release of the four packages into tmp_path/out; returns the tool's result."""
    return tool("build", "--base-url", BASE, "--out", tmp_path / out, *args, *packages(sources), env=env)


def test_a_rotation_build_accepts_either_key_and_check_finds_any_changed_byte(tmp_path, sources, release_key):
    # The vendor's next key signs while the installers in the field trust both.
    next_key = key_file("next", tmp_path / "next")
    both = os.environ["KORVALE_RELEASE_PUBLIC_KEY"] + "," + public_setting("next", folder=tmp_path / "next")
    result = build(tmp_path, sources, "--version", "2.10",
                   env={"KORVALE_RELEASE_SIGNING_KEY": str(next_key), "KORVALE_RELEASE_PUBLIC_KEY": both})
    assert result.returncode == 0, result.stderr
    manifest = tmp_path / "release" / "manifest-win-x64.txt"
    assert tool("check", manifest, env={"KORVALE_RELEASE_PUBLIC_KEY": both}).returncode == 0
    # Installers that trust only the old key refuse it.
    refused = tool("check", manifest)
    assert refused.returncode == 1 and "does not verify against KORVALE_RELEASE_PUBLIC_KEY" in refused.stderr

    data = manifest.read_bytes()
    manifest.write_bytes(data.replace(b"version 2.10\n", b"version 2.11\n"))
    changed = tool("check", manifest, env={"KORVALE_RELEASE_PUBLIC_KEY": both})
    assert changed.returncode == 1 and "wasn't signed by Korvale" in changed.stderr, changed.stderr
    manifest.write_bytes(data + b"# more\n")
    unsigned = tool("check", manifest, env={"KORVALE_RELEASE_PUBLIC_KEY": both})
    assert unsigned.returncode == 1 and "no signature line" in unsigned.stderr, unsigned.stderr


def test_a_release_key_in_a_hardware_token_signs_through_pkcs11(tmp_path, sources, release_key):
    config, pin = software_token(tmp_path / "token", "Ostrevan release", release_key, "manifest")
    token = {"SOFTHSM2_CONF": str(config), "KORVALE_RELEASE_PKCS11_MODULE": SOFTHSM_MODULE,
             "KORVALE_RELEASE_SIGNING_KEY": "pkcs11:token=Ostrevan%20release;object=manifest;type=private",
             "KORVALE_RELEASE_PASSWORD_FILE": str(pin)}
    result = build(tmp_path, sources, "--version", "1.4.0", env=token)
    assert result.returncode == 0, result.stderr
    signature_of(tmp_path / "release" / "manifest-win-x64.txt")
    # The build setting of the token's key is the one of the same key in its file.
    shown = tool("public-key", env=token)
    assert shown.returncode == 0 and shown.stdout.strip() == os.environ["KORVALE_RELEASE_PUBLIC_KEY"], shown.stderr

    wrong_pin = tmp_path / "wrong-pin.txt"
    wrong_pin.write_text("000000\n")
    refused = build(tmp_path, sources, "--version", "1.4.0", out="wrong pin",
                    env=token | {"KORVALE_RELEASE_PASSWORD_FILE": str(wrong_pin)})
    assert refused.returncode == 1 and "the token could not use the key" in refused.stderr, refused.stderr
    assert not (tmp_path / "wrong pin").exists()


def encrypted_copy(key, folder, password):
    folder.mkdir()
    private = serialization.load_pem_private_key(key.read_bytes(), None)
    path = folder / "release-encrypted.pem"
    path.write_bytes(private.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                           serialization.BestAvailableEncryption(password)))
    (folder / "password.txt").write_bytes(password + b"\n")
    return path, folder / "password.txt"


def test_a_passphrase_protected_key_needs_its_password_file(tmp_path, sources, release_key):
    encrypted, password = encrypted_copy(release_key, tmp_path / "encrypted", b"correct horse battery staple")
    with_password = {"KORVALE_RELEASE_SIGNING_KEY": str(encrypted), "KORVALE_RELEASE_PASSWORD_FILE": str(password)}
    assert build(tmp_path, sources, "--version", "1.4.0", env=with_password).returncode == 0
    signature_of(tmp_path / "release" / "manifest-win-x64.txt")


def p384_key(folder):
    folder.mkdir()
    path = folder / "p384.pem"
    path.write_bytes(ec.generate_private_key(ec.SECP384R1()).private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))
    return path


# Each case's settings, made from the test's folder and its release key file.
SIGNING_REFUSALS = [
    ("no signing key", ["--version", "1.4.0"], lambda tmp, key: {"KORVALE_RELEASE_SIGNING_KEY": ""},
     "set KORVALE_RELEASE_SIGNING_KEY"),
    ("no public key", ["--version", "1.4.0"], lambda tmp, key: {"KORVALE_RELEASE_PUBLIC_KEY": ""},
     "KORVALE_RELEASE_PUBLIC_KEY must"),
    ("a public key off the curve", ["--version", "1.4.0"],
     lambda tmp, key: {"KORVALE_RELEASE_PUBLIC_KEY": "04" + "ab" * 64}, "not on the curve P-256"),
    ("a public key of another key", ["--version", "1.4.0"],
     lambda tmp, key: {"KORVALE_RELEASE_PUBLIC_KEY": public_setting("other", folder=tmp / "other")},
     "does not verify against KORVALE_RELEASE_PUBLIC_KEY"),
    ("no version", [], lambda tmp, key: {}, "version '' cannot be compared"),
    ("a version the installer cannot compare", ["--version", "2.5-beta"], lambda tmp, key: {},
     "version '2.5-beta' cannot be compared"),
    ("a key on another curve", ["--version", "1.4.0"],
     lambda tmp, key: {"KORVALE_RELEASE_SIGNING_KEY": str(p384_key(tmp / "p384"))}, "curve P-256"),
    ("a passphrase-protected key without its password", ["--version", "1.4.0"],
     lambda tmp, key: {"KORVALE_RELEASE_SIGNING_KEY": str(encrypted_copy(key, tmp / "encrypted", b"pw")[0])},
     "cannot read the signing key"),
    ("a token key without its module", ["--version", "1.4.0"],
     lambda tmp, key: {"KORVALE_RELEASE_SIGNING_KEY": "pkcs11:token=x;object=y"}, "needs KORVALE_RELEASE_PKCS11_MODULE"),
]


@pytest.mark.parametrize("args,settings,reason", [c[1:] for c in SIGNING_REFUSALS],
                         ids=[c[0] for c in SIGNING_REFUSALS])
def test_refuses_a_release_it_cannot_sign_so_that_the_installer_accepts_it(tmp_path, sources, release_key, args,
                                                                          settings, reason):
    env = settings(tmp_path, release_key)
    result = build(tmp_path, sources, *args, env=env)
    assert result.returncode == 1, result.stdout
    assert result.stderr.startswith("release: refused: ") and reason in result.stderr, result.stderr
    assert not (tmp_path / "release").exists()
