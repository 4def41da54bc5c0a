"""The reference server's setup command, run by the real Node.js for Windows in a test Windows
against a small registration endpoint on loopback: its argument checks, its refusals and what it
leaves in the data folder. The setup code must never show in its output."""
import json
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest

from tests.harness.product import CONFIG, DATA_FOLDER, NODE_EXE, SERVER_SCRIPT
from tests.harness.service import REFERENCE_SERVER, install_program_folder

CODE = "tst_abcdefghijklmnopqrstuvwx"


class Registrar:
    """Answers POST /api/servers/register with the given status and body, recording requests."""

    def __init__(self, status=200, body=b'{"serverId": "srv-1"}'):
        self.requests = []
        registrar = self

        class Handler(BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", 0))
                registrar.requests.append((self.path, json.loads(self.rfile.read(length))))
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def payload_machine(machine):
    install_program_folder(machine, runtime="node", script=REFERENCE_SERVER.read_text())
    return machine


def run_server(machine, *args, origin=None):
    """Runs the installed server with args, as setup runs its setup command; returns the exit
    code and everything it wrote."""
    env = {"KORVALE_VENDOR_ORIGIN": origin} if origin else {}
    result = machine.run(NODE_EXE, SERVER_SCRIPT, *args, env=env, timeout=120)
    return result.returncode, result.stdout.decode("utf-8", "replace") + result.stderr.decode("utf-8", "replace")


def setup_args(code=CODE, domain="chat.example.com", data=DATA_FOLDER):
    return ["setup", "--code", code, "--domain", domain, "--data", data]


def test_setup_registers_and_writes_the_domain(payload_machine):
    registrar = Registrar()
    try:
        code, output = run_server(payload_machine, *setup_args(), origin=registrar.origin)
    finally:
        registrar.close()
    assert code == 0, output
    assert registrar.requests == [("/api/servers/register", {"code": CODE, "domain": "chat.example.com"})]
    config = json.loads(payload_machine.host_path(CONFIG).read_text())
    assert config["domain"] == "chat.example.com" and config["serverId"] == "srv-1"
    assert CODE not in output and CODE not in json.dumps(config)


@pytest.mark.parametrize("args, reason", [
    (["setup"], "Usage: server.mjs setup"),
    (setup_args()[:6], "needs a value"),
    (setup_args()[:5], "Usage: server.mjs setup"),
    (setup_args() + ["--colour", "red"], "Unknown option --colour"),
    (setup_args(domain="chat example.com"), "is not a server address"),
    (setup_args(data="relative\\folder"), "is not a full path"),
    (["serve"], "Usage: server.mjs"),
])
def test_setup_refuses_bad_arguments(payload_machine, args, reason):
    code, output = run_server(payload_machine, *args)
    assert code == 1
    assert reason in output
    assert CODE not in output
    assert not payload_machine.host_path(CONFIG).exists()


def test_setup_reports_a_refusal_or_an_unreachable_site_and_writes_nothing(payload_machine):
    # The vendor's message is shown, with the code masked should it echo it.
    registrar = Registrar(403, json.dumps({"message": f"code {CODE} is not known"}).encode())
    try:
        code, output = run_server(payload_machine, *setup_args(), origin=registrar.origin)
    finally:
        registrar.close()
    assert code == 1
    assert "refused this setup code (HTTP 403): code **** is not known" in output
    assert CODE not in output

    code, output = run_server(payload_machine, *setup_args(), origin=registrar.origin)  # now closed
    assert code == 1
    assert f"Couldn't reach the Korvale service at {registrar.origin}" in output
    assert CODE not in output

    # Anything but https is refused for a site that is not on this machine.
    code, output = run_server(payload_machine, *setup_args(), origin="http://vendor.example.com")
    assert code == 1 and "must be an https:// address" in output
    assert not payload_machine.host_path(CONFIG).exists()
