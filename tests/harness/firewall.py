"""The netsh stand-in's rule store: what the test Windows' firewall holds.

The store is C:\\helper_programs\\netsh.rules, one rule a line, its fields tab-separated as key=value
(name, dir, action, protocol, localport). The stand-in adds a line for "add rule" and removes
every line of a name for "delete rule name=...".
"""
from .helper_programs import FOLDER, install_standin
from .product import FIREWALL_RULES

RULES = FOLDER + "\\netsh.rules"
FIELDS = ("name", "dir", "action", "protocol", "localport")
def product_rules():
    """The product's rules as the store holds them after an installation."""
    return [{"name": name, "dir": "in", "action": "allow", "protocol": protocol, "localport": ports}
            for name, protocol, ports in FIREWALL_RULES]


def install_netsh(machine):
    """Puts the netsh stand-in into the test machine's system folder."""
    return install_standin(machine, "netsh")


def firewall_rules(machine):
    """The rules in the store, oldest first, each a dict of its fields."""
    store = machine.host_path(RULES)
    if not store.exists():
        return []
    rules = []
    for line in store.read_bytes().decode("utf-8").splitlines():
        if line:
            rules.append(dict(field.split("=", 1) for field in line.split("\t")))
    return rules


def rule_count(machine, name):
    return sum(1 for rule in firewall_rules(machine) if rule.get("name") == name)


def seed_rules(machine, rules):
    """Writes rules (dicts) into the store as if netsh had added them."""
    store = machine.host_path(RULES)
    store.parent.mkdir(parents=True, exist_ok=True)
    lines = ["\t".join(f"{key}={rule[key]}" for key in FIELDS if key in rule) for rule in rules]
    store.write_bytes("".join(line + "\n" for line in lines).encode("utf-8"))
