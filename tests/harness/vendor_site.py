"""The vendor's web site for test machines: HTTPS on the port of the test build's vendor origin,
with a certificate authority made for this test run that the test machine is told to trust.

The site serves the files of a folder (a release folder at downloads/server, as the release tool
writes it, signed with the test build's throwaway release key) from a thread of the pytest
process, records every request, and can be told to misbehave for one path: close the connection
without an answer, answer 404, cut the body short, serve other bytes than the file's, or send
the body slowly, with or without announcing its size. Tests that use it share a fixed port, so
they are marked @pytest.mark.xdist_group("vendor_site").
"""
import datetime
import errno
import ipaddress
import json
import os
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import unquote, urlsplit

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

from .helper_programs import FOLDER, install_helper
from .product import vendor_origin
from .release_keys import signing_env
from .release_tool import RELEASE_TOOL

MISBEHAVIOURS = ("refuse", "404", "short", "other", "slow", "slow-unsized")
# A slow body comes in pieces of this many bytes, one every SLOW_PAUSE seconds.
SLOW_PIECE = 65536
SLOW_PAUSE = 0.05
REGISTER_PATH = "/api/servers/register"


class CertificateAuthority:
    """A root certificate and a server certificate for localhost and 127.0.0.1 signed by it."""

    def __init__(self, folder):
        folder = Path(folder)
        folder.mkdir(parents=True, exist_ok=True)
        now = datetime.datetime.now(datetime.timezone.utc)
        start, end = now - datetime.timedelta(days=1), now + datetime.timedelta(days=30)

        ca_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Korvale test vendor CA")])
        ca_ski = x509.SubjectKeyIdentifier.from_public_key(ca_key.public_key())
        ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
              .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
              .not_valid_before(start).not_valid_after(end)
              .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
              .add_extension(x509.KeyUsage(digital_signature=False, content_commitment=False,
                                           key_encipherment=False, data_encipherment=False,
                                           key_agreement=False, key_cert_sign=True, crl_sign=True,
                                           encipher_only=False, decipher_only=False), critical=True)
              .add_extension(ca_ski, critical=False)
              .sign(ca_key, hashes.SHA256()))

        key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        server = (x509.CertificateBuilder()
                  .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "localhost")]))
                  .issuer_name(ca_name).public_key(key.public_key())
                  .serial_number(x509.random_serial_number()).not_valid_before(start).not_valid_after(end)
                  .add_extension(x509.SubjectAlternativeName([
                      x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                      critical=False)
                  .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
                  .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
                  .add_extension(x509.AuthorityKeyIdentifier.from_issuer_subject_key_identifier(ca_ski),
                                 critical=False)
                  .sign(ca_key, hashes.SHA256()))

        self.ca_der = folder / "ca.der"
        self.ca_der.write_bytes(ca.public_bytes(serialization.Encoding.DER))
        self.ca_pem = folder / "ca.pem"
        self.ca_pem.write_bytes(ca.public_bytes(serialization.Encoding.PEM))
        self.server_chain = folder / "server.pem"
        self.server_chain.write_bytes(server.public_bytes(serialization.Encoding.PEM))
        self.server_key = folder / "server.key"
        self.server_key.write_bytes(key.private_bytes(serialization.Encoding.PEM,
                                                      serialization.PrivateFormat.TraditionalOpenSSL,
                                                      serialization.NoEncryption()))

    def trust_in(self, machine):
        """Adds the root certificate to the test machine's Root store."""
        certificate = machine.install_program(self.ca_der, FOLDER + "\\vendor-ca.der")
        result = machine.run(install_helper(machine, "trustroot"), certificate)
        assert result.returncode == 0, result.stderr.decode("utf-8", "replace")


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KorvaleTestSite"

    def log_message(self, format, *args):  # the site's record is site.requests
        pass

    def do_GET(self):
        site = self.server.site
        path = unquote(urlsplit(self.path).path)
        site.requests.append(path)
        how = site.misbehaviour.get(path)
        if how == "refuse":
            # A reset rather than an orderly close: the client gets no answer at all.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            return
        file = site.file_for(path)
        if file is None or how == "404":
            body = b"<html><body>Not Found</body></html>"
            self.send_response(404)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        body = file.read_bytes()
        if how == "other":
            body = bytes(b ^ 0x5A for b in body) or b"other"
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if how == "slow-unsized":
            # No size and no chunks: the body ends where the connection does.
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if how in ("slow", "slow-unsized"):
            started = time.monotonic()
            for start in range(0, len(body), SLOW_PIECE):
                if start:
                    time.sleep(SLOW_PAUSE)
                self.wfile.write(body[start:start + SLOW_PIECE])
                self.wfile.flush()
            site.slow_sends.append((path, started, time.monotonic()))
            return
        if how == "short":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)

    def do_POST(self):
        """The vendor's registration of a server: {"code", "domain"} in, {"serverId"} out."""
        site = self.server.site
        path = unquote(urlsplit(self.path).path)
        site.requests.append("POST " + path)
        length = int(self.headers.get("Content-Length") or 0)
        try:
            request = json.loads(self.rfile.read(length).decode("utf-8"))
        except ValueError:
            request = None
        if path != REGISTER_PATH or not isinstance(request, dict):
            status, answer = 404, {"message": "Not Found"}
        elif site.registration_refusal:
            status, answer = site.registration_refusal
        else:
            site.registrations.append(request)
            status, answer = 200, {"serverId": f"srv-{len(site.registrations)}"}
        body = json.dumps(answer).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def finish_request(self, request, client_address):
        # The handshake happens here, in the connection's own thread, so that one slow or
        # failing client cannot hold up the others.
        try:
            request = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.site.tls_errors.append(repr(error))
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        self.site.errors.append(repr(sys.exc_info()[1]))


class VendorSite:
    """The test build's vendor origin, serving the files under root."""

    def __init__(self, root, authority, origin=None):
        self.origin = origin or vendor_origin()
        parts = urlsplit(self.origin)
        assert parts.scheme == "https" and parts.hostname in ("localhost", "127.0.0.1"), self.origin
        self.port = parts.port or 443
        self.root = Path(root)
        self.root.mkdir(parents=True, exist_ok=True)
        self.authority = authority
        self.requests = []
        self.errors = []
        self.tls_errors = []
        self.misbehaviour = {}
        self.slow_sends = []              # (path, start, end) of each slow body sent, in monotonic time
        self.registrations = []           # the JSON bodies of accepted registrations
        self.registration_refusal = None  # (status, answer) to refuse registrations with
        self._server = None
        self._thread = None

    # --- what is served --------------------------------------------------------------------
    @property
    def release_dir(self):
        """The folder the installer's manifest and archives are fetched from."""
        return self.root / "downloads" / "server"

    @property
    def base_url(self):
        return f"{self.origin}/downloads/server"

    @property
    def manifest_path(self):
        return "/downloads/server/manifest-win-x64.txt"

    def file_for(self, path):
        candidate = (self.root / path.lstrip("/")).resolve()
        if self.root.resolve() not in candidate.parents or not candidate.is_file():
            return None
        return candidate

    def publish(self, *package_args, version="1.0.0", key="current"):
        """Builds a release into release_dir with the release tool, signed with the named
        throwaway key; each argument is one (NAME, SOURCE, SELECT, TARGET). Returns the tool's
        CompletedProcess."""
        if self.release_dir.exists():
            shutil.rmtree(self.release_dir)
        command = [sys.executable, str(RELEASE_TOOL), "build", "--base-url", self.base_url,
                   "--out", str(self.release_dir), "--version", version]
        for package in package_args:
            command += ["--package", *map(str, package)]
        result = subprocess.run(command, capture_output=True, text=True, env={**os.environ, **signing_env(key)})
        assert result.returncode == 0, result.stderr
        return result

    def misbehave(self, path, how):
        """From now on, requests for path (a URL path or a full URL) get the misbehaviour how."""
        assert how in MISBEHAVIOURS, how
        self.misbehaviour[urlsplit(path).path or path] = how

    # --- lifecycle -------------------------------------------------------------------------
    def start(self):
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(self.authority.server_chain, self.authority.server_key)
        try:
            server = _Server(("127.0.0.1", self.port), _Handler)
        except OSError as error:
            if error.errno == errno.EADDRINUSE:
                raise RuntimeError(
                    f"The test vendor site cannot listen on 127.0.0.1:{self.port}, the port of the test "
                    f"build's vendor origin {self.origin}: another program is already using that port. "
                    "Stop it (or wait for the other test run to end) and run the tests again.") from None
            raise
        server.tls = tls
        server.site = self
        self._server = server
        self._thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                                        name="vendor-site", daemon=True)
        self._thread.start()
        return self

    def stop(self):
        """Stops listening: from then on connections are refused."""
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
            self._thread.join(10)
            self._server = None

