"""The README's main command: a first installation of the reference server in a fresh test
Windows, the way an administrator does it, with the reader watching the real console.

It boots a test Windows, publishes the reference release (Node.js for Windows and the reference
server) with the vendor's release tool on a local HTTPS vendor site, runs KorvaleServerSetup.exe
from the Downloads folder in a pseudo-terminal, types the answers, and finally asks the
installed server's status page. The test Windows, its service still running, is left in place.
What the console shows is printed as the screen reads, line by line once setup has moved past it,
so that a log of the demo holds the text and none of the terminal's control sequences.

Run it with scripts/demo.sh, which builds the test configuration first (from the checkout:
python3 -m scripts.demo).
"""
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

from tests.harness.installation import (ADDRESS, SETUP_CODE, give_status_port, prepare_tools,
                                        publish_reference_release, serving, setup_environment)
from tests.harness.machine import TestWindows
from tests.harness.product import ADDRESS_PROMPT, CLOSE_PROMPT, CODE_PROMPT, INSTALL_DIR, SERVICE_KEY, SETUP_EXE
from tests.harness.vendor_site import CertificateAuthority, VendorSite
from tests.harness.workspace import REPO

# Room for the whole run on one screen, so that no line scrolls away before it is printed.
SCREEN_ROWS = 200


def say(text):
    # Bold on a terminal only: a log gets plain text.
    print(f"\033[1m==> {text}\033[0m" if sys.stdout.isatty() else f"==> {text}", flush=True)


def main():
    root = Path(os.environ.get("KORVALE_DEMO_DIR", REPO / "build" / "demo-windows"))
    if root.exists():
        TestWindows(root).stop()
        shutil.rmtree(root)
    work = Path(tempfile.mkdtemp(prefix="korvale-demo-"))

    say(f"Making a fresh test Windows in {root}")
    machine = TestWindows.boot(root).start()
    prepare_tools(machine)
    port = give_status_port(machine)

    say("Publishing the reference release on the local vendor site")
    authority = CertificateAuthority(work / "ca")
    authority.trust_in(machine)
    site = VendorSite(work / "site", authority).start()
    publish_reference_release(site, work / "release")
    for line in (site.release_dir / "manifest-win-x64.txt").read_text().splitlines():
        print("    " + line[:110])
    env = setup_environment(machine, authority)

    say(f"Running {SETUP_EXE} from Downloads, as an administrator would")
    console = machine.console(machine.install_setup(), env=env, rows=SCREEN_ROWS, transcript=sys.stdout)
    for prompt, answer in ((CODE_PROMPT, SETUP_CODE), (ADDRESS_PROMPT, ADDRESS), (CLOSE_PROMPT, "")):
        console.wait_for(prompt, timeout=300)
        time.sleep(0.5)
        console.type(answer)
    code = console.wait_exit(120)
    site.stop()
    print()
    say(f"{SETUP_EXE} ended with exit code {code}")
    if code != 0:
        return code

    status, page = serving(port)
    say(f"The installed server's status page, http://127.0.0.1:{port}/ (HTTP {status}):")
    print(page.strip())
    print()
    say("The test Windows is still running, with the service in it.")
    print(f"  Look around:  ls '{machine.host_path(INSTALL_DIR)}'")
    print(f"                WINEPREFIX='{machine.prefix}' /usr/lib/wine/wine64 reg query 'HKLM\\{SERVICE_KEY}'")
    print(f"  Remove it:    WINEPREFIX='{machine.prefix}' /usr/lib/wine/wineserver -k && rm -rf '{root}'")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
