#!/usr/bin/env bash
# Builds the test configuration and runs every test: the unit tests and the scenarios, each in
# fresh test Windows machines. Extra arguments go to pytest (for example -k NAME).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/bootstrap.sh"
cd "$repo"
# A build folder keeps the compiler and flags it was first configured with; one older than the
# toolchain file is configured afresh, so the tests run what the toolchain file now says. The test
# build trusts two throwaway release keys of its own, made in its build folder.
fresh=()
[ build/test/CMakeCache.txt -nt cmake/mingw-w64-x86_64.cmake ] || fresh=(--fresh)
cmake --preset test "${fresh[@]}" -DKORVALE_RELEASE_PUBLIC_KEY="$(/usr/bin/python3 -m tests.harness.release_keys)" >/dev/null
cmake --build --preset test
workers=$(( $(nproc) > 8 ? 8 : $(nproc) ))
pytest=(/usr/bin/python3 -m pytest -p no:cacheprovider -n "$workers" --dist loadgroup tests "$@")
# The test vendor site listens on the fixed port of the test build. Where we may, the tests get
# a loopback network of their own, so another run or program on this machine cannot take it.
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "${pytest[@]}"
fi
exec "${pytest[@]}"
