#!/usr/bin/env bash
# Installs the reference server in a fresh test Windows from a local HTTPS vendor site, in this
# terminal, so you see what an administrator sees. The test Windows is left for you to look at.
#
# Usage: scripts/demo.sh           a fresh test Windows and a first installation
#        scripts/demo.sh update    a newer release, installed over the one the demo left
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
case $# in
  0) ;;
  1) [ "$1" = update ] || { echo "usage: scripts/demo.sh [update]" >&2; exit 2; } ;;
  *) echo "usage: scripts/demo.sh [update]" >&2; exit 2 ;;
esac
"$repo/scripts/bootstrap.sh"
cd "$repo"
# The demo's own build of the test configuration, apart from the tests' build/test: its vendor
# origin is the local site on a loopback port picked for this test Windows (an update keeps it),
# it trusts the throwaway release keys that the demo's vendor site signs with, and it builds the
# stand-ins for the Windows tools that the test Windows lacks.
export KORVALE_BUILD_DIR="$repo/build/demo"
port=$(/usr/bin/python3 -m scripts.demo port "$@")
cmake --preset test -B "$KORVALE_BUILD_DIR" -DKORVALE_VENDOR_ORIGIN="https://localhost:$port" \
  -DKORVALE_RELEASE_PUBLIC_KEY="$(/usr/bin/python3 -m tests.harness.release_keys)" >/dev/null
cmake --build "$KORVALE_BUILD_DIR" --target KorvaleServerSetup tar robocopy icacls netsh trustroot
exec /usr/bin/python3 -m scripts.demo "$@"
