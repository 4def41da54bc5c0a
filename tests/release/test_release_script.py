"""scripts/release.sh as a vendor runs it: from copies of this tree in two different folders,
one of them signing with a throwaway code-signing authority, and with the reference release
signed with a throwaway release key."""
import os
import shutil
import stat
import subprocess
import sys

import pefile
import pytest

from tests.harness.product import SETUP_EXE
from tests.harness.release_keys import throwaway_release_env
from tests.harness.release_tool import RELEASE_TOOL
from tests.harness.signing import CodeSigner, remove_signature, verify
from tests.harness.workspace import REPO, build_setting

RELEASE = ["runtime.zip", "server.zip", "site.zip", "notes.zip"]
SIZE_LIMIT = 128 * 1024
# The cache entries that decide how the code is compiled, archived and linked.
SHIPPED_BUILD = ["CMAKE_BUILD_TYPE", "CMAKE_CXX_FLAGS", "CMAKE_CXX_FLAGS_RELEASE", "CMAKE_C_FLAGS_RELEASE",
                 "CMAKE_EXE_LINKER_FLAGS", "CMAKE_SHARED_LINKER_FLAGS", "CMAKE_CXX_COMPILER_AR",
                 "CMAKE_CXX_COMPILER_RANLIB"]


def copy_of_this_tree(target):
    """The tracked files as they are now, as a fresh clone would hold them; the bootstrap's npm
    cache is linked in so that nothing is fetched again."""
    files = subprocess.run(["git", "ls-files", "-z"], cwd=REPO, capture_output=True, check=True).stdout
    for name in filter(None, files.decode().split("\0")):
        source = REPO / name
        if source.is_file():
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(source, target / name)
    if (REPO / ".cache").is_dir():
        subprocess.run(["cp", "-al", str(REPO / ".cache"), str(target / ".cache")], check=True)
    return target


def vendor_env(**extra):
    """The environment without any signing setting of this machine, and extra."""
    return {k: v for k, v in os.environ.items() if not k.startswith(("KORVALE_SIGN_", "KORVALE_RELEASE_"))} | extra


def release(tree, out, *args, env=None):
    """release.sh in tree, under the usual umask of a vendor's shell."""
    return subprocess.run([str(tree / "scripts" / "release.sh"), str(out), *args], cwd=tree,
                          capture_output=True, text=True, env=vendor_env(**(env or {})), umask=0o022)


def sums_check(out):
    return subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=out, capture_output=True, text=True)


def test_two_releases_of_one_tree_are_identical_and_signing_comes_off_cleanly(tmp_path):
    first = copy_of_this_tree(tmp_path / "first clone")
    second = copy_of_this_tree(tmp_path / "elsewhere" / "second-clone")
    signer = CodeSigner(tmp_path / "signer")
    keys = throwaway_release_env(tmp_path / "release-key")

    plain = release(first, tmp_path / "plain", "--payload", first / "payload", "--node", "20.18.0",
                    "--release-version", "2.4.1", env=keys)
    assert plain.returncode == 0, plain.stdout[-3000:] + plain.stderr
    with signer.time_stamp_authority() as time_stamps:
        # Without a payload the floor comes from the environment, as the release preset reads it.
        signed = release(second, tmp_path / "signed",
                         env=signer.env() | keys | {"KORVALE_SIGN_TIMESTAMP_URL": time_stamps.url,
                                                    "KORVALE_RELEASE_FLOOR": "2.4.1"})
    assert signed.returncode == 0, signed.stdout[-3000:] + signed.stderr

    image = (tmp_path / "plain" / SETUP_EXE).read_bytes()
    assert len(image) <= SIZE_LIMIT, f"{len(image)} bytes, more than {SIZE_LIMIT}"
    assert f"{SETUP_EXE}: {len(image)} bytes stripped, before any signature\n" in plain.stdout
    assert "https://korvale.com".encode("utf-16-le") in image  # the product's own vendor site
    for folder in (b"first clone", b"second-clone", str(tmp_path).encode()):
        assert folder not in image
    pe = pefile.PE(data=image)
    assert pe.FILE_HEADER.TimeDateStamp == 0
    # The C++ runtime's exception machinery stays out of a program that never throws: its throw and
    # the unwinder that a throw starts (the linker's map names every object the link took, which
    # the stripped image does not), and the default terminate handler's text. The unwind tables
    # stay, for debuggers and crash dumps.
    link_map = (first / "build" / "release" / f"{SETUP_EXE.removesuffix('.exe')}.map").read_text()
    assert "wmain" in link_map
    for name in ("__cxa_throw", "_Unwind_RaiseException"):
        assert name not in link_map, f"the link took {name}"
    assert b"terminate called" not in image
    assert {".pdata", ".xdata"} <= {s.Name.rstrip(b"\0").decode() for s in pe.sections}
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    assert security.Size == 0, "signed although no certificate was given"

    # Signed by the throwaway authority and by nothing the system trusts; without the signature
    # it is byte for byte the other folder's build.
    signed_exe = tmp_path / "signed" / SETUP_EXE
    verdict = verify(signed_exe, signer.ca_pem)
    assert verdict.returncode == 0, verdict.stdout
    assert "Timestamp Server Signature verification: ok" in verdict.stdout, verdict.stdout
    assert verify(signed_exe).returncode != 0
    assert remove_signature(signed_exe, tmp_path / "unsigned.exe") == image

    checked = sums_check(tmp_path / "plain")
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert sorted(line.split(": ")[0] for line in checked.stdout.splitlines()) == \
        sorted([SETUP_EXE, "downloads/server/manifest-win-x64.txt"] +
               [f"downloads/server/{name}" for name in RELEASE])
    # Copied as it is to a web root, the vendor site's folder is readable by the web server's own
    # account: it has the mode of the rest of OUTDIR.
    plain = tmp_path / "plain"
    folders = [plain, plain / "downloads", plain / "downloads" / "server"]
    assert [oct(stat.S_IMODE(f.stat().st_mode)) for f in folders] == [oct(0o755)] * 3
    assert all(f.stat().st_mode & stat.S_IROTH for f in folders[-1].iterdir())
    checked = sums_check(tmp_path / "signed")
    assert checked.returncode == 0 and checked.stdout == f"{SETUP_EXE}: OK\n", checked.stdout
    assert sorted(p.name for p in (tmp_path / "signed").iterdir()) == [SETUP_EXE, "SHA256SUMS"]

    # The tests run the code as it ships: the test build has the release's options, its optimisation
    # at the link included, and its archiver; only the settings that the product's build names
    # (the vendor site, the code prefix, the release floor) set them apart.
    release_cache = (first / "build" / "release" / "CMakeCache.txt").read_text().splitlines()
    for name in SHIPPED_BUILD:
        shipped = next(line.split("=", 1)[1] for line in release_cache if line.startswith(name + ":"))
        assert build_setting(name) == shipped, f"the test build's {name} is not the release's"

    # The release preset took the public release key from the environment, and the release with a
    # payload accepts nothing older than it.
    config = (first / "build" / "release" / "generated" / "product" / "build_config.h").read_text()
    assert "".join(f"\\x{keys['KORVALE_RELEASE_PUBLIC_KEY'][i:i + 2]}" for i in range(0, 130, 2)) in config
    assert 'ReleaseFloor[] = "2.4.1";' in config

    # The vendor site's release: the release's own version, the product's address for every
    # package, and the release key's signature, which verifies against the key built in.
    manifest = tmp_path / "plain" / "downloads" / "server" / "manifest-win-x64.txt"
    lines = manifest.read_text().splitlines()
    assert lines[1] == "version 2.4.1"
    assert [line.split(" ")[1] for line in lines[2:-1]] == \
        [f"https://korvale.com/downloads/server/{name}" for name in RELEASE]
    assert lines[-1].startswith("# signature: ")
    checked = subprocess.run([sys.executable, str(RELEASE_TOOL), "check", str(manifest)], capture_output=True,
                             text=True, env=vendor_env(KORVALE_RELEASE_PUBLIC_KEY=keys["KORVALE_RELEASE_PUBLIC_KEY"]))
    assert checked.returncode == 0 and "signature verified" in checked.stdout, checked.stderr


def test_a_release_for_a_staging_site_names_that_site_everywhere(tmp_path):
    tree = copy_of_this_tree(tmp_path / "clone")
    staging = "https://staging.korvale.com:8443"
    result = release(tree, tmp_path / "out", "--payload", tree / "payload", "--node", "20.18.0",
                     "--release-version", "2.4.2",
                     env=throwaway_release_env(tmp_path / "release-key") | {"KORVALE_VENDOR_ORIGIN": staging})
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr
    assert f"built for the vendor site {staging}:" in result.stdout, result.stdout[-3000:]
    image = (tmp_path / "out" / SETUP_EXE).read_bytes()
    assert staging.encode("utf-16-le") in image
    assert "https://korvale.com".encode("utf-16-le") not in image
    lines = (tmp_path / "out" / "downloads" / "server" / "manifest-win-x64.txt").read_text().splitlines()
    assert [line.split(" ")[1] for line in lines[2:-1]] == \
        [f"{staging}/downloads/server/{name}" for name in RELEASE]


def test_help_prints_the_usage(tmp_path):
    result = subprocess.run([str(REPO / "scripts" / "release.sh"), "--help"], cwd=tmp_path, capture_output=True,
                            text=True, env=vendor_env())
    assert result.returncode == 0 and result.stdout.startswith("usage: scripts/release.sh OUTDIR"), result.stderr
    assert "KORVALE_VENDOR_ORIGIN" in result.stdout
    assert list(tmp_path.iterdir()) == []


PAYLOAD = ["--payload", "payload", "--node", "20.18.0", "--release-version", "2.4.1"]
# A key setting of the right form (04 and 64 bytes, in hex), though no point of the curve.
POINT = "04" + "ab" * 64
PUBLIC_KEY = {"KORVALE_RELEASE_PUBLIC_KEY": POINT}


@pytest.mark.parametrize("args,env,code,message", [
    (["--payload", "payload"], {}, 2, "usage"),
    (["--node", "20.18.0"], {}, 2, "usage"),
    (PAYLOAD[:4], PUBLIC_KEY, 2, "usage"),
    (["--release-version", "2.4.1"], PUBLIC_KEY, 2, "usage"),
    (["--payload", "no-such-folder", *PAYLOAD[2:]], {}, 1, "has no app folder"),
    ([], {"KORVALE_SIGN_PKCS12": "signer.p12"}, 1, "needs KORVALE_SIGN_PASSWORD_FILE"),
    ([], {}, 1, "needs KORVALE_RELEASE_PUBLIC_KEY"),
    (PAYLOAD, PUBLIC_KEY, 1, "needs KORVALE_RELEASE_SIGNING_KEY"),
], ids=["payload-without-node", "node-without-payload", "payload-without-release-version",
        "release-version-without-payload", "payload-without-app", "certificate-without-password",
        "no-public-release-key", "payload-without-release-key"])
def test_release_refuses_before_building(tmp_path, args, env, code, message):
    result = subprocess.run([str(REPO / "scripts" / "release.sh"), str(tmp_path / "out"), *args], cwd=REPO,
                            capture_output=True, text=True, env=vendor_env(**env))
    assert (result.returncode, result.stdout) == (code, "")
    assert message in result.stderr
    assert not (tmp_path / "out").exists()


def test_release_will_not_write_into_a_folder_that_holds_something(tmp_path):
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / "old.exe").write_bytes(b"MZ")
    result = subprocess.run([str(REPO / "scripts" / "release.sh"), str(tmp_path / "out")], cwd=REPO,
                            capture_output=True, text=True)
    assert result.returncode == 1 and "not an empty folder" in result.stderr
    assert [p.name for p in (tmp_path / "out").iterdir()] == ["old.exe"]


def test_a_signature_that_does_not_verify_leaves_the_executable_unsigned(tmp_path, build_dir):
    signer = CodeSigner(tmp_path / "signer")
    stranger = CodeSigner(tmp_path / "stranger", name="Some other CA")
    target = tmp_path / SETUP_EXE
    result = signer.sign(build_dir / SETUP_EXE, target, trust=stranger.ca_pem)
    assert result.returncode == 1 and "does not verify" in result.stderr, result.stderr
    assert target.read_bytes() == (build_dir / SETUP_EXE).read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == [SETUP_EXE, "signer", "stranger"]


def test_a_key_in_a_hardware_token_signs_through_pkcs11(tmp_path, build_dir):
    signer = CodeSigner(tmp_path / "signer")
    target = tmp_path / SETUP_EXE
    env = {k: v for k, v in os.environ.items() if not k.startswith("KORVALE_SIGN_")} | signer.token_env()
    result = signer.sign(build_dir / SETUP_EXE, target, env=env)
    assert result.returncode == 0, result.stdout + result.stderr
    assert verify(target, signer.ca_pem).returncode == 0
    assert remove_signature(target, tmp_path / "unsigned.exe") == (build_dir / SETUP_EXE).read_bytes()


def test_a_release_whose_signature_does_not_verify_leaves_no_executable(tmp_path):
    tree = copy_of_this_tree(tmp_path / "clone")
    signer = CodeSigner(tmp_path / "signer")
    stranger = CodeSigner(tmp_path / "stranger", name="Some other CA")
    result = release(tree, tmp_path / "out", env=signer.env(trust=stranger.ca_pem) | PUBLIC_KEY)
    assert result.returncode == 1 and "does not verify" in result.stderr, result.stderr[-3000:]
    assert list((tmp_path / "out").iterdir()) == []



@pytest.mark.parametrize("preset,key,built,message", [
    (True, "", False, "This build must check the release manifest's signature"),
    (True, POINT[:-1], False, "KORVALE_RELEASE_PUBLIC_KEY must be 130 hex digits"),
    (False, "05" + POINT[2:], False, "KORVALE_RELEASE_PUBLIC_KEY must be 130 hex digits"),
    (False, f"{POINT}, {POINT}", False, "KORVALE_RELEASE_PUBLIC_KEY must be 130 hex digits"),
    (False, f"{POINT},{POINT},{POINT}", False, "KORVALE_RELEASE_PUBLIC_KEY must be 130 hex digits"),
    (False, "", True, "KORVALE_RELEASE_PUBLIC_KEY is empty: this build checks neither the release manifest's "
                      "signature nor its version"),
    (True, f"{POINT},{POINT.upper()}", True, None),
], ids=["release-without-key", "release-short-key", "not-a-point", "blank-after-comma", "three-keys",
        "no-key-elsewhere", "release-two-keys"])
def test_configure_checks_the_public_release_key(tmp_path, preset, key, built, message):
    build = tmp_path / "build"
    source = ["--preset", "release"] if preset else [
        "-S", str(REPO), "--toolchain", str(REPO / "cmake" / "mingw-w64-x86_64.cmake"), "-G", "Ninja",
        f"-DKORVALE_RELEASE_PUBLIC_KEY={key}"]
    result = subprocess.run(["cmake", *source, "-B", str(build)], cwd=REPO, capture_output=True, text=True,
                            env=vendor_env(KORVALE_RELEASE_PUBLIC_KEY=key))
    output = result.stdout + result.stderr
    assert (result.returncode == 0) == built, output
    if not built:
        assert message in " ".join(output.split()), output
    elif message:
        # A build that checks nothing says so, in one line.
        assert [line for line in output.splitlines() if "KORVALE_RELEASE_PUBLIC_KEY" in line] == ["-- " + message]
    if built:
        config = (build / "generated" / "product" / "build_config.h").read_text()
        escapes = "".join(f"\\x{key.replace(',', '')[i:i + 2]}" for i in range(0, len(key.replace(",", "")), 2))
        assert f'ReleasePublicKeys[] = "{escapes}";' in config


@pytest.mark.parametrize("floor,built", [("", True), ("2", True), ("2.4.1.999999999", True), ("2.4.1.0.1", False),
                                         ("2..4", False), ("2.4.", False), ("v2.4", False), ("1234567890", False)])
def test_configure_checks_the_release_floor(tmp_path, floor, built):
    build = tmp_path / "build"
    result = subprocess.run(["cmake", "-S", str(REPO), "--toolchain", str(REPO / "cmake" / "mingw-w64-x86_64.cmake"),
                             "-G", "Ninja", f"-DKORVALE_RELEASE_FLOOR={floor}", "-B", str(build)], cwd=REPO,
                            capture_output=True, text=True, env=vendor_env())
    output = result.stdout + result.stderr
    assert (result.returncode == 0) == built, output
    if built:
        config = (build / "generated" / "product" / "build_config.h").read_text()
        assert f'ReleaseFloor[] = "{floor}";' in config
    else:
        assert "KORVALE_RELEASE_FLOOR must be empty or one to four numbers" in " ".join(output.split()), output
