#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, asking nothing: Debian packages
# that are missing, and the pinned npm tarballs whose Windows programs the test machines use.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

packages=(cmake ninja-build googletest mingw-w64 wine64 python3-pytest python3-pytest-xdist
          python3-pexpect python3-pyte python3-pefile python3-cryptography python3-pil curl zip g++ iproute2
          openssl osslsigncode softhsm2 libengine-pkcs11-openssl clang-14 libclang-rt-14-dev clang-format clang-tidy
          util-linux zopfli opensc ansible)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm may come from elsewhere than Debian; only a machine without one gets Debian's.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# npm tarballs, pinned by version and by the registry's own integrity digest.
cache="$repo/.cache/npm"
mkdir -p "$cache"
while read -r package integrity; do
  [ -z "$package" ] && continue
  name=${package%@*}; version=${package##*@}
  dir="$cache/$name-$version"
  [ -f "$dir/.ok" ] && continue
  tarball=$(cd "$cache" && npm pack --silent "$package" 2>/dev/null | tail -n 1)
  actual="sha512-$(openssl dgst -sha512 -binary "$cache/$tarball" | base64 -w0)"
  if [ "$actual" != "$integrity" ]; then
    echo "npm tarball $package does not match its pinned digest" >&2
    exit 1
  fi
  rm -rf "$dir" && mkdir -p "$dir"
  tar -xzf "$cache/$tarball" -C "$dir"
  rm -f "$cache/$tarball"
  touch "$dir/.ok"
done < "$repo/scripts/npm-pins.txt"
