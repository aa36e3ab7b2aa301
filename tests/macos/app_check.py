#!/usr/bin/env python3
"""Inspects Vellomir-<version>-macos.zip as a Mac would meet it; prints one
"FAIL: ..." line per finding and exits 1 when there is any.

  app_check.py ZIP SITE VERSION EPOCH [ABSENT...]

SITE and VERSION are the release's settings, EPOCH its SOURCE_DATE_EPOCH;
no ABSENT text (build folders, the user's name) may occur in the programs.

The Mach-O facts come from LLVM's own tools (llvm-lipo-14, llvm-otool-14);
the signature is checked here, by recomputing every hash it holds.
"""

import hashlib
import os
import plistlib
import re
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

APP = "Vellomir.app/"
BINARY = APP + "Contents/MacOS/vellomir"
FILES = {
    APP + "Contents/Info.plist": 0o644,
    BINARY: 0o755,
    APP + "Contents/Resources/vellomir.icns": 0o644,
    APP + "Contents/_CodeSignature/CodeResources": 0o644,
}
FOLDERS = {APP, APP + "Contents/", APP + "Contents/MacOS/", APP + "Contents/Resources/",
           APP + "Contents/_CodeSignature/"}
BUNDLE_ID = "app.vellomir.Vellomir"
ARCHS = ("x86_64", "arm64")
# Point sizes at 1x and 2x, as the .icns element types carry them.
ICNS_SIZES = {b"icp4": 16, b"ic11": 32, b"icp5": 32, b"ic12": 64, b"ic07": 128,
              b"ic13": 256, b"ic08": 256, b"ic14": 512, b"ic09": 512, b"ic10": 1024}

findings = []


def fail(message):
    findings.append(message)
    print(f"FAIL: {message}")


def check_zip(path, epoch):
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    stamp = stamp[:5] + (stamp[5] // 2 * 2,)  # zip keeps even seconds
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
    names = [i.filename for i in infos]
    expected = sorted(FOLDERS | set(FILES))
    if sorted(names) != expected:
        fail(f"zip entries {sorted(names)}, expected {expected}")
    if len(set(names)) != len(names):
        fail("zip holds a name twice")
    for info in infos:
        mode = info.external_attr >> 16
        want = (0o40755 if info.filename.endswith("/") else 0o100000 | FILES.get(info.filename, 0o644))
        if info.create_system != 3 or mode != want:
            fail(f"{info.filename}: mode {mode:o} (system {info.create_system}), expected {want:o} (Unix)")
        if info.date_time != stamp:
            fail(f"{info.filename}: time {info.date_time}, expected {stamp} (SOURCE_DATE_EPOCH)")
        if info.extra or info.comment:
            fail(f"{info.filename}: extra attributes or a comment in the zip")


def extract(path, folder):
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            if not info.filename.endswith("/") and info.filename in FILES:
                target = os.path.join(folder, info.filename)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(z.read(info))


def check_plist(contents, version):
    with open(os.path.join(contents, "Info.plist"), "rb") as f:
        info = plistlib.load(f)
    numeric = re.match(r"[0-9]+(\.[0-9]+){0,2}", version).group(0)
    expected = {
        "CFBundleIdentifier": BUNDLE_ID,
        "CFBundleName": "Vellomir",
        "CFBundleExecutable": "vellomir",
        "CFBundlePackageType": "APPL",
        "CFBundleShortVersionString": version,
        "CFBundleVersion": numeric,
        "CFBundleIconFile": "vellomir.icns",
        "LSMinimumSystemVersion": "11.0",
        "LSUIElement": True,
        "NSHumanReadableCopyright": "Copyright 2026 Vellomir developers. All rights reserved.",
    }
    for key, want in expected.items():
        if info.get(key) != want:
            fail(f"Info.plist {key} is {info.get(key)!r}, expected {want!r}")
    return info


def check_icns(path):
    data = open(path, "rb").read()
    if data[:4] != b"icns" or struct.unpack(">I", data[4:8])[0] != len(data):
        fail("vellomir.icns: not an .icns file of its own length")
        return
    seen = {}
    offset = 8
    while offset + 8 <= len(data):
        kind, size = data[offset:offset + 4], struct.unpack(">I", data[offset + 4:offset + 8])[0]
        body = data[offset + 8:offset + size]
        if size < 8 or offset + size > len(data):
            fail(f"vellomir.icns: element {kind!r} overruns the file")
            return
        if body[:8] != b"\x89PNG\r\n\x1a\n" or body[12:16] != b"IHDR":
            fail(f"vellomir.icns: element {kind!r} is not a PNG image")
        else:
            seen[kind] = struct.unpack(">II", body[16:24])
        offset += size
    for kind, pixels in ICNS_SIZES.items():
        if seen.get(kind) != (pixels, pixels):
            fail(f"vellomir.icns: {kind.decode()} is {seen.get(kind)}, expected {pixels}x{pixels}")
    print("icns: " + ", ".join(f"{k.decode()} {w}x{h}" for k, (w, h) in seen.items()))


def tool(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def load_commands(data):
    ncmds = struct.unpack_from("<I", data, 16)[0]
    offset = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<2I", data, offset)
        yield offset, cmd
        offset += size


def check_signature(arch, data, contents):
    """The embedded signature seals the slice's pages, Info.plist and the
    resource seal, under the bundle's identifier, ad hoc."""
    sig = [off for off, cmd in load_commands(data) if cmd == 0x1D]
    if not sig:
        fail(f"{arch}: no code signature (LC_CODE_SIGNATURE)")
        return
    dataoff, datasize = struct.unpack_from("<2I", data, sig[0] + 8)
    blob = data[dataoff:dataoff + datasize]
    magic, _length, count = struct.unpack_from(">3I", blob, 0)
    if magic != 0xFADE0CC0:
        fail(f"{arch}: the signature is not an embedded signature blob")
        return
    slots = dict(struct.unpack_from(">2I", blob, 12 + 8 * i) for i in range(count))
    if 0 not in slots or 2 not in slots:
        fail(f"{arch}: the signature lacks a code directory or requirements ({sorted(slots)})")
        return
    cd = blob[slots[0]:]
    (cd_magic, _l, _v, flags, hash_off, ident_off, n_special, n_code, code_limit,
     hash_size, hash_type, _p, page_shift) = struct.unpack_from(">9I4B", cd, 0)
    ident = cd[ident_off:cd.index(b"\0", ident_off)].decode()
    if cd_magic != 0xFADE0C02 or hash_type != 2 or hash_size != 32:
        fail(f"{arch}: not a SHA-256 code directory")
        return
    if ident != BUNDLE_ID or not flags & 0x2 or flags & 0x20000:
        fail(f"{arch}: signed as {ident!r} with flags {flags:#x}, expected {BUNDLE_ID!r} ad hoc, not by the linker")
    if code_limit != dataoff:
        fail(f"{arch}: the signature seals {code_limit} bytes, the program has {dataoff}")
    page = 1 << page_shift
    bad = [i for i in range(n_code)
           if cd[hash_off + 32 * i:hash_off + 32 * (i + 1)]
           != hashlib.sha256(data[i * page:min((i + 1) * page, code_limit)]).digest()]
    if bad or n_code != (code_limit + page - 1) // page:
        fail(f"{arch}: {len(bad)} page hash(es) do not match the program")

    def special(n):
        return cd[hash_off - 32 * n:hash_off - 32 * (n - 1)] if n <= n_special else bytes(32)
    requirements = blob[slots[2]:slots[2] + struct.unpack_from(">I", blob, slots[2] + 4)[0]]
    for n, what, content in (
            (1, "Info.plist", open(os.path.join(contents, "Info.plist"), "rb").read()),
            (2, "the requirements", requirements),
            (3, "the resource seal", open(os.path.join(contents, "_CodeSignature/CodeResources"), "rb").read())):
        if special(n) != hashlib.sha256(content).digest():
            fail(f"{arch}: the signature does not seal {what}")


def check_seal(contents):
    with open(os.path.join(contents, "_CodeSignature/CodeResources"), "rb") as f:
        seal = plistlib.load(f)
    path = "Resources/vellomir.icns"
    data = open(os.path.join(contents, path), "rb").read()
    if set(seal.get("files2", {})) != {path} or \
            seal["files2"][path].get("hash2") != hashlib.sha256(data).digest():
        fail(f"the resource seal does not hold exactly {path} with its SHA-256")


def check_binary(path, contents, site, version, absent):
    archs = tool("llvm-lipo-14", "-archs", path).split()
    if sorted(archs) != sorted(ARCHS):
        fail(f"lipo lists {archs}, expected {list(ARCHS)}")
    with tempfile.TemporaryDirectory() as tmp:
        for arch in archs:
            thin = os.path.join(tmp, arch)
            tool("llvm-lipo-14", path, "-thin", arch, "-output", thin)
            data = open(thin, "rb").read()
            header = tool("llvm-otool-14", "-hv", thin)
            if not re.search(r"\bEXECUTE\b", header) or arch.upper() not in header.upper().replace("ARM64", "ARM64"):
                fail(f"{arch}: not an executable of that processor:\n{header}")
            commands = tool("llvm-otool-14", "-l", thin)
            build = re.search(r"cmd LC_BUILD_VERSION\n(?:.*\n)*?\s+platform (\S+)\n(?:.*\n)*?\s+minos (\S+)",
                              commands)
            if not build or build.groups() != ("macos", "11.0"):
                fail(f"{arch}: build version {build.groups() if build else None}, expected macos 11.0")
            libs = [line.split(" (")[0].strip() for line in tool("llvm-otool-14", "-L", thin).splitlines()[1:]]
            if libs != ["/usr/lib/libSystem.B.dylib"]:
                fail(f"{arch}: loads {libs}, expected the system's libSystem only")
            for text in (site, version):
                if text.encode() not in data:
                    fail(f"{arch}: the built-in text {text!r} is missing")
            for text in absent:
                if text and text.encode() in data:
                    fail(f"{arch}: names {text!r}, a build folder or the user")
            check_signature(arch, data, contents)
            print(f"{arch}: {build.groups() if build else None}, {libs}, {len(data)} bytes")


def check_linker_signature(path):
    """The reading of a signature above, held to one it did not make: the
    page hashes of the linker's own signature of an arm64 program."""
    data = open(path, "rb").read()
    sig = [off for off, cmd in load_commands(data) if cmd == 0x1D]
    dataoff = struct.unpack_from("<I", data, sig[0] + 8)[0]
    count = struct.unpack_from(">I", data, dataoff + 8)[0]
    slots = dict(struct.unpack_from(">2I", data, dataoff + 12 + 8 * i) for i in range(count))
    cd = data[dataoff + slots[0]:]
    (_m, _l, _v, flags, hash_off, _i, _s, n_code, code_limit, _hs, _ht, _p,
     page_shift) = struct.unpack_from(">9I4B", cd, 0)
    page = 1 << page_shift
    matching = sum(cd[hash_off + 32 * i:hash_off + 32 * (i + 1)]
                   == hashlib.sha256(data[i * page:min((i + 1) * page, code_limit)]).digest()
                   for i in range(n_code))
    if not flags & 0x20000 or matching != n_code or n_code == 0:
        fail(f"{path}: {matching} of {n_code} page hashes of the linker's signature (flags {flags:#x}) reproduced")
    else:
        print(f"the linker's signature: {n_code} pages of {page} bytes, all reproduced")


def main(args):
    if args[:1] == ["--linker-signed"] and len(args) == 2:
        check_linker_signature(args[1])
        sys.exit(1 if findings else 0)
    if len(args) < 4:
        sys.exit("usage: app_check.py ZIP SITE VERSION EPOCH [ABSENT...]")
    path, site, version, epoch, absent = args[0], args[1], args[2], int(args[3]), args[4:]
    check_zip(path, epoch)
    with tempfile.TemporaryDirectory() as tmp:
        extract(path, tmp)
        contents = os.path.join(tmp, APP, "Contents")
        if not os.path.isfile(os.path.join(tmp, BINARY)):
            fail("the zip holds no program")
        else:
            check_plist(contents, version)
            check_icns(os.path.join(contents, "Resources/vellomir.icns"))
            check_seal(contents)
            check_binary(os.path.join(tmp, BINARY), contents, site, version, absent)
    sys.exit(1 if findings else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
