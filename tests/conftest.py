import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "bench"))

from fixtures import *  # noqa: E402,F401,F403  (the bench's fixtures)
from vendor_site import vendor_authority, vendor_site  # noqa: E402,F401  (the local HTTPS vendor site)
