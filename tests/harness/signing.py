"""Code signing on the bench: a throwaway code-signing authority made with openssl, a certificate
it issued as the PKCS#12 file a vendor would hold, the release's own signing step, and software
tokens that hold a key the way a hardware token does."""
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
from pathlib import Path

from .workspace import REPO

SIGN = REPO / "scripts" / "sign.sh"
PASSWORD = "correct horse battery staple"  # blanks included, as a real one may have
TOKEN_PIN = "246810"
SOFTHSM_MODULE = "/usr/lib/softhsm/libsofthsm2.so"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


class CodeSigner:
    """The authority's root certificate (ca.pem) and a signer's PKCS#12 file (signer.p12) with
    the file that holds its password."""

    def __init__(self, folder, name="Korvale test code-signing CA"):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        f = self.folder
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-keyout", "ca.key",
                "-out", "ca.pem", "-subj", f"/CN={name}",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=f)
        self._issue("signer", "/CN=Ostrevan/O=Ostrevan", "codeSigning")
        self.password_file = f / "password.txt"
        self.password_file.write_text(PASSWORD + "\n")
        openssl("pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.pem", "-certfile", "ca.pem",
                "-passout", f"file:{self.password_file}", "-out", "signer.p12", cwd=f)
        self.ca_pem = f / "ca.pem"
        self.pkcs12 = f / "signer.p12"
        self.chain = f / "chain.pem"
        self.chain.write_bytes((f / "signer.pem").read_bytes() + self.ca_pem.read_bytes())

    def _issue(self, stem, subject, extended_usage):
        """A key (stem.key) and a certificate for it (stem.pem), issued by this authority."""
        f = self.folder
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{stem}.key", "-out", f"{stem}.csr",
                "-subj", subject, cwd=f)
        (f / f"{stem}.ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                       f"extendedKeyUsage={extended_usage}\n")
        openssl("x509", "-req", "-in", f"{stem}.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-days", "30", "-extfile", f"{stem}.ext", "-out", f"{stem}.pem", cwd=f)

    def env(self, trust=None):
        """The release's signing settings, verifying against this authority (or trust)."""
        return {"KORVALE_SIGN_PKCS12": str(self.pkcs12), "KORVALE_SIGN_PASSWORD_FILE": str(self.password_file),
                "KORVALE_SIGN_CA_FILE": str(trust or self.ca_pem)}

    def time_stamp_authority(self):
        """A certificate for an RFC 3161 time-stamp server, issued by this authority."""
        f = self.folder
        self._issue("tsa", "/CN=Korvale test time stamps", "critical,timeStamping")
        (f / "tsa.serial").write_text("01\n")
        (f / "tsa.cnf").write_text(
            "[tsa]\ndefault_tsa = tsa_config\n[tsa_config]\nserial = tsa.serial\nsigner_digest = sha256\n"
            "default_policy = 1.2.3.4.1\ndigests = sha256, sha384, sha512\naccuracy = secs:1\n"
            "ess_cert_id_alg = sha256\n")
        return TimeStampServer(f)

    def token_env(self):
        """The signing settings for the same key held in a hardware token: a software token
        (SoftHSM) with the key imported, reached through its PKCS#11 module."""
        config, pin = software_token(self.folder / "token", "Ostrevan signing", self.folder / "signer.key",
                                     "code signing")
        return {"SOFTHSM2_CONF": str(config), "KORVALE_SIGN_PKCS11_MODULE": SOFTHSM_MODULE,
                "KORVALE_SIGN_PKCS11_KEY": "pkcs11:token=Ostrevan%20signing;object=code%20signing;type=private",
                "KORVALE_SIGN_CERTS": str(self.chain), "KORVALE_SIGN_PASSWORD_FILE": str(pin),
                "KORVALE_SIGN_CA_FILE": str(self.ca_pem)}

    def sign(self, source, target, trust=None, env=None):
        """A signed copy of source at target, made by the release's signing step with this
        signer's PKCS#12 file (or the settings env)."""
        shutil.copyfile(source, target)
        return subprocess.run([str(SIGN), str(target), "https://localhost/hosting"], capture_output=True,
                              text=True, env={**os.environ, **(env or self.env(trust))})


def software_token(folder, token, key_file, label):
    """A software token (SoftHSM) in folder named token, holding the private key of key_file (PEM)
    as label; returns (its SoftHSM configuration, a file with its PIN). SOFTHSM2_CONF must name
    that configuration wherever the token's module is loaded."""
    folder = Path(folder)
    (folder / "objects").mkdir(parents=True, exist_ok=True)
    config = folder / "softhsm2.conf"
    config.write_text(f"directories.tokendir = {folder / 'objects'}\nobjectstore.backend = file\nlog.level = ERROR\n")
    env = {**os.environ, "SOFTHSM2_CONF": str(config)}
    subprocess.run(["softhsm2-util", "--init-token", "--free", "--label", token, "--pin", TOKEN_PIN,
                    "--so-pin", TOKEN_PIN + "0"], env=env, check=True, capture_output=True)
    openssl("pkcs8", "-topk8", "-nocrypt", "-in", str(key_file), "-out", "key.p8", cwd=folder)
    subprocess.run(["softhsm2-util", "--import", str(folder / "key.p8"), "--token", token, "--label", label,
                    "--id", "01", "--pin", TOKEN_PIN], env=env, check=True, capture_output=True)
    (folder / "key.p8").unlink()
    pin = folder / "pin.txt"
    pin.write_text(TOKEN_PIN + "\n")
    return config, pin


def verify(exe, ca_file=None):
    """osslsigncode's verdict on exe's signature and time stamp, against ca_file or the
    system's roots."""
    args = ["osslsigncode", "verify", "-in", str(exe)] + \
        (["-CAfile", str(ca_file), "-TSA-CAfile", str(ca_file)] if ca_file else [])
    return subprocess.run(args, capture_output=True, text=True)


def remove_signature(exe, target):
    subprocess.run(["osslsigncode", "remove-signature", "-in", str(exe), "-out", str(target)], check=True,
                   capture_output=True)
    return Path(target).read_bytes()


class TimeStampServer:
    """An RFC 3161 time-stamp server on loopback: openssl ts answers each query."""

    def __init__(self, folder):
        folder = Path(folder)

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                with tempfile.TemporaryDirectory() as work:
                    Path(work, "query").write_bytes(query)
                    subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile",
                                    f"{work}/query", "-signer", "tsa.pem", "-inkey", "tsa.key", "-chain",
                                    "ca.pem", "-out", f"{work}/reply"], cwd=folder, capture_output=True)
                    reply = Path(work, "reply").read_bytes() if Path(work, "reply").exists() else b""
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
