"""The README's main command: a first installation of the reference server in a fresh test
Windows, the way an administrator does it, with the reader watching the real console; and, with
"update", a newer release of the reference server installed over it.

It boots a test Windows, publishes the reference release (Node.js for Windows and the reference
server) with the vendor's release tool on a local HTTPS vendor site, runs KorvaleServerSetup.exe
from the Downloads folder in a pseudo-terminal, types the answers, and finally asks the
installed server's status page. The test Windows, its service still running, is left in place.
What the console shows is printed as the screen reads, line by line once setup has moved past it,
so that a log of the demo holds the text and none of the terminal's control sequences.

The vendor site listens on a free loopback port, picked once for each fresh test Windows and kept
beside it (demo.json), since the setup program is built for that one address: "update" publishes
its newer release on the same port and runs setup again in the same test Windows.

Run it with scripts/demo.sh, which picks the port ("python3 -m scripts.demo port [update]" prints
it), builds the test configuration for it, then runs this module.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from tests.harness.machine import WINE, WINESERVER, TestWindows
from tests.harness.product import (ADDRESS_PROMPT, CLOSE_PROMPT, CODE_PROMPT, INSTALL_DIR, PRODUCT_KEY,
                                   RELEASE_VERSION_VALUE, SERVICE_KEY, SETUP_EXE, UPDATE_PROMPT)
from tests.harness.workspace import REPO

# Room for the whole run on one screen, so that no line scrolls away before it is printed.
SCREEN_ROWS = 200
ROOT = Path(os.environ.get("KORVALE_DEMO_DIR", REPO / "build" / "demo-windows"))
STATE = ROOT / "demo.json"
# Wine's own stubs of these tools would stand in for the test bench's: the test Windows prefers
# its native programs (the stand-ins in its system folder) for every process started in it, also
# one started by hand, and offers no add-on downloads, which would need a network.
PREFIX_OVERRIDES = {"robocopy.exe": "native", "icacls.exe": "native", "netsh.exe": "native",
                    "mscoree": "", "mshtml": ""}
OVERRIDES_KEY = "HKCU\\Software\\Wine\\DllOverrides"


def say(text):
    # Bold on a terminal only: a log gets plain text.
    print(f"\033[1m==> {text}\033[0m" if sys.stdout.isatty() else f"==> {text}", flush=True)


def port_is_free(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def read_state():
    try:
        return json.loads(STATE.read_text())
    except (OSError, ValueError):
        return None


def choose_port(mode):
    """The vendor site's port for this run, printed for demo.sh to build for: a fresh one (after
    the old test Windows is removed) for an installation, the kept one for an update."""
    if mode == "install":
        if ROOT.exists():
            TestWindows(ROOT).stop()
            shutil.rmtree(ROOT)
        ROOT.mkdir(parents=True)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        STATE.write_text(json.dumps({"vendor_port": port}) + "\n")
        print(port)
        return 0
    state = read_state()
    if state is None or not (ROOT / "prefix").is_dir():
        print(f"demo: there is no test Windows of the demo in {ROOT}: run ./scripts/demo.sh first.", file=sys.stderr)
        return 1
    port = state["vendor_port"]
    if not port_is_free(port):
        print(f"demo: port {port} of 127.0.0.1, where the setup program of the test Windows in {ROOT} finds its "
              "vendor site, has been taken by another program since the demo picked it. Stop that program and run "
              "./scripts/demo.sh update again, or run ./scripts/demo.sh for a fresh test Windows on a new port.",
              file=sys.stderr)
        return 1
    print(port)
    return 0


def start_vendor_site(work, machine):
    """The local vendor site on the kept port, with a certificate authority the machine trusts."""
    from tests.harness.vendor_site import CertificateAuthority, VendorSite
    authority = CertificateAuthority(work / "ca")
    authority.trust_in(machine)
    try:
        site = VendorSite(work / "site", authority).start()
    except RuntimeError:
        say(f"Port {read_state()['vendor_port']} of 127.0.0.1, which this test Windows' setup program was built "
            "for, was taken meanwhile by another program; stop it and run this again.")
        raise SystemExit(1) from None
    return authority, site


def run_setup(machine, env, answers):
    """Runs setup from Downloads in a pseudo-terminal, typing each answer at its prompt; returns
    the exit code."""
    console = machine.console(machine.install_setup(), env=env, rows=SCREEN_ROWS, transcript=sys.stdout)
    for prompt, answer in answers:
        console.wait_for(prompt, timeout=300)
        time.sleep(0.5)
        console.type(answer)
    return console.wait_exit(120)


def release_version(machine):
    """The installed release's version, as the program's own key remembers it."""
    output = machine.reg_query(f"HKLM\\{PRODUCT_KEY}", RELEASE_VERSION_VALUE)
    return next((line.split()[-1] for line in output.splitlines() if RELEASE_VERSION_VALUE in line), None)


def next_version(version):
    numbers = [int(n) for n in (version or "1.0.0").split(".")]
    return ".".join(map(str, numbers[:-1] + [numbers[-1] + 1]))


def show_status(port):
    from tests.harness.installation import serving
    status, page = serving(port)
    say(f"The installed server's status page, http://127.0.0.1:{port}/ (HTTP {status}):")
    print(page.strip())
    print()


def farewell(machine):
    print(f"  Look around:  ls '{machine.host_path(INSTALL_DIR)}'")
    print(f"                WINEPREFIX='{machine.prefix}' {WINE} reg query 'HKLM\\{SERVICE_KEY}'")
    print("  Update it:    ./scripts/demo.sh update")
    print(f"  Remove it:    WINEPREFIX='{machine.prefix}' {WINESERVER} -k && rm -rf '{ROOT}'")


def install():
    from tests.harness.installation import (ADDRESS, SETUP_CODE, give_status_port, prepare_tools,
                                            publish_reference_release, setup_environment)
    work = Path(tempfile.mkdtemp(prefix="korvale-demo-"))
    say(f"Making a fresh test Windows in {ROOT}")
    machine = TestWindows.boot(ROOT).start()
    for name, value in PREFIX_OVERRIDES.items():
        assert machine.run("reg", "add", OVERRIDES_KEY, "/v", name, "/d", value, "/f").returncode == 0
    prepare_tools(machine)
    status_port = give_status_port(machine)
    STATE.write_text(json.dumps(read_state() | {"status_port": status_port}) + "\n")

    say(f"Publishing the reference release on the local vendor site, port {read_state()['vendor_port']}")
    authority, site = start_vendor_site(work, machine)
    publish_reference_release(site, work / "release")
    for line in (site.release_dir / "manifest-win-x64.txt").read_text().splitlines():
        print("    " + line[:110])
    env = setup_environment(machine, authority)

    say(f"Running {SETUP_EXE} from Downloads, as an administrator would")
    code = run_setup(machine, env, ((CODE_PROMPT, SETUP_CODE), (ADDRESS_PROMPT, ADDRESS), (CLOSE_PROMPT, "")))
    if not setup_served(site, work, code, status_port):
        return code
    say(f"The test Windows is still running, with the service in it (release {release_version(machine)}).")
    farewell(machine)
    return 0


def setup_served(site, work, code, status_port):
    """After a run of setup: the vendor site and its release go, the exit code is said, and when
    setup succeeded the installed server's status page is shown. True when it succeeded."""
    site.stop()
    shutil.rmtree(work, ignore_errors=True)
    print()
    say(f"{SETUP_EXE} ended with exit code {code}")
    if code != 0:
        return False
    show_status(status_port)
    return True


def ensure_running(machine):
    """Starts the test Windows when this Linux machine has stopped it since (its service starts
    with it); a running one is left as it is."""
    started = subprocess.run([WINESERVER, "-p"], env=machine.env(), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if started.returncode == 0:
        machine.stop()
        machine.start()


def update():
    from tests.harness.installation import prepare_tools, publish_reference_release, setup_environment
    state = read_state()
    machine = TestWindows(ROOT)
    ensure_running(machine)
    prepare_tools(machine)  # the stand-ins of this build
    before = release_version(machine)
    version = next_version(before)
    work = Path(tempfile.mkdtemp(prefix="korvale-demo-"))

    say(f"Publishing release {version} of the reference server on the local vendor site, port "
        f"{state['vendor_port']} (the test Windows has {before})")
    authority, site = start_vendor_site(work, machine)
    publish_reference_release(site, work / "release", version=version)
    env = setup_environment(machine, authority)

    say(f"Running {SETUP_EXE} from Downloads again, in the test Windows the demo left")
    code = run_setup(machine, env, ((UPDATE_PROMPT, ""), (CLOSE_PROMPT, "")))
    if not setup_served(site, work, code, state["status_port"]):
        return code
    after = release_version(machine)
    say(f"Korvale Server was updated from release {before} to {after} in the test Windows, and its service "
        "is running.")
    farewell(machine)
    return 0 if after == version else 1


def main(argv):
    if argv[:1] == ["port"] and argv[1:] in ([], ["update"]):
        return choose_port("update" if argv[1:] else "install")
    if argv == []:
        return install()
    if argv == ["update"]:
        return update()
    print("usage: scripts/demo.sh [update]", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
