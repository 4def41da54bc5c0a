#!/usr/bin/env bash
# Installs the reference server in a fresh test Windows from a local HTTPS vendor site, in this
# terminal, so you see what an administrator sees. The test Windows is left for you to look at.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/bootstrap.sh"
cd "$repo"
# The test configuration: its vendor origin is the local site, and it builds the stand-ins for
# the Windows tools that the test Windows lacks; it trusts the throwaway release keys that the
# demo's vendor site signs with.
cmake --preset test -DKORVALE_RELEASE_PUBLIC_KEY="$(/usr/bin/python3 -m tests.harness.release_keys)" >/dev/null
cmake --build --preset test
exec /usr/bin/python3 -m scripts.demo "$@"
