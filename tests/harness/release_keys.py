"""Throwaway release keys of the test build: ECDSA P-256 key pairs made on this machine for its
build folder, never used anywhere else. The test build trusts two of them, "current" and "next",
as a build made for a key rotation does; "stranger" is trusted by no build.

    python3 -m tests.harness.release_keys    makes the keys when missing and prints the build
                                             setting KORVALE_RELEASE_PUBLIC_KEY that trusts
                                             current and next (scripts/test.sh passes it on)
"""
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec

from .release_tool import release
from .workspace import BUILD, build_setting

FOLDER = BUILD / "release-keys"
NAMES = ("current", "next", "stranger")
TRUSTED = ("current", "next")


def key_file(name, folder=FOLDER):
    """The PEM private key of one throwaway key, made when missing."""
    path = folder / f"{name}.pem"
    if not path.exists():
        folder.mkdir(parents=True, exist_ok=True)
        key = ec.generate_private_key(ec.SECP256R1())
        partial = path.with_suffix(".tmp")
        partial.write_bytes(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                              serialization.NoEncryption()))
        partial.replace(path)
    return path


def public_setting(*names, folder=FOLDER):
    """KORVALE_RELEASE_PUBLIC_KEY as a build that trusts the named keys has it."""
    return ",".join(release.public_key_setting(release.ManifestSigner(str(key_file(name, folder))).public_key())
                    for name in names)


def signing_env(name="current"):
    """The release tool's settings for signing with one key and checking against the keys the
    build under test trusts."""
    return {"KORVALE_RELEASE_SIGNING_KEY": str(key_file(name)),
            "KORVALE_RELEASE_PUBLIC_KEY": build_setting("KORVALE_RELEASE_PUBLIC_KEY")}


def throwaway_release_env(folder):
    """The release settings of a vendor for a build of its own: a release key made in folder, and
    the build setting that trusts it."""
    return {"KORVALE_RELEASE_SIGNING_KEY": str(key_file("release", folder)),
            "KORVALE_RELEASE_PUBLIC_KEY": public_setting("release", folder=folder)}


def signed(manifest, name="current"):
    """manifest (bytes) with the signature line of one key added, as the release tool signs it."""
    return manifest + release.signature_line(manifest, release.ManifestSigner(str(key_file(name))))


if __name__ == "__main__":
    print(public_setting(*TRUSTED, folder=FOLDER))
    sys.exit(0)
