"""The bench's tar and robocopy stand-ins behave like the real tools in what setup relies on:
exit codes, the folders they make, what they refuse, and the record of their command lines."""
import zipfile

from standins import calls, install_standin, npm_file

TAR = "C:\\windows\\system32\\tar.exe"
ROBOCOPY = "C:\\windows\\system32\\robocopy.exe"


def make_zip(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries.items():
            z.writestr(name, data)


def files_under(machine, windows_path):
    root = machine.host_path(windows_path)
    return sorted(p.relative_to(root).as_posix() + ("/" if p.is_dir() else "") for p in root.rglob("*"))


def test_tar_unpacks_zip_archives_and_refuses_damaged_or_escaping_ones(machine, tmp_path):
    install_standin(machine, "tar")
    machine.install_program(npm_file("7zip-bin", "win/x64/7za.exe"), f"{machine.system32}\\7za.exe")
    work = machine.host_path("C:\\work")
    (work / "out").mkdir(parents=True)
    (work / "escape").mkdir()
    make_zip(work / "good.zip", {"a/b.txt": "b" * 5000, "empty/": "", "top.txt": "t"})
    make_zip(work / "escape.zip", {"fine.txt": "f", "../outside.txt": "x"})
    good = (work / "good.zip").read_bytes()
    (work / "damaged.zip").write_bytes(good[:40] + bytes(30) + good[70:])

    assert machine.run(TAR, "-xf", "C:\\work\\good.zip", "-C", "C:\\work\\out").returncode == 0
    assert files_under(machine, "C:\\work\\out") == ["a/", "a/b.txt", "empty/", "top.txt"]
    assert (work / "out" / "a" / "b.txt").read_text() == "b" * 5000

    assert machine.run(TAR, "-xf", "C:\\work\\escape.zip", "-C", "C:\\work\\escape").returncode != 0
    assert files_under(machine, "C:\\work\\escape") == [] and not (work / "outside.txt").exists()
    assert machine.run(TAR, "-xf", "C:\\work\\damaged.zip", "-C", "C:\\work\\escape").returncode != 0
    assert machine.run(TAR, "-xf", "C:\\work\\missing.zip", "-C", "C:\\work\\escape").returncode != 0
    assert machine.run(TAR, "-xf", "C:\\work\\good.zip", "-C", "C:\\work\\no such folder").returncode != 0
    assert len(calls(machine, "tar")) == 5
    assert calls(machine, "tar")[0].endswith(" -xf C:\\work\\good.zip -C C:\\work\\out")


def test_robocopy_copies_whole_trees_with_its_exit_codes(machine):
    install_standin(machine, "robocopy")
    source = machine.host_path("C:\\src")
    (source / "lib" / "deep").mkdir(parents=True)
    (source / "empty").mkdir()
    (source / "lib" / "deep" / "x.txt").write_text("x")
    (source / "top.txt").write_text("t")
    quiet = ["/NFL", "/NDL", "/NJH", "/NJS", "/NP"]

    def robocopy(*args):
        return machine.run(ROBOCOPY, *args).returncode

    assert robocopy("C:\\src", "C:\\dst\\made\\here", "/E", *quiet) == 1  # files copied
    assert files_under(machine, "C:\\dst\\made\\here") == ["empty/", "lib/", "lib/deep/", "lib/deep/x.txt", "top.txt"]
    assert robocopy("C:\\src", "C:\\dst\\made\\here", "/E", *quiet) == 0  # nothing left to copy
    (source / "top.txt").write_text("changed")
    machine.host_path("C:\\dst\\made\\here\\extra.txt").write_text("e")
    assert robocopy("C:\\src", "C:\\dst\\made\\here", "/E", *quiet) == 3  # copied, and an extra file
    assert machine.host_path("C:\\dst\\made\\here\\top.txt").read_text() == "changed"

    assert robocopy("C:\\src", "C:\\flat") == 1  # without /E only the top folder's files
    assert files_under(machine, "C:\\flat") == ["top.txt"]

    assert robocopy("C:\\no such source", "C:\\dst2", "/E") == 16
    assert robocopy("C:\\src", "C:\\dst2", "/E", "/MIR") == 16
    assert robocopy("C:\\src", "C:\\src\\top.txt\\under", "/E") == 16  # a file in the way
    # A backslash before a closing quote swallows the rest of the line into the destination.
    machine.host_path("C:\\work").mkdir()
    machine.host_path("C:\\work\\swallow.cmd").write_text(f'@{ROBOCOPY} "C:\\src" "C:\\dst3\\" /E /NP\r\n')
    assert machine.run("cmd", "/c", "C:\\work\\swallow.cmd").returncode == 16
    assert not machine.host_path("C:\\dst3").exists()
    assert calls(machine, "robocopy")[-1] == f'{ROBOCOPY} "C:\\src" "C:\\dst3\\" /E /NP'
