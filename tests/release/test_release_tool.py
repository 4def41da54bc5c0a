"""The vendor's release tool on this machine: it builds release folders the installer accepts and
refuses, with the installer's reason, the releases that the installer would stop on."""
import hashlib
import subprocess
import sys
import zipfile

import pytest

from tests.harness.release_tool import RELEASE_TOOL as TOOL

BASE = "https://korvale.test/downloads/server"


def tool(*args):
    return subprocess.run([sys.executable, str(TOOL), *map(str, args)], capture_output=True, text=True)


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

    lines = (out / "manifest-win-x64.txt").read_bytes().decode().split("\n")
    assert lines[0].startswith("#") and lines[1] == "version 1.4.0" and lines[-1] == ""
    rows = [line.split(" ") for line in lines[2:-1]]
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

    # The same sources give the same archives, so a rebuild does not change the digests.
    again = tmp_path / "again"
    assert tool("build", "--base-url", BASE, "--out", again, "--version", "1.4.0",
                "--packages", description).returncode == 0
    assert (again / "manifest-win-x64.txt").read_bytes() == (out / "manifest-win-x64.txt").read_bytes()

    checked = tool("check", out / "manifest-win-x64.txt")
    assert checked.returncode == 0 and "4 packages" in checked.stdout, checked.stderr


REFUSALS = [
    ("plain HTTP", dict(base="http://korvale.test/downloads/server"),
     "line 2: Korvale's download list didn't make sense."),
    ("target leaving the folder", dict(web=("web", "*", "app/../..")),
     "line 4: Korvale's download list didn't make sense."),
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
    result = tool("build", "--base-url", base, "--out", out, *packages(sources, **changes))
    assert result.returncode == 1
    assert result.stderr.startswith("release: refused: ") and reason in result.stderr, result.stderr
    assert not out.exists()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["package sources"]  # no half-built folder left


def test_will_not_write_into_a_folder_that_holds_something(tmp_path, sources):
    out = tmp_path / "release"
    out.mkdir()
    (out / "old.zip").write_bytes(b"old")
    result = tool("build", "--base-url", BASE, "--out", out, *packages(sources))
    assert result.returncode == 1 and "not an empty folder" in result.stderr
    assert [p.name for p in out.iterdir()] == ["old.zip"]


DIGEST = "ab" * 32
LINE = f"server {BASE}/server.zip {DIGEST} zip * app"


@pytest.mark.parametrize("manifest,reason", [
    ("\ufeff# comment\n" + (LINE + "\n") * 4, "line 1: Korvale's download list didn't make sense. Try again later."),
    (f"# x\nversion 2\n{LINE}\n{LINE.replace(' zip ', ' ZIP ')}\n",
     "line 4: Korvale's download list didn't make sense. Try again later."),
    (f"{LINE.replace(DIGEST, DIGEST.upper())}\n" + (LINE + "\n") * 3, "64 lower-case hexadecimal"),
    ("# only a comment\nversion 1\n", "0 packages: the installer needs at least 4"),
], ids=["byte-order mark", "kind in capitals", "upper-case digest", "no packages"])
def test_check_reports_what_the_installer_would_refuse(tmp_path, manifest, reason):
    path = tmp_path / "manifest-win-x64.txt"
    path.write_bytes(manifest.encode("utf-8"))
    result = tool("check", path)
    assert result.returncode == 1 and reason in result.stderr, result.stderr
    path.write_bytes(((LINE + "\r\n") * 4).encode())
    assert tool("check", path).returncode == 0
