"""Every command line of the program that the tests look at, as the program writes it: the
service's and the uninstall entry's, the server's run command, and the staging tools' and
netsh's as their stand-ins record them. Each is written here once, and every test takes it from
here."""
from .machine import SYSTEM32
from .product import DATA_FOLDER, FIREWALL_RULES, NODE_EXE, SERVER_SCRIPT, SERVICE_EXE

TAR = SYSTEM32 + "\\tar.exe"
ROBOCOPY = SYSTEM32 + "\\robocopy.exe"
NETSH = SYSTEM32 + "\\netsh.exe"


def quoted(path):
    return f'"{path}"'


SERVICE_COMMAND = f"{quoted(SERVICE_EXE)} service"
UNINSTALL_COMMAND = f"{quoted(SERVICE_EXE)} uninstall"
QUIET_UNINSTALL_COMMAND = f"{quoted(SERVICE_EXE)} uninstall --quiet"
SERVER_RUN = f"{quoted(NODE_EXE)} {quoted(SERVER_SCRIPT)} run --data {quoted(DATA_FOLDER)}"


def unpack(archive, folder):
    """The system's tar unpacking an archive into folder."""
    return f"{quoted(TAR)} -xf {quoted(archive)} -C {quoted(folder)}"


def tree_copy(source, destination):
    """The copy tool placing a whole unpacked tree."""
    return f"{quoted(ROBOCOPY)} {quoted(source)} {quoted(destination)} /E /NFL /NDL /NJH /NJS /NP /R:2 /W:1"


def netsh_calls(add=True):
    """The netsh command lines that make the product's rules anew (add) or only delete them, in
    the program's order."""
    firewall = f"{quoted(NETSH)} advfirewall firewall"
    lines = []
    for name, protocol, ports in FIREWALL_RULES:
        lines.append(f'{firewall} delete rule name="{name}"')
        if add:
            lines.append(f'{firewall} add rule name="{name}" dir=in action=allow protocol={protocol} localport={ports}')
    return lines
