#!/usr/bin/env python3
"""Inspects Vellomir-<version>-macos.zip as a Mac would meet it; prints one
"FAIL: ..." line per finding and exits 1 when there is any.

  app_check.py --libsystem STUB ZIP SITE VERSION EPOCH [ABSENT...]
  app_check.py --linker-signed PROGRAM

SITE and VERSION are the release's settings, EPOCH its SOURCE_DATE_EPOCH;
no ABSENT text (build folders, the user's name) may occur in the programs.
STUB is Apple's text-based stub of macOS 11's libSystem (Zig ships it as
lib/libc/darwin/libSystem.11.tbd): every symbol a slice needs must be in it,
or dyld refuses to start the program on macOS 11 ("Symbol not found").

The Mach-O facts come from LLVM's own tools (llvm-lipo-14, llvm-otool-14);
the imports and the signature are read here (the imports held to
llvm-objdump-14's reading), the signature checked by recomputing every hash
it holds. --linker-signed holds this reading of a signature to one that Zig's
linker made.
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
LIBSYSTEM = "/usr/lib/libSystem.B.dylib"
# The stub's name for each slice's platform.
STUB_TARGETS = {"x86_64": "x86_64-macos", "arm64": "arm64-macos"}

# Mach-O and code-signing constants (Apple's <mach-o/loader.h>, <kern/cs_blobs.h>).
MH_EXECUTE = 2
LC_SEGMENT_64 = 0x19
LC_CODE_SIGNATURE = 0x1D
LC_DYLD_INFO, LC_DYLD_INFO_ONLY = 0x22, 0x80000022
LC_DYLD_CHAINED_FIXUPS = 0x80000034
# LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB, LC_LOAD_UPWARD_DYLIB
LC_LOAD_DYLIBS = {0xC, 0x80000018, 0x8000001F, 0x20, 0x80000023}
BIND_SYMBOL_FLAGS_WEAK_IMPORT = 0x1
BIND_SPECIAL_DYLIB_FLAT_LOOKUP = -2
CS_EXECSEG_MAIN_BINARY = 0x1
CD_VERSION_EXECSEG = 0x20400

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
    # Both versions are the release's leading dotted numbers, three of them
    # (missing ones 0): Apple's form for the short version; pre-release text
    # such as "~rc1" stays in the zip's name and --version.
    fields = re.match(r"([0-9]+)(?:\.([0-9]+))?(?:\.([0-9]+))?", version).groups()
    numeric = ".".join(str(int(field or 0)) for field in fields)
    expected = {
        "CFBundleIdentifier": BUNDLE_ID,
        "CFBundleName": "Vellomir",
        "CFBundleExecutable": "vellomir",
        "CFBundlePackageType": "APPL",
        "CFBundleShortVersionString": numeric,
        "CFBundleVersion": numeric,
        "CFBundleIconFile": "vellomir.icns",
        "LSMinimumSystemVersion": "11.0",
        "LSUIElement": True,
        "NSHumanReadableCopyright": "Copyright 2026 Vellomir developers. All rights reserved.",
    }
    for key, want in expected.items():
        if info.get(key) != want:
            fail(f"Info.plist {key} is {info.get(key)!r}, expected {want!r}")
    for key, form, pattern in (
            ("CFBundleShortVersionString", "three period-separated integers", r"[0-9]+\.[0-9]+\.[0-9]+"),
            ("CFBundleVersion", "one to three period-separated integers", r"[0-9]+(\.[0-9]+){0,2}")):
        if not re.fullmatch(pattern, str(info.get(key))):
            fail(f"Info.plist {key} {info.get(key)!r} is not in Apple's form: {form}")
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


def segment(data, name):
    """(vmaddr, vmsize, fileoff, filesize) of the named segment, or None."""
    for offset, cmd in load_commands(data):
        if cmd == LC_SEGMENT_64 and data[offset + 8:offset + 24].rstrip(b"\0") == name.encode():
            return struct.unpack_from("<4Q", data, offset + 24)
    return None


def signature(data):
    """(offset of the signature in the file, {slot: offset of its blob in the
    file}), or None when there is no LC_CODE_SIGNATURE."""
    sig = [off for off, cmd in load_commands(data) if cmd == LC_CODE_SIGNATURE]
    if not sig:
        return None
    dataoff = struct.unpack_from("<I", data, sig[0] + 8)[0]
    count = struct.unpack_from(">I", data, dataoff + 8)[0]
    slots = dict(struct.unpack_from(">2I", data, dataoff + 12 + 8 * i) for i in range(count))
    return dataoff, {slot: dataoff + offset for slot, offset in slots.items()}


def exec_segment_problem(data, cd):
    """What is wrong with the code directory's executable segment, or None:
    codesign and the linker set it to __TEXT's range in the file, flagged as
    the main program's (its base, limit and flags come with version 0x20400)."""
    version = struct.unpack_from(">I", cd, 8)[0]
    if version < CD_VERSION_EXECSEG:
        return f"the code directory (version {version:#x}) carries no executable segment"
    base, limit, flags = struct.unpack_from(">3Q", cd, 64)
    text = segment(data, "__TEXT")
    if text is None:
        return "no __TEXT segment for the code directory's executable segment"
    main = CS_EXECSEG_MAIN_BINARY if struct.unpack_from("<I", data, 12)[0] == MH_EXECUTE else 0
    want = (text[2], text[3], main)
    if (base, limit, flags) != want:
        return ("the code directory's executable segment is base {:#x}, limit {:#x}, flags {:#x}; "
                "__TEXT gives {:#x}, {:#x}, {:#x}".format(base, limit, flags, *want))
    return None


# --- the symbols each slice imports, against macOS 11's libSystem -------------------

def leb_end(stream, i):
    while stream[i] & 0x80:
        i += 1
    return i + 1


def uleb(stream, i):
    value = shift = 0
    while True:
        byte = stream[i]
        i += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, i


def bind_imports(stream):
    """{(library ordinal, symbol, weak import)} of every bind in a bind or
    lazy-bind opcode stream (<mach-o/loader.h>); lazy binds are separated by
    BIND_OPCODE_DONE, so the whole stream is read."""
    found = set()
    i, ordinal, name, flags = 0, 0, None, 0
    while i < len(stream):
        opcode, imm = stream[i] & 0xF0, stream[i] & 0x0F
        i += 1
        if opcode in (0x00, 0x50):  # DONE, SET_TYPE_IMM
            pass
        elif opcode == 0x10:  # SET_DYLIB_ORDINAL_IMM
            ordinal = imm
        elif opcode == 0x20:  # SET_DYLIB_ORDINAL_ULEB
            ordinal, i = uleb(stream, i)
        elif opcode == 0x30:  # SET_DYLIB_SPECIAL_IMM: 0, -1, -2, -3
            ordinal = imm - 16 if imm else 0
        elif opcode == 0x40:  # SET_SYMBOL_TRAILING_FLAGS_IMM
            end = stream.index(b"\0", i)
            name, flags, i = stream[i:end].decode(), imm, end + 1
        elif opcode in (0x60, 0x70, 0x80, 0xA0):  # an SLEB or ULEB operand
            i = leb_end(stream, i)
        elif opcode == 0xC0:  # DO_BIND_ULEB_TIMES_SKIPPING_ULEB
            i = leb_end(stream, leb_end(stream, i))
        elif opcode == 0xD0 and imm in (0, 1):  # THREADED: table size (ULEB), apply
            i = leb_end(stream, i) if imm == 0 else i
        elif opcode != 0x90 and opcode != 0xB0:
            raise ValueError(f"bind opcode {opcode | imm:#04x} at {i - 1}")
        if opcode in (0x90, 0xA0, 0xB0, 0xC0):
            found.add((ordinal, name, bool(flags & BIND_SYMBOL_FLAGS_WEAK_IMPORT)))
    return found


def imports(data):
    """The binds of the dyld information: {(ordinal, symbol, weak import)}.
    The weak-bind table is left out: it names the program's own weak
    definitions, which need nothing from a library."""
    commands = dict((cmd, off) for off, cmd in load_commands(data))
    if LC_DYLD_CHAINED_FIXUPS in commands:
        raise ValueError("its imports are chained fixups, which this check does not read")
    info = commands.get(LC_DYLD_INFO_ONLY, commands.get(LC_DYLD_INFO))
    if info is None:
        raise ValueError("no dyld information (LC_DYLD_INFO_ONLY)")
    found = set()
    for field in (16, 32):  # bind, lazy bind
        off, size = struct.unpack_from("<2I", data, info + field)
        found |= bind_imports(bytes(data[off:off + size]))
    return found


def objdump_imports(path):
    """The symbols of llvm-objdump-14's bind and lazy-bind tables."""
    names, table = set(), False
    for line in tool("llvm-objdump-14", "--macho", "--bind", "--lazy-bind", path).splitlines():
        if line.endswith("table:"):
            table = True
        elif line.startswith("segment") or not line.strip():
            continue
        elif table:
            names.add(line.split()[-1] if not line.endswith("(weak_import)") else line.split()[-2])
    return names


def tbd_documents(text):
    """The documents of a text-based stub (version 4, a subset of YAML): each a
    dict of top-level keys to a scalar, a flow list or a list of mappings."""
    for body in re.split(r"^--- !tapi-tbd.*\n", text, flags=re.M)[1:]:
        doc, entries, logical = {}, None, ""
        for line in body.splitlines():
            logical = f"{logical} {line.strip()}" if logical else line.rstrip()
            if logical.count("[") > logical.count("]"):
                continue  # a flow list goes on over the next lines
            line, logical = logical, ""
            match = re.match(r"( *)(- )?([A-Za-z-]+):\s*(.*)$", line)
            if not match:
                continue
            indent, item, key, value = match.groups()
            value = tbd_value(value)
            if not indent and not item:
                doc[key] = value if value != "" else []
                entries = doc[key]
            elif item:
                entries.append({key: value})
            else:
                entries[-1][key] = value
        yield doc


def tbd_value(text):
    def unquote(word):
        return word[1:-1].replace("''", "'") if word.startswith("'") else word
    if text.startswith("["):
        return [unquote(word) for word in re.findall(r"'(?:[^']|'')*'|[^,\s\[\]]+", text)]
    return unquote(text)


# Objective-C names in a stub stand for these symbols.
TBD_OBJC = {"objc-classes": ("_OBJC_CLASS_$_", "_OBJC_METACLASS_$_"),
            "objc-eh-types": ("_OBJC_EHTYPE_$_",), "objc-ivars": ("_OBJC_IVAR_$_",)}


def stub_exports(path, target):
    """Every symbol libSystem exports for the target: its own, and those of the
    libraries it re-exports (its umbrella's members, in the same file)."""
    with open(path) as f:
        documents = {doc.get("install-name"): doc for doc in tbd_documents(f.read())}
    if LIBSYSTEM not in documents:
        raise ValueError(f"{path} holds no stub of {LIBSYSTEM}")

    def exports(name, seen):
        found = set()
        if name in seen or name not in documents:
            return found
        seen.add(name)
        doc = documents[name]
        for entry in doc.get("exports", []) + doc.get("reexports", []):
            if target in entry.get("targets", []):
                for kind in ("symbols", "weak-symbols", "thread-local-symbols"):
                    found.update(entry.get(kind, []))
                for kind, prefixes in TBD_OBJC.items():
                    found.update(prefix + objc for objc in entry.get(kind, []) for prefix in prefixes)
        for entry in doc.get("reexported-libraries", []):
            if target in entry.get("targets", []):
                for library in entry.get("libraries", []):
                    found |= exports(library, seen)
        return found
    return exports(LIBSYSTEM, set())


def check_imports(arch, thin, data, stub):
    """Every symbol the slice binds from libSystem, unless weakly imported,
    is one macOS 11's libSystem exports."""
    try:
        found = imports(data)
        exported = stub_exports(stub, STUB_TARGETS[arch])
    except (OSError, ValueError, IndexError, KeyError, AttributeError) as error:
        fail(f"{arch}: its imports cannot be held against macOS 11's libSystem: {error}")
        return
    libraries = [off for off, cmd in load_commands(data) if cmd in LC_LOAD_DYLIBS]
    names, llvm = {name for _, name, _ in found}, objdump_imports(thin)
    if not names:
        fail(f"{arch}: no imports read from its dyld information")
    elif names != llvm:
        fail(f"{arch}: the imports read here differ from llvm-objdump-14's: {sorted(names ^ llvm)}")
    for ordinal, name, weak in sorted(found, key=lambda i: i[1]):
        if ordinal > len(libraries):
            fail(f"{arch}: imports {name} from library {ordinal} of {len(libraries)}")
        elif (ordinal >= 1 or ordinal == BIND_SPECIAL_DYLIB_FLAT_LOOKUP) and not weak and name not in exported:
            fail(f"{arch}: imports {name}, which macOS 11's libSystem does not export "
                 f"(dyld refuses to start it: Symbol not found)")
    print(f"{arch}: {len(names)} imported symbols held against macOS 11's libSystem "
          f"({sum(weak for _, _, weak in found)} weak)")


def check_signature(arch, data, contents):
    """The embedded signature seals the slice's pages, Info.plist and the
    resource seal, under the bundle's identifier, ad hoc."""
    sig = [off for off, cmd in load_commands(data) if cmd == LC_CODE_SIGNATURE]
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
    problem = exec_segment_problem(data, cd)
    if problem:
        fail(f"{arch}: {problem}")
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


def check_binary(path, contents, site, version, absent, stub):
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
            check_imports(arch, thin, data, stub)
            check_signature(arch, data, contents)
            print(f"{arch}: {build.groups() if build else None}, {libs}, {len(data)} bytes")


def check_linker_signature(path):
    """The reading of a signature above, held to one it did not make: the
    page hashes of the linker's own signature of an arm64 program."""
    data = open(path, "rb").read()
    _dataoff, slots = signature(data)
    cd = data[slots[0]:]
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
    problem = exec_segment_problem(data, cd)
    if problem:
        fail(f"{path}: the linker's signature: {problem}")
    else:
        print("the linker's signature: its executable segment is __TEXT, for the main program")


def main(args):
    if args[:1] == ["--linker-signed"] and len(args) == 2:
        check_linker_signature(args[1])
        sys.exit(1 if findings else 0)
    if len(args) < 6 or args[0] != "--libsystem":
        sys.exit("usage: app_check.py --libsystem STUB ZIP SITE VERSION EPOCH [ABSENT...]"
                 " | --linker-signed PROGRAM")
    stub, path, site, version, epoch, absent = args[1], args[2], args[3], args[4], int(args[5]), args[6:]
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
            check_binary(os.path.join(tmp, BINARY), contents, site, version, absent, stub)
    sys.exit(1 if findings else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
