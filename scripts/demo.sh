#!/usr/bin/env bash
# Builds the release executable and runs it in a fresh test Windows, in this terminal, so you
# see what an administrator sees. The test Windows is left in place for you to look at.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/bootstrap.sh"
cd "$repo"
cmake --preset release >/dev/null
cmake --build --preset release
exec /usr/bin/python3 "$repo/tests/bench/demo.py" "$@"
