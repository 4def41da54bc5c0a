"""The test vendor site, seen from this machine: each misbehaviour does what the scenarios
count on, whatever the test Windows makes of it, and a taken port is said plainly."""
import http.client
import socket
import ssl
import time

import pytest

from tests.harness.vendor_site import SLOW_PAUSE, SLOW_PIECE, VendorSite

pytestmark = pytest.mark.xdist_group("vendor_site")


@pytest.fixture
def site(vendor_authority, tmp_path):
    site = VendorSite(tmp_path / "site", vendor_authority)
    site.release_dir.mkdir(parents=True)
    (site.release_dir / "a.zip").write_bytes(bytes(range(256)) * 1000)  # four slow pieces
    site.start()
    yield site
    site.stop()


def fetch(site, path):
    """(status, declared length or None, body) over TLS that trusts only the test authority."""
    tls = ssl.create_default_context(cafile=str(site.authority.ca_pem))
    connection = http.client.HTTPSConnection("localhost", site.port, context=tls, timeout=10)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        try:
            body = response.read()
        except http.client.IncompleteRead as cut:
            body = cut.partial
        length = response.getheader("Content-Length")
        return response.status, None if length is None else int(length), body
    finally:
        connection.close()


def test_serves_files_and_misbehaves_per_path(site):
    path = "/downloads/server/a.zip"
    good = (site.release_dir / "a.zip").read_bytes()
    assert fetch(site, path) == (200, len(good), good)
    assert fetch(site, "/downloads/server/missing.zip")[0] == 404

    site.misbehave(path, "short")
    status, length, body = fetch(site, path)
    assert (status, length) == (200, len(good)) and 0 < len(body) < len(good)

    site.misbehave(path, "other")
    status, length, body = fetch(site, path)
    assert (status, length) == (200, len(good)) and len(body) == len(good) and body != good

    site.misbehave(f"{site.base_url}/a.zip", "404")
    assert fetch(site, path)[0] == 404

    # The whole body in pieces, with a pause between each two, with and without its size announced.
    for how, announced in (("slow", len(good)), ("slow-unsized", None)):
        site.misbehave(path, how)
        started = time.monotonic()
        assert fetch(site, path) == (200, announced, good)
        assert time.monotonic() - started >= (len(good) - 1) // SLOW_PIECE * SLOW_PAUSE

    site.misbehave(path, "refuse")
    with pytest.raises((http.client.RemoteDisconnected, ConnectionError)):
        fetch(site, path)
    assert site.requests == [path, "/downloads/server/missing.zip"] + [path] * 6

    site.stop()
    with pytest.raises(ConnectionRefusedError):
        fetch(site, path)


def test_a_taken_port_is_said_plainly(vendor_authority, tmp_path):
    site = VendorSite(tmp_path / "site", vendor_authority)
    with socket.socket() as holder:
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # past an earlier run's closed connections
        holder.bind(("127.0.0.1", site.port))
        holder.listen()
        with pytest.raises(RuntimeError, match=f"cannot listen on 127.0.0.1:{site.port}.*already using"):
            site.start()
