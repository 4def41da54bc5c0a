"""The built executable as a file: its resources, its imports and its subsystem, before and
after signing."""
import io
import struct
import xml.etree.ElementTree as ET

import pefile
import pytest
from PIL import Image

from tests.harness.product import SERVICE_NAME, SETUP_EXE, display_name, publisher
from tests.harness.workspace import BUILD

RT_ICON, RT_MESSAGETABLE, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 11, 14, 16, 24
ASM1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WS2019 = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}"


@pytest.fixture(scope="module", params=["built", "signed"])
def pe(request):
    """The executable as built, and as the release signs it: signing must leave the resources."""
    path = BUILD / SETUP_EXE if request.param == "built" else request.getfixturevalue("signed_setup")
    image = pefile.PE(str(path))
    yield image
    image.close()


def resources(pe, type_id):
    """{(id, language): bytes} of one resource type."""
    found = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != type_id:
            continue
        for name in entry.directory.entries:
            for lang in name.directory.entries:
                data = lang.data.struct
                found[(name.id, lang.id)] = pe.get_data(data.OffsetToData, data.Size)
    return found


def test_manifest_asks_for_the_highest_rights_available_and_utf8(pe):
    manifests = resources(pe, RT_MANIFEST)
    assert list(manifests) == [(1, 1033)]
    text = manifests[(1, 1033)].decode("utf-8")
    assert "service" in text and "firewall" in text and "administrator" in text  # the why-comment
    root = ET.fromstring(text)
    assert root.tag == ASM1 + "assembly"
    identity = root.find(ASM1 + "assemblyIdentity")
    assert identity.attrib == {"type": "win32", "name": f"{publisher()}.{SERVICE_NAME}", "version": "1.0.0.0",
                               "processorArchitecture": "amd64"}
    assert root.find(ASM1 + "description").text == display_name()
    level = root.find(f"{ASM3}trustInfo/{ASM3}security/{ASM3}requestedPrivileges/{ASM3}requestedExecutionLevel")
    # Not requireAdministrator: the service's own account, no administrator, must be able to start
    # the installed copy; the program checks its token itself.
    assert level.attrib == {"level": "highestAvailable", "uiAccess": "false"}
    supported = root.findall(f"{COMPAT}compatibility/{COMPAT}application/{COMPAT}supportedOS")
    assert [s.attrib["Id"] for s in supported] == ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]
    code_page = root.find(f"{ASM3}application/{ASM3}windowsSettings/{WS2019}activeCodePage")
    assert code_page is not None and code_page.text == "UTF-8"


def test_version_block(pe):
    assert list(resources(pe, RT_VERSION)) == [(1, 1033)]
    fixed = pe.VS_FIXEDFILEINFO[0]
    assert (fixed.FileVersionMS, fixed.FileVersionLS) == (0x00010000, 0)
    assert (fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x00010000, 0)
    assert (fixed.FileFlagsMask, fixed.FileFlags, fixed.FileOS, fixed.FileType, fixed.FileSubtype) == \
        (0x3F, 0, 0x00040004, 1, 0)
    tables = {}
    translations = []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID] = {k.decode(): v.decode() for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            translations = [var.entry for var in info.Var]
    assert list(tables) == [b"0c0904b0"]
    strings = tables[b"0c0904b0"]
    copyright_text = strings.pop("LegalCopyright")
    assert copyright_text.endswith(" " + publisher())
    assert strings == {
        "CompanyName": publisher(), "FileDescription": display_name(), "FileVersion": "1.0.0.0",
        "InternalName": SERVICE_NAME, "OriginalFilename": SETUP_EXE,
        "ProductName": display_name(), "ProductVersion": "1.0.0.0",
    }
    assert translations == [{b"Translation": "0x0c09 0x04b0"}]


def test_icon_group_holds_four_png_images_with_alpha(pe):
    groups = resources(pe, RT_GROUP_ICON)
    assert list(groups) == [(101, 1033)]
    group = groups[(101, 1033)]
    reserved, kind, count = struct.unpack_from("<HHH", group)
    assert (reserved, kind, count) == (0, 1, 4)
    icons = {id_: data for (id_, _), data in resources(pe, RT_ICON).items()}
    sizes = []
    for i in range(count):
        width, height, _, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        data = icons[icon_id]
        assert data.startswith(b"\x89PNG\r\n\x1a\n") and len(data) == size
        image = Image.open(io.BytesIO(data))
        assert image.mode == "RGBA" and (width or 256) == image.width == image.height == (height or 256)
        assert bits == 32 and planes == 1
        alpha = image.getchannel("A").getextrema()
        assert alpha == (0, 255), "needs transparent and opaque pixels"
        sizes.append(image.width)
    # Windows scales these for the sizes between.
    assert sorted(sizes) == [16, 32, 48, 256]


def message_table(data):
    """{message ID: text} of a message table resource."""
    (count,) = struct.unpack_from("<I", data)
    messages = {}
    for block in range(count):
        low, high, offset = struct.unpack_from("<III", data, 4 + 12 * block)
        for message_id in range(low, high + 1):
            length, flags = struct.unpack_from("<HH", data, offset)
            text = data[offset + 4:offset + length]
            messages[message_id] = text.decode("utf-16-le" if flags & 1 else "cp1252").rstrip("\0\r\n")
            offset += length
    return messages


def test_message_table_shows_each_event_as_its_first_string(pe):
    tables = resources(pe, RT_MESSAGETABLE)
    assert list(tables) == [(1, 1033)]
    # The run's record (1000), its failure (1001) and the removal (1002); the service host's server
    # that ended by itself (2000) and failed start (2001). "%0" ends a message without a line end
    # of its own.
    assert message_table(tables[(1, 1033)]) == {1000: "%1%0", 1001: "%1%0", 1002: "%1%0", 2000: "%1%0",
                                                2001: "%1%0"}


# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs of Windows 10 and Server 2019:
# the only DLLs that Windows never looks for beside the program first.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll", "gdi32.dll",
    "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll",
    "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
    "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}


def test_console_program_for_x64_importing_only_known_dlls(pe):
    assert pe.FILE_HEADER.Machine == 0x8664
    assert pe.OPTIONAL_HEADER.Subsystem == 3  # console
    imported = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    assert imported <= KNOWN_DLLS, imported - KNOWN_DLLS
