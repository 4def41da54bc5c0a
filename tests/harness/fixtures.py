"""pytest fixtures of the test bench: test machines made from one template per session, the
local HTTPS vendor site and its certificate authority, and the signed setup program. A fixture of
a wider scope (one run that several tests look at) makes its machine and its site with
fresh_machine and running_vendor_site, as the fixtures here do."""
import contextlib
import os
import shutil
import tempfile
from pathlib import Path

import pytest

from .installation import ready_for_setup
from .machine import TestWindows
from .product import SETUP_EXE
from .signing import CodeSigner
from .vendor_site import CertificateAuthority, VendorSite
from .workspace import BUILD

__all__ = ["scratch", "template", "machine", "build_dir", "vendor_authority", "vendor_site", "installer",
           "code_signer", "signed_setup"]


@pytest.fixture(scope="session")
def scratch():
    root = Path(tempfile.mkdtemp(prefix="korvale-tests-", dir=os.environ.get("KORVALE_SCRATCH")))
    yield root
    if not os.environ.get("KORVALE_KEEP_SCRATCH"):
        shutil.rmtree(root, ignore_errors=True)


@pytest.fixture(scope="session")
def template(scratch):
    return TestWindows.boot(scratch / "template")


@contextlib.contextmanager
def fresh_machine(template, root):
    """A copy of template at root with its wineserver running; stopped and removed afterwards."""
    win = template.clone(root).start()
    try:
        yield win
    finally:
        win.stop()
        if not os.environ.get("KORVALE_KEEP_SCRATCH"):
            shutil.rmtree(root, ignore_errors=True)


@pytest.fixture
def machine(template, scratch, request):
    """A fresh test Windows for one test, with its wineserver running."""
    name = request.node.name.replace("/", "_").replace("[", "_").replace("]", "")[:80]
    with fresh_machine(template, scratch / "machines" / name) as win:
        yield win


@pytest.fixture(scope="session")
def build_dir():
    assert (BUILD / SETUP_EXE).exists(), f"build first: {BUILD} has no {SETUP_EXE}"
    return BUILD


@pytest.fixture(scope="session")
def vendor_authority(scratch):
    return CertificateAuthority(scratch / "vendor-ca")


@contextlib.contextmanager
def running_vendor_site(machine, authority, folder):
    """The vendor site serving folder, with machine trusting its certificate authority; stopped
    afterwards, since its port is the one the test build names."""
    authority.trust_in(machine)
    site = VendorSite(folder, authority).start()
    try:
        yield site
    finally:
        site.stop()


@pytest.fixture
def vendor_site(machine, vendor_authority, tmp_path):
    """The vendor site, running, with machine trusting its certificate authority."""
    with running_vendor_site(machine, vendor_authority, tmp_path / "site") as site:
        yield site


@pytest.fixture
def installer(machine, vendor_site, tmp_path, vendor_authority):
    """A test machine ready for setup, with the reference release on the vendor site."""
    return ready_for_setup(machine, vendor_site, vendor_authority, tmp_path / "release")


@pytest.fixture(scope="session")
def code_signer(scratch):
    return CodeSigner(scratch / "code-signing")


@pytest.fixture(scope="session")
def signed_setup(code_signer, scratch, build_dir):
    """The test build's setup program, signed by the release's signing step."""
    signed = scratch / "signed" / SETUP_EXE
    signed.parent.mkdir(exist_ok=True)
    result = code_signer.sign(build_dir / SETUP_EXE, signed)
    assert result.returncode == 0, result.stdout + result.stderr
    return signed
