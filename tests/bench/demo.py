"""The README's main command: a first installation of the reference server in a fresh test
Windows, the way an administrator does it, with the reader watching the real console.

It boots a test Windows, publishes the reference release (Node.js for Windows and the reference
server) with the vendor's release tool on a local HTTPS vendor site, runs KorvaleServerSetup.exe
from the Downloads folder in a pseudo-terminal, types the answers, and finally asks the
installed server's status page. The test Windows, its service still running, is left in place.
"""
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from install_bench import (ADDRESS, ADDRESS_PROMPT, CODE_PROMPT, SETUP_CODE, prepare_tools,  # noqa: E402
                           publish_reference_release, setup_environment, status_page)
from service_bench import free_port, restart, set_system_variable  # noqa: E402
from testwin import REPO, TestWindows  # noqa: E402
from vendor_site import CertificateAuthority, VendorSite  # noqa: E402


def say(text):
    print(f"\033[1m==> {text}\033[0m", flush=True)


def main():
    root = Path(os.environ.get("KORVALE_DEMO_DIR", REPO / "build" / "demo-windows"))
    if root.exists():
        TestWindows(root).stop()
        shutil.rmtree(root)
    work = Path(tempfile.mkdtemp(prefix="korvale-demo-"))

    say(f"Making a fresh test Windows in {root}")
    machine = TestWindows.boot(root).start()
    prepare_tools(machine)
    port = free_port()
    set_system_variable(machine, "KORVALE_STATUS_PORT", str(port))
    restart(machine)

    say("Publishing the reference release on the local vendor site")
    authority = CertificateAuthority(work / "ca")
    authority.trust_in(machine)
    site = VendorSite(work / "site", authority).start()
    publish_reference_release(site, work / "release")
    for line in (site.release_dir / "manifest-win-x64.txt").read_text().splitlines():
        print("    " + line[:110])
    env = setup_environment(machine, authority)

    say("Running KorvaleServerSetup.exe from Downloads, as an administrator would")
    console = machine.console(machine.install_setup(), env=env, echo=sys.stdout.buffer)
    for prompt, answer in ((CODE_PROMPT, SETUP_CODE), (ADDRESS_PROMPT, ADDRESS), ("Press Enter to close.", "")):
        console.wait_for(prompt, timeout=300)
        time.sleep(0.5)
        console.type(answer)
    code = console.wait_exit(120)
    site.stop()
    print()
    say(f"KorvaleServerSetup.exe ended with exit code {code}")
    if code != 0:
        return code

    status, page = status_page(port, timeout=10)
    say(f"The installed server's status page, http://127.0.0.1:{port}/ (HTTP {status}):")
    print(page.strip())
    print()
    say("The test Windows is still running, with the service in it.")
    print(f"  Look around:  ls '{machine.host_path('C:/Program Files/Korvale Server'.replace('/', chr(92)))}'")
    print(f"                WINEPREFIX='{machine.prefix}' /usr/lib/wine/wine64 reg query "
          "'HKLM\\System\\CurrentControlSet\\Services\\KorvaleServer'")
    print(f"  Remove it:    WINEPREFIX='{machine.prefix}' /usr/lib/wine/wineserver -k && rm -rf '{root}'")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
