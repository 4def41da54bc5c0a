#!/usr/bin/env bash
# Authenticode-signs a Windows executable in place (SHA-256) and verifies the signature before
# the signed file replaces the unsigned one. Usage: scripts/sign.sh EXE [INFO_URL]
#
#   KORVALE_SIGN_PKCS12         the code-signing certificate, its chain and its key (PKCS#12), or
#   KORVALE_SIGN_PKCS11_MODULE  the PKCS#11 module of a hardware token, with
#     KORVALE_SIGN_PKCS11_KEY   the key's pkcs11: URI and
#     KORVALE_SIGN_CERTS        the certificate and its chain (PEM)
#   KORVALE_SIGN_PASSWORD_FILE  the PKCS#12 password, or the token's PIN, on its first line
#   KORVALE_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp server
#   KORVALE_SIGN_CA_FILE        optional: the root certificates (PEM) that verification trusts
#                               for the signature and the time stamp; without it, the system's
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: scripts/sign.sh EXE [INFO_URL]" >&2; exit 2; }
exe=$1
info_url=${2:-}
: "${KORVALE_SIGN_PASSWORD_FILE:?needs the file with the password or PIN}"

signer=()
if [ -n "${KORVALE_SIGN_PKCS11_MODULE:-}" ]; then
  : "${KORVALE_SIGN_PKCS11_KEY:?needs the pkcs11: URI of the signing key}"
  : "${KORVALE_SIGN_CERTS:?needs the certificate chain of the signing key (PEM)}"
  signer=(-pkcs11module "$KORVALE_SIGN_PKCS11_MODULE" -key "$KORVALE_SIGN_PKCS11_KEY"
          -certs "$KORVALE_SIGN_CERTS")
else
  : "${KORVALE_SIGN_PKCS12:?needs KORVALE_SIGN_PKCS12 or KORVALE_SIGN_PKCS11_MODULE}"
  signer=(-pkcs12 "$KORVALE_SIGN_PKCS12")
fi
options=(-h sha256 -n "Korvale Server" -readpass "$KORVALE_SIGN_PASSWORD_FILE")
[ -n "$info_url" ] && options+=(-i "$info_url")
[ -n "${KORVALE_SIGN_TIMESTAMP_URL:-}" ] && options+=(-ts "$KORVALE_SIGN_TIMESTAMP_URL")
trust=()
[ -n "${KORVALE_SIGN_CA_FILE:-}" ] && trust=(-CAfile "$KORVALE_SIGN_CA_FILE" -TSA-CAfile "$KORVALE_SIGN_CA_FILE")

signed="$exe.signed"
log="$exe.sign.log"
trap 'rm -f "$signed" "$log"' EXIT
if ! osslsigncode sign "${signer[@]}" "${options[@]}" -in "$exe" -out "$signed" >"$log" 2>&1; then
  cat "$log" >&2
  echo "sign: osslsigncode could not sign $exe" >&2
  exit 1
fi
if ! osslsigncode verify "${trust[@]}" -in "$signed" >"$log" 2>&1; then
  cat "$log" >&2
  echo "sign: the signature of $exe does not verify" >&2
  exit 1
fi
mv "$signed" "$exe"
echo "Signed and verified: $exe"
