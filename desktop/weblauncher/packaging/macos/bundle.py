#!/usr/bin/env python3
"""The pieces of Vellomir.app that need more than a copy, for build-app:

  bundle.py plist VERSION OUTPUT          the bundle's Info.plist; VERSION is three
                                          period-separated integers
  bundle.py seal APP                      APP/Contents/_CodeSignature/CodeResources
  bundle.py sign APP IDENTIFIER THIN...   an ad-hoc signature of each thin Mach-O
                                          program, bound to APP's Info.plist and seal
  bundle.py zip APP OUTPUT                the zip a Mac user downloads

Everything written depends only on the inputs and SOURCE_DATE_EPOCH.

The signature is what `codesign --sign -` makes: a code directory (SHA-256
of every 4 KiB page, of Info.plist, of the empty requirement set and of
the resource seal), the empty requirement set and an empty CMS wrapper. It
replaces the linker's own ad-hoc signature, which seals the program alone.
"""

import hashlib
import os
import plistlib
import re
import struct
import sys
import time
import zipfile

BUNDLE_ID = "app.vellomir.Vellomir"
NAME = "Vellomir"
EXECUTABLE = "vellomir"
ICON = "vellomir.icns"
MINIMUM_SYSTEM = "11.0"
COPYRIGHT = "Copyright 2026 Vellomir developers. All rights reserved."

# Mach-O and code-signing constants (Apple's <mach-o/loader.h>, <kern/cs_blobs.h>).
MH_MAGIC_64 = 0xFEEDFACF
MH_EXECUTE = 2
LC_SEGMENT_64 = 0x19
LC_CODE_SIGNATURE = 0x1D
CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSMAGIC_REQUIREMENTS = 0xFADE0C01
CSMAGIC_BLOBWRAPPER = 0xFADE0B01
CSSLOT_CODEDIRECTORY = 0
CSSLOT_REQUIREMENTS = 2
CSSLOT_SIGNATURESLOT = 0x10000
CSSLOT_INFOSLOT = 1
CSSLOT_RESOURCEDIR = 3
CS_ADHOC = 0x2
CS_EXECSEG_MAIN_BINARY = 0x1
CS_HASHTYPE_SHA256 = 2
CD_VERSION = 0x20400
CD_HEADER_SIZE = 88
PAGE_SHIFT = 12
CPU_TYPE_ARM64 = 0x0100000C

# The default rules of `codesign` for an application bundle.
RULES = {
    "^Resources/": True,
    "^Resources/.*\\.lproj/": {"optional": True, "weight": 1000.0},
    "^Resources/.*\\.lproj/locversion.plist$": {"omit": True, "weight": 1100.0},
    "^Resources/Base\\.lproj/": {"weight": 1010.0},
    "^version.plist$": True,
}
RULES2 = {
    ".*\\.dSYM($|/)": {"weight": 11.0},
    "^(.*/)?\\.DS_Store$": {"omit": True, "weight": 2000.0},
    "^(Frameworks|SharedFrameworks|PlugIns|Plug-ins|XPCServices|Helpers|MacOS|Library/(Automator|Spotlight|LoginItems))/":
        {"nested": True, "weight": 10.0},
    "^.*": True,
    "^Info\\.plist$": {"omit": True, "weight": 20.0},
    "^PkgInfo$": {"omit": True, "weight": 20.0},
    "^Resources/": {"weight": 20.0},
    "^Resources/.*\\.lproj/": {"optional": True, "weight": 1000.0},
    "^Resources/.*\\.lproj/locversion.plist$": {"omit": True, "weight": 1100.0},
    "^Resources/Base\\.lproj/": {"weight": 1010.0},
    "^[^/]+$": {"nested": True, "weight": 10.0},
    "^embedded\\.provisionprofile$": {"weight": 20.0},
    "^version\\.plist$": {"weight": 20.0},
}


def fail(message):
    sys.exit(f"bundle.py: {message}")


def info_plist(version):
    return {
        "CFBundleDevelopmentRegion": "en",
        "CFBundleExecutable": EXECUTABLE,
        "CFBundleIconFile": ICON,
        "CFBundleIdentifier": BUNDLE_ID,
        "CFBundleInfoDictionaryVersion": "6.0",
        "CFBundleName": NAME,
        "CFBundleDisplayName": NAME,
        "CFBundlePackageType": "APPL",
        # Apple's form for both: three integers, the release's numbers
        # (2.1.0 of 2.1.0~rc1); Finder shows the short one, Launch Services
        # compares the build one. Pre-release text stays in the zip's name
        # and in --version.
        "CFBundleShortVersionString": version,
        "CFBundleVersion": version,
        "LSMinimumSystemVersion": MINIMUM_SYSTEM,
        # The launcher hands over to a browser and exits: no Dock icon.
        "LSUIElement": True,
        "NSHumanReadableCopyright": COPYRIGHT,
    }


def write_plist(version, output):
    if not re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+", version):
        fail(f"the bundle's version must be three period-separated integers, not {version!r}")
    with open(output, "wb") as f:
        plistlib.dump(info_plist(version), f, fmt=plistlib.FMT_XML, sort_keys=True)


# --- the resource seal ------------------------------------------------------------

def resource_files(app):
    """Paths below Contents/ that the seal covers: every file but the main
    program, Info.plist and the seal itself, sorted as codesign sorts them."""
    contents = os.path.join(app, "Contents")
    found = []
    for folder, dirs, files in os.walk(contents):
        dirs.sort()
        for name in files:
            rel = os.path.relpath(os.path.join(folder, name), contents)
            if rel in ("Info.plist", "PkgInfo") or rel.startswith(("MacOS/", "_CodeSignature/")):
                continue
            found.append(rel)
    return sorted(found)


def code_resources(app):
    files, files2 = {}, {}
    for rel in resource_files(app):
        with open(os.path.join(app, "Contents", rel), "rb") as f:
            data = f.read()
        files[rel] = hashlib.sha1(data).digest()
        files2[rel] = {"hash2": hashlib.sha256(data).digest()}
    return {"files": files, "files2": files2, "rules": RULES, "rules2": RULES2}


def write_seal(app):
    folder = os.path.join(app, "Contents", "_CodeSignature")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "CodeResources"), "wb") as f:
        plistlib.dump(code_resources(app), f, fmt=plistlib.FMT_XML, sort_keys=True)


# --- the signature of one thin program -------------------------------------------

def load_commands(data):
    magic, _cpu, _sub, filetype, ncmds, _size, _flags, _res = struct.unpack_from("<8I", data, 0)
    if magic != MH_MAGIC_64:
        fail("not a thin 64-bit Mach-O program")
    offset = 32
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<2I", data, offset)
        yield offset, cmd, cmdsize
        offset += cmdsize


def segment(data, name):
    for offset, cmd, _size in load_commands(data):
        if cmd == LC_SEGMENT_64 and data[offset + 8:offset + 24].rstrip(b"\0") == name:
            return offset
    fail(f"no {name.decode()} segment")


def blob(magic, payload):
    return struct.pack(">2I", magic, 8 + len(payload)) + payload


def code_directory(data, code_limit, identifier, special, text_offset):
    """`special` maps slot numbers to hashes; the file's pages up to
    `code_limit` are hashed here."""
    ident = identifier.encode() + b"\0"
    n_special = max(special)
    n_code = (code_limit + (1 << PAGE_SHIFT) - 1) >> PAGE_SHIFT
    hash_offset = CD_HEADER_SIZE + len(ident) + 32 * n_special
    text_fileoff = struct.unpack_from("<Q", data, text_offset + 40)[0]
    text_filesize = struct.unpack_from("<Q", data, text_offset + 48)[0]
    filetype = struct.unpack_from("<I", data, 12)[0]
    header = struct.pack(
        ">9I4BIIIIQQQQ",
        CSMAGIC_CODEDIRECTORY, hash_offset + 32 * n_code, CD_VERSION, CS_ADHOC,
        hash_offset, CD_HEADER_SIZE, n_special, n_code, code_limit,
        32, CS_HASHTYPE_SHA256, 0, PAGE_SHIFT, 0,  # hash size, type, platform, page, spare2
        0, 0, 0, 0,  # scatter, team, spare3, 64-bit code limit
        text_fileoff, text_filesize, CS_EXECSEG_MAIN_BINARY if filetype == MH_EXECUTE else 0)
    assert len(header) == CD_HEADER_SIZE
    slots = b"".join(special.get(n, bytes(32)) for n in range(n_special, 0, -1))
    pages = b"".join(hashlib.sha256(data[i:min(i + (1 << PAGE_SHIFT), code_limit)]).digest()
                     for i in range(0, code_limit, 1 << PAGE_SHIFT))
    return header + ident + slots + pages


def first_section_offset(data):
    offsets = []
    for offset, cmd, _size in load_commands(data):
        if cmd == LC_SEGMENT_64:
            nsects = struct.unpack_from("<I", data, offset + 64)[0]
            for i in range(nsects):
                section_offset = struct.unpack_from("<I", data, offset + 72 + 80 * i + 48)[0]
                if section_offset:
                    offsets.append(section_offset)
    return min(offsets)


def add_signature_command(path, data):
    """The linker signs only arm64 programs: the x86_64 one gets its
    LC_CODE_SIGNATURE here, in the room left after the load commands, and
    its signature after the end of __LINKEDIT."""
    ncmds, sizeofcmds = struct.unpack_from("<2I", data, 16)
    end = 32 + sizeofcmds
    if end + 16 > first_section_offset(data) or any(data[end:end + 16]):
        fail(f"{path}: no room for a signature command after the load commands")
    linkedit = segment(data, b"__LINKEDIT")
    fileoff, filesize = struct.unpack_from("<2Q", data, linkedit + 40)
    if fileoff + filesize != len(data):
        fail(f"{path}: __LINKEDIT does not end the file")
    dataoff = (len(data) + 15) & ~15
    data += bytes(dataoff - len(data))
    struct.pack_into("<4I", data, end, LC_CODE_SIGNATURE, 16, dataoff, 0)
    struct.pack_into("<2I", data, 16, ncmds + 1, sizeofcmds + 16)
    return end


def sign_thin(path, identifier, info_hash, seal_hash):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    sig_cmd = next((off for off, cmd, _ in load_commands(data) if cmd == LC_CODE_SIGNATURE), None)
    if sig_cmd is None:
        sig_cmd = add_signature_command(path, data)
    linkedit = segment(data, b"__LINKEDIT")
    text = segment(data, b"__TEXT")
    dataoff = struct.unpack_from("<I", data, sig_cmd + 8)[0]
    letext_fileoff = struct.unpack_from("<Q", data, linkedit + 40)[0]
    if dataoff % 16 or letext_fileoff > dataoff:
        fail(f"{path}: the signature is not at the end of __LINKEDIT")
    del data[dataoff:]

    requirements = blob(CSMAGIC_REQUIREMENTS, struct.pack(">I", 0))
    special = {CSSLOT_INFOSLOT: info_hash,
               CSSLOT_REQUIREMENTS: hashlib.sha256(requirements).digest(),
               CSSLOT_RESOURCEDIR: seal_hash}
    # The sizes are known before the hashes: set them first, as the header
    # is part of the hashed pages.
    cd_size = len(code_directory(data, dataoff, identifier, special, text))
    cms = blob(CSMAGIC_BLOBWRAPPER, b"")
    entries = [(CSSLOT_CODEDIRECTORY, cd_size), (CSSLOT_REQUIREMENTS, len(requirements)),
               (CSSLOT_SIGNATURESLOT, len(cms))]
    super_size = 12 + 8 * len(entries) + sum(size for _, size in entries)
    reserved = (super_size + 15) & ~15
    cpu = struct.unpack_from("<I", data, 4)[0]
    page = 0x4000 if cpu == CPU_TYPE_ARM64 else 0x1000
    le_filesize = dataoff + reserved - letext_fileoff
    struct.pack_into("<I", data, sig_cmd + 12, reserved)
    vmsize = struct.unpack_from("<Q", data, linkedit + 32)[0]
    struct.pack_into("<Q", data, linkedit + 32, max(vmsize, (le_filesize + page - 1) & ~(page - 1)))
    struct.pack_into("<Q", data, linkedit + 48, le_filesize)

    cd = code_directory(data, dataoff, identifier, special, text)
    superblob = struct.pack(">3I", CSMAGIC_EMBEDDED_SIGNATURE, super_size, len(entries))
    offset = 12 + 8 * len(entries)
    for slot, size in entries:
        superblob += struct.pack(">2I", slot, offset)
        offset += size
    superblob += cd + requirements + cms
    assert len(superblob) == super_size
    data += superblob + bytes(reserved - super_size)
    with open(path, "wb") as f:
        f.write(data)


def sign(app, identifier, programs):
    with open(os.path.join(app, "Contents", "Info.plist"), "rb") as f:
        info_hash = hashlib.sha256(f.read()).digest()
    with open(os.path.join(app, "Contents", "_CodeSignature", "CodeResources"), "rb") as f:
        seal_hash = hashlib.sha256(f.read()).digest()
    for program in programs:
        sign_thin(program, identifier, info_hash, seal_hash)


# --- the zip ---------------------------------------------------------------------

def write_zip(app, output):
    """Folders first, names sorted, Unix modes kept (0755 for programs and
    folders, 0644 for the rest), every time SOURCE_DATE_EPOCH, no extra fields."""
    # build-app has held SOURCE_DATE_EPOCH to the package scripts' rule
    # (package-lib.sh), which keeps it within what a zip can hold.
    stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
    top = os.path.dirname(os.path.abspath(app))
    entries = []
    for folder, dirs, files in os.walk(app):
        dirs.sort()
        entries.append(os.path.relpath(folder, top) + "/")
        entries += [os.path.relpath(os.path.join(folder, name), top) for name in sorted(files)]
    with zipfile.ZipFile(output, "w") as z:
        for name in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix: the modes below are read
            if name.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
                continue
            mode = 0o755 if os.access(os.path.join(top, name), os.X_OK) else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(top, name), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)


def main(args):
    if args[:1] == ["plist"] and len(args) == 3:
        write_plist(args[1], args[2])
    elif args[:1] == ["seal"] and len(args) == 2:
        write_seal(args[1])
    elif args[:1] == ["sign"] and len(args) >= 4:
        sign(args[1], args[2], args[3:])
    elif args[:1] == ["zip"] and len(args) == 3:
        write_zip(args[1], args[2])
    else:
        fail("usage: bundle.py plist VERSION OUTPUT | seal APP | sign APP IDENTIFIER THIN... | zip APP OUTPUT")


if __name__ == "__main__":
    main(sys.argv[1:])
