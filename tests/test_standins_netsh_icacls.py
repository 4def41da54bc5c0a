"""The netsh and icacls stand-ins behave like the real tools in what the program relies on, and
are the programs a test machine runs for those names."""
from firewall_bench import firewall_rules, install_netsh, rule_count
from standins import calls, install_standin


def test_netsh_keeps_a_rule_store(machine):
    install_netsh(machine)

    def netsh(*args):
        return machine.run("netsh", "advfirewall", "firewall", *args)

    add_web = ("add", "rule", "name=Korvale Server (web)", "dir=in", "action=allow", "protocol=TCP",
               "localport=80,443")
    assert netsh(*add_web).returncode == 0
    assert netsh(*add_web).returncode == 0
    assert netsh("add", "rule", "name=Other", "dir=in", "action=allow", "protocol=UDP",
                 "localport=5000-6000").returncode == 0
    assert rule_count(machine, "Korvale Server (web)") == 2
    assert firewall_rules(machine)[0] == {"name": "Korvale Server (web)", "dir": "in", "action": "allow",
                                          "protocol": "TCP", "localport": "80,443"}

    deleted = netsh("delete", "rule", "name=Korvale Server (web)")
    assert deleted.returncode == 0
    assert b"Deleted 2 rule(s)." in deleted.stdout
    assert rule_count(machine, "Korvale Server (web)") == 0
    assert rule_count(machine, "Other") == 1

    missing = netsh("delete", "rule", "name=Korvale Server (web)")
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
              "NT SERVICE\\KorvaleServer:(OI)(CI)M", "/T", "/Q"]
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
        '"NT SERVICE\\KorvaleServer:(OI)(CI)M" /T /Q')
