#!/usr/bin/env bash
# Builds the test configuration and runs every test: the unit tests and the scenarios, each in
# fresh test Windows machines. Extra arguments go to pytest (for example -k NAME).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/bootstrap.sh"
cd "$repo"
cmake --preset test >/dev/null
cmake --build --preset test
workers=$(( $(nproc) > 8 ? 8 : $(nproc) ))
exec /usr/bin/python3 -m pytest -p no:cacheprovider -n "$workers" --dist loadgroup tests "$@"
