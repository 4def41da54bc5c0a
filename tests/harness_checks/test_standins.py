"""The stand-ins for tar, robocopy, netsh and icacls behave like the real tools in what the
program relies on: exit codes, the folders they make, what they refuse, and the record of their
command lines; and they are the programs a test machine runs for those names."""
import zipfile

from tests.harness.firewall import firewall_rules, install_netsh, rule_count
from tests.harness.helper_programs import calls, install_staging_tools, install_standin
from tests.harness.command_lines import ROBOCOPY, TAR
from tests.harness.product import FIREWALL_RULES, SERVICE_ACCOUNT


def make_zip(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries.items():
            z.writestr(name, data)


def test_tar_unpacks_zip_archives_and_refuses_damaged_or_escaping_ones(machine, tmp_path):
    install_staging_tools(machine)
    work = machine.host_path("C:\\work")
    (work / "out").mkdir(parents=True)
    (work / "escape").mkdir()
    make_zip(work / "good.zip", {"a/b.txt": "b" * 5000, "empty/": "", "top.txt": "t"})
    make_zip(work / "escape.zip", {"fine.txt": "f", "../outside.txt": "x"})
    good = (work / "good.zip").read_bytes()
    (work / "damaged.zip").write_bytes(good[:40] + bytes(30) + good[70:])

    assert machine.run(TAR, "-xf", "C:\\work\\good.zip", "-C", "C:\\work\\out").returncode == 0
    assert machine.listing("C:\\work\\out") == ["a/", "a/b.txt", "empty/", "top.txt"]
    assert (work / "out" / "a" / "b.txt").read_text() == "b" * 5000

    assert machine.run(TAR, "-xf", "C:\\work\\escape.zip", "-C", "C:\\work\\escape").returncode != 0
    assert machine.listing("C:\\work\\escape") == [] and not (work / "outside.txt").exists()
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
    quiet = ["/NFL", "/NDL", "/NJH", "/NJS", "/NP", "/R:2", "/W:1"]

    def robocopy(*args):
        return machine.run(ROBOCOPY, *args).returncode

    assert robocopy("C:\\src", "C:\\dst\\made\\here", "/E", *quiet) == 1  # files copied
    assert machine.listing("C:\\dst\\made\\here") == ["empty/", "lib/", "lib/deep/", "lib/deep/x.txt", "top.txt"]
    assert robocopy("C:\\src", "C:\\dst\\made\\here", "/E", *quiet) == 0  # nothing left to copy
    (source / "top.txt").write_text("changed")
    machine.host_path("C:\\dst\\made\\here\\extra.txt").write_text("e")
    assert robocopy("C:\\src", "C:\\dst\\made\\here", "/E", *quiet) == 3  # copied, and an extra file
    assert machine.host_path("C:\\dst\\made\\here\\top.txt").read_text() == "changed"

    assert robocopy("C:\\src", "C:\\flat") == 1  # without /E only the top folder's files
    assert machine.listing("C:\\flat") == ["top.txt"]

    assert robocopy("C:\\no such source", "C:\\dst2", "/E") == 16
    assert robocopy("C:\\src", "C:\\dst2", "/E", "/MIR") == 16
    assert robocopy("C:\\src", "C:\\dst2", "/E", "/R:x") == 16
    assert robocopy("C:\\src", "C:\\src\\top.txt\\under", "/E") == 16  # a file in the way
    # A backslash before a closing quote swallows the rest of the line into the destination.
    machine.host_path("C:\\work").mkdir()
    machine.host_path("C:\\work\\swallow.cmd").write_text(f'@{ROBOCOPY} "C:\\src" "C:\\dst3\\" /E /NP\r\n')
    assert machine.run("cmd", "/c", "C:\\work\\swallow.cmd").returncode == 16
    assert not machine.host_path("C:\\dst3").exists()
    assert calls(machine, "robocopy")[-1] == f'{ROBOCOPY} "C:\\src" "C:\\dst3\\" /E /NP'


def test_netsh_keeps_a_rule_store(machine):
    install_netsh(machine)

    def netsh(*args):
        return machine.run("netsh", "advfirewall", "firewall", *args)

    web, protocol, ports = FIREWALL_RULES[0]
    add_web = ("add", "rule", f"name={web}", "dir=in", "action=allow", f"protocol={protocol}", f"localport={ports}")
    assert netsh(*add_web).returncode == 0
    assert netsh(*add_web).returncode == 0
    assert netsh("add", "rule", "name=Other", "dir=in", "action=allow", "protocol=UDP",
                 "localport=5000-6000").returncode == 0
    assert rule_count(machine, web) == 2
    assert firewall_rules(machine)[0] == {"name": web, "dir": "in", "action": "allow", "protocol": protocol,
                                          "localport": ports}

    deleted = netsh("delete", "rule", f"name={web}")
    assert deleted.returncode == 0
    assert b"Deleted 2 rule(s)." in deleted.stdout
    assert rule_count(machine, web) == 0
    assert rule_count(machine, "Other") == 1

    missing = netsh("delete", "rule", f"name={web}")
    assert missing.returncode == 1
    assert b"No rules match the specified criteria." in missing.stdout

    refused = [
        ("add", "rule", "name=X", "dir=in", "action=allow", "localport=80"),  # ports need TCP or UDP
        ("add", "rule", "name=X", "dir=sideways", "action=allow"),
        ("add", "rule", "name=X", "dir=in", "action=allow", "protocol=TCP", "localport=70000"),
        ("add", "rule", "dir=in", "action=allow"),
        ("delete", "rule"),
        ("delete", "rule", "name=Other", "dir=in"),
        ("show", "rule", "name=Other"),
    ]
    for args in refused:
        assert netsh(*args).returncode != 0, args
    assert machine.run("netsh", "advfirewall", "reset").returncode != 0
    assert [rule["name"] for rule in firewall_rules(machine)] == ["Other"]
    assert len(calls(machine, "netsh")) == 5 + len(refused) + 1
    assert calls(machine, "netsh")[0].split(" ", 1)[1] == " ".join(
        f'"{arg}"' if " " in arg else arg for arg in ("advfirewall", "firewall") + add_web)


def test_icacls_checks_its_arguments_and_the_path(machine):
    install_standin(machine, "icacls")
    grants = ["/inheritance:r", "/grant:r", "*S-1-5-18:(OI)(CI)F", "*S-1-5-32-544:(OI)(CI)F",
              f"{SERVICE_ACCOUNT}:(OI)(CI)M", "/T", "/Q"]
    folder = machine.host_path("C:\\ProgramData\\Some Folder")
    folder.mkdir(parents=True)
    cases = [
        (["C:\\ProgramData\\Some Folder", *grants], 0),
        (["C:\\ProgramData\\Not There", *grants], 2),
        (["C:\\ProgramData\\Some Folder", "/grant:r", "*S-1-5-18:(OI)(CI)Z"], 87),
        (["C:\\ProgramData\\Some Folder", "/grant:r"], 87),
        (["C:\\ProgramData\\Some Folder", "/inheritance:x"], 87),
        (["/T"], 87),
    ]
    for args, code in cases:
        assert machine.run("icacls", *args).returncode == code, args
    assert len(calls(machine, "icacls")) == len(cases)
    assert calls(machine, "icacls")[0].endswith(
        '"C:\\ProgramData\\Some Folder" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F '
        f'"{SERVICE_ACCOUNT}:(OI)(CI)M" /T /Q')
