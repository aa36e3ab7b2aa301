#!/usr/bin/env python3
"""The release's software bill of materials (CycloneDX 1.6, JSON).

    sbom.py write OUT.json --dist DIR --file KIND=NAME... --version V --site S
                   --commit C --epoch E --windows-map MAP --nsi NSI
                   --copyright FILE --zig ZIG [--glibc VERSION]
    sbom.py check SBOM.json --dist DIR --file KIND=NAME...

`write` describes each shipped file: its SHA-256, and what it holds, down to
the third-party parts linked into each program, their versions read from the
toolchain that built them (the Windows link map and the Debian packages its
archives came from, Zig and its LLVM, NSIS, wixl). The same inputs give the
same bytes: no clock, a serial number derived from the content.

`check` refuses (status 1, one line each) a document that misses a shipped
file, names a hash no shipped file has, or a part without a licence or
version. The release runs it on what it wrote; the release checks run it too.
"""

import argparse
import datetime
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import uuid
import zipfile

CYCLONEDX_VERSION = "1.6"
SCHEMA = "http://cyclonedx.org/schema/bom-1.6.schema.json"
# A fixed namespace: the serial number is a name-based UUID of the content.
SERIAL_NAMESPACE = uuid.UUID("6b1c0f3e-4d0a-5c7e-9a35-3f0e2d1b7c48")

# What the launcher's own programs hold, by the toolchain that links them.
# Licences are facts of the parts; versions come from the toolchain.
LLVM_PARTS = [
    # name, what, licence
    ("libc++", "LLVM's C++ standard library", "Apache-2.0 WITH LLVM-exception"),
    ("libc++abi", "LLVM's C++ ABI library", "Apache-2.0 WITH LLVM-exception"),
    ("libunwind", "LLVM's unwinder", "Apache-2.0 WITH LLVM-exception"),
]
# Zig's Mach-O programs unwind through libSystem: no libunwind of their own.
ZIG_TARGET_PARTS = {
    "linux": ["libc++", "libc++abi", "libunwind"],
    "macos": ["libc++", "libc++abi"],
}

# The Windows link map's toolchain inputs, by base name, to the part they
# belong to. Import libraries name DLL functions and hold no code of their
# own beyond stubs; they are told apart by their members' names.
WINDOWS_PARTS = {
    "libstdc++.a": "libstdc++", "libsupc++.a": "libstdc++",
    "libgcc.a": "libgcc", "libgcc_eh.a": "libgcc", "crtbegin.o": "libgcc", "crtend.o": "libgcc",
    "libpthread.a": "winpthreads", "libwinpthread.a": "winpthreads",
    "crt2u.o": "mingw-w64-crt", "crt2.o": "mingw-w64-crt", "libmingw32.a": "mingw-w64-crt",
    "libmingwex.a": "mingw-w64-crt", "libmsvcrt.a": "mingw-w64-crt",
}
IMPORT_STUB = re.compile(r"^lib[a-z0-9_]+(s[0-9]+|_defs[0-9]+|h|t)\.o$")
WINDOWS_PART_FACTS = {
    # part: (what, licence, upstream supplier)
    "libstdc++": ("GCC's C++ standard library", "GPL-3.0-or-later WITH GCC-exception-3.1",
                  "GNU Project"),
    "libgcc": ("GCC's low-level runtime and start-up objects", "GPL-3.0-or-later WITH GCC-exception-3.1",
               "GNU Project"),
    "winpthreads": ("MinGW-w64's POSIX threads library", "MIT AND BSD-3-Clause", "mingw-w64 project"),
    "mingw-w64-crt": ("MinGW-w64's start-up code and C runtime helpers",
                      "ZPL-2.1 AND LicenseRef-public-domain", "mingw-w64 project"),
}

DEBIAN = "Debian"


def die(message):
    print(f"sbom: {message}", file=sys.stderr)
    sys.exit(1)


def run(*command, data=False):
    try:
        result = subprocess.run(command, check=True, capture_output=True)
    except (OSError, subprocess.CalledProcessError) as error:
        die(f"{' '.join(command)} failed: {error}")
    return result.stdout if data else result.stdout.decode()


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


# --- the toolchain ------------------------------------------------------------------

def debian_codename():
    with open("/etc/os-release", encoding="utf-8") as f:
        fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    return fields.get("VERSION_CODENAME", "").strip('"')


def debian_package_of(path):
    """The installed Debian package holding PATH, and its version and architecture."""
    real = os.path.realpath(path)
    owner = run("dpkg-query", "-S", real).split(":", 1)[0].strip()
    version, arch = run("dpkg-query", "-W", "-f", "${Version} ${Architecture}", owner).split()
    return owner, version, arch


def upstream(debian_version):
    """12.2.0-14+deb12u1 → 12.2.0 (and an epoch dropped)."""
    return debian_version.split(":", 1)[-1].rsplit("-", 1)[0]


def debian_purl(package, version, arch):
    quoted = version.replace("+", "%2B").replace(":", "%3A").replace("~", "%7E")
    return f"pkg:deb/debian/{package}@{quoted}?arch={arch}&distro={debian_codename()}"


def windows_runtime(link_map):
    """{part: (package, version, arch)} of what the static link put into vellomir.exe."""
    with open(link_map, encoding="utf-8", errors="replace") as f:
        text = f.read()
    start, end = text.find("Archive member included"), text.find("Discarded input sections")
    if start < 0 or end < 0:
        die(f"{link_map} is no linker map (no archive members listed)")
    parts = {}
    for match in re.finditer(r"^(/[^ \n]+?)(\(([^)]*)\))?(?= |\n|$)", text[start:end], re.M):
        path, member = match.group(1), match.group(3)
        base = os.path.basename(path)
        if member is None and not base.endswith(".o"):
            continue
        part = WINDOWS_PARTS.get(base)
        if part is None:
            if base.startswith("lib") and base.endswith(".a") and member and IMPORT_STUB.match(member):
                continue
            die(f"vellomir.exe holds {base}{'(' + member + ')' if member else ''}, which no part names")
        if member and base == "libmsvcrt.a" and IMPORT_STUB.match(member):
            continue
        package = debian_package_of(path)
        if parts.setdefault(part, package) != package:
            die(f"{part} comes from two packages: {parts[part][0]} and {package[0]}")
    if not parts:
        die(f"{link_map} lists no runtime part")
    return parts


def zig_facts(zig):
    """Zig's version, its npm package's, and its LLVM's (clang's) version."""
    version = run(zig, "version").strip()
    clang = run(zig, "cc", "--version")
    found = re.search(r"clang version ([0-9][0-9.]*)", clang)
    if not found:
        die(f"{zig} cc names no clang version")
    package = os.path.join(os.path.dirname(os.path.realpath(zig)), "package.json")
    with open(package, encoding="utf-8") as f:
        npm = json.load(f)
    return {"version": version, "llvm": found.group(1), "npm_name": npm["name"], "npm_version": npm["version"]}


def nsis_script(nsi):
    """The script's text with that of the parts it includes from beside it, in
    their order (NSIS's own headers, and a name made of defines, left out)."""
    with open(nsi, encoding="utf-8") as f:
        script = f.read()
    texts = [script]
    for name in re.findall(r'^\s*!include\s+"([^"$]+)"', script, re.M):
        part = os.path.join(os.path.dirname(nsi), name)
        if os.path.isfile(part):
            texts.append(nsis_script(part))
    return "\n".join(texts)


def nsis_facts(nsi):
    """NSIS's version, its folder, the stub and the plug-ins the script calls."""
    info = run("makensis", "-HDRINFO")
    found = re.search(r"NSISDIR=([^,\s]+)", info)
    if not found:
        die("makensis -HDRINFO names no NSISDIR")
    folder = found.group(1)
    script = nsis_script(nsi)
    target = re.search(r"^\s*Target\s+(\S+)", script, re.M)
    compressor = re.search(r"^\s*SetCompressor\s+(/SOLID\s+)?(\w+)", script, re.M | re.I)
    if not target or not compressor:
        die(f"{nsi} names no Target or SetCompressor")
    stub_name = compressor.group(2).lower() + ("_solid" if compressor.group(1) else "") + "-" + target.group(1)
    stub = os.path.join(folder, "Stubs", stub_name)
    plugins = []
    for name in sorted(set(re.findall(r"\b([A-Za-z]\w*)::", script))):
        dll = os.path.join(folder, "Plugins", target.group(1), name + ".dll")
        if os.path.isfile(dll):
            plugins.append((name, dll))
    for path in [stub] + [dll for _, dll in plugins]:
        if not os.path.isfile(path):
            die(f"NSIS has no {path}")
    return {"stub": stub, "plugins": plugins, "package": debian_package_of(stub),
            "makensis": debian_package_of(run("sh", "-c", "command -v makensis").strip())}


def tool_package(program):
    return debian_package_of(run("sh", "-c", f"command -v {program}").strip())


# --- what the shipped files hold ------------------------------------------------------

def deb_member(path, name):
    tar = tarfile.open(fileobj=io.BytesIO(run("dpkg-deb", "--fsys-tarfile", path, data=True)))
    for member in tar.getmembers():
        if member.name.lstrip("./") == name.lstrip("/"):
            return tar.extractfile(member).read()
    die(f"{os.path.basename(path)} holds no {name}")


def rpm_member(path, name):
    with tempfile.TemporaryDirectory() as folder:
        cpio = run("rpm2cpio", path, data=True)
        subprocess.run(["cpio", "-idm", "--quiet", "." + name], input=cpio, cwd=folder, check=True)
        target = os.path.join(folder, name.lstrip("/"))
        if not os.path.isfile(target):
            die(f"{os.path.basename(path)} holds no {name}")
        with open(target, "rb") as f:
            return f.read()


def zip_member(path, name):
    with zipfile.ZipFile(path) as z:
        try:
            return z.read(name)
        except KeyError:
            die(f"{os.path.basename(path)} holds no {name}")


def msi_members(path):
    """{base name: bytes} of the files a Windows Installer package installs."""
    with tempfile.TemporaryDirectory() as folder:
        run("msiextract", "-C", folder, path)
        found = {}
        for top, _, names in os.walk(folder):
            for name in names:
                with open(os.path.join(top, name), "rb") as f:
                    found[name] = f.read()
        return found


# --- the document ---------------------------------------------------------------------

def licences(expression):
    return [{"expression": expression}]


def hashes(digest):
    return [{"alg": "SHA-256", "content": digest}]


class Builder:
    def __init__(self, args):
        self.args = args
        self.zig = zig_facts(args.zig)
        self.nsis = nsis_facts(args.nsi)
        self.windows = windows_runtime(args.windows_map)
        self.launcher_licence = launcher_licence(args.copyright)

    def launcher_program(self, ref, name, digest, parts):
        return {
            "type": "application", "bom-ref": ref, "name": name, "version": self.args.version,
            "supplier": {"name": "Vellomir"}, "hashes": hashes(digest),
            "licenses": licences(self.launcher_licence), "components": parts,
        }

    def windows_parts(self, parent):
        parts = []
        for part in sorted(self.windows):
            package, version, arch = self.windows[part]
            what, licence, supplier = WINDOWS_PART_FACTS[part]
            parts.append({
                "type": "library", "bom-ref": f"{parent}/{part}", "name": part, "version": upstream(version),
                "description": f"{what}, linked statically (Debian's {package} {version})",
                "supplier": {"name": supplier}, "licenses": licences(licence),
                "purl": debian_purl(package, version, arch),
            })
        return parts

    def zig_parts(self, parent, target):
        facts = {name: (what, licence) for name, what, licence in LLVM_PARTS}
        parts = []
        for name in ZIG_TARGET_PARTS[target]:
            what, licence = facts[name]
            parts.append({
                "type": "library", "bom-ref": f"{parent}/{name}", "name": name, "version": self.zig["llvm"],
                "description": f"{what}, built by Zig {self.zig['version']} from LLVM {self.zig['llvm']}'s sources and linked statically",
                "supplier": {"name": "LLVM Project"}, "licenses": licences(licence),
            })
        parts.append({
            "type": "library", "bom-ref": f"{parent}/compiler_rt", "name": "compiler_rt",
            "version": self.zig["version"], "description": "Zig's compiler runtime, linked statically",
            "supplier": {"name": "Zig Software Foundation"}, "licenses": licences("MIT"),
            "purl": self.zig_purl(),
        })
        if target == "linux":
            parts.append({
                "type": "library", "bom-ref": f"{parent}/glibc-start-files", "name": "glibc start-up files",
                "version": self.zig["version"],
                "description": f"the GNU C Library's start-up objects and libc_nonshared, built by Zig "
                               f"{self.zig['version']} from its copy of that library's sources for glibc "
                               f"{self.args.glibc}; the C library itself is the system's",
                "supplier": {"name": "GNU Project"},
                "licenses": licences("LGPL-2.1-or-later WITH GCC-exception-2.0"), "purl": self.zig_purl(),
            })
        return parts

    def zig_purl(self):
        scope, _, name = self.zig["npm_name"].rpartition("/")
        scope = scope.replace("@", "%40")
        return f"pkg:npm/{scope}/{name}@{self.zig['npm_version']}" if scope else f"pkg:npm/{name}@{self.zig['npm_version']}"

    def nsis_parts(self, parent):
        package, version, arch = self.nsis["package"]
        stub = self.nsis["stub"]
        parts = [{
            "type": "application", "bom-ref": f"{parent}/nsis-stub", "name": os.path.basename(stub),
            "version": upstream(version), "description": "NSIS's installer stub, which runs the setup program and its uninstaller",
            "supplier": {"name": "NSIS"}, "hashes": hashes(file_sha256(stub)),
            "licenses": licences("Zlib AND CPL-1.0"), "purl": debian_purl(package, version, arch),
        }]
        for name, dll in self.nsis["plugins"]:
            package, version, arch = debian_package_of(dll)
            parts.append({
                "type": "library", "bom-ref": f"{parent}/nsis-{name}", "name": f"{name}.dll",
                "version": upstream(version), "description": f"NSIS's {name} plug-in",
                "supplier": {"name": "NSIS"}, "hashes": hashes(file_sha256(dll)),
                "licenses": licences("Zlib"), "purl": debian_purl(package, version, arch),
            })
        return parts

    def shipped(self, kind, name):
        path = os.path.join(self.args.dist, name)
        digest = file_sha256(path)
        ref = f"file:{name}"
        exe_name = "vellomir.exe"
        exe_digest = None
        if kind == "exe":
            inner = self.windows_parts(ref)
            kind_type = "application"
        elif kind in ("msi", "msimachine"):
            members = msi_members(path)
            if exe_name not in members or "NOTICES.txt" not in members:
                die(f"{name} holds no {exe_name} or NOTICES.txt")
            exe_digest = sha256(members[exe_name])
            inner = [self.launcher_program(f"{ref}/{exe_name}", exe_name, exe_digest,
                                           self.windows_parts(f"{ref}/{exe_name}")),
                     notices(f"{ref}/NOTICES.txt", self.args.version, sha256(members["NOTICES.txt"]),
                             self.launcher_licence)]
            kind_type = "file"
        elif kind == "setup":
            # The setup program is built from vellomir.exe as released.
            exe_digest = file_sha256(os.path.join(self.args.dist, self.args.files["exe"]))
            inner = [self.launcher_program(f"{ref}/{exe_name}", exe_name, exe_digest,
                                           self.windows_parts(f"{ref}/{exe_name}"))] + self.nsis_parts(ref)
            kind_type = "application"
        elif kind in ("deb", "debarm64", "rpm", "rpmarm64"):
            member = (deb_member if kind.startswith("deb") else rpm_member)(path, "/usr/bin/vellomir")
            program = f"{ref}/usr/bin/vellomir"
            inner = [self.launcher_program(program, "/usr/bin/vellomir", sha256(member),
                                           self.zig_parts(program, "linux"))]
            kind_type = "file"
        elif kind == "app":
            inside = "Vellomir.app/Contents/MacOS/vellomir"
            program = f"{ref}/{inside}"
            inner = [self.launcher_program(program, inside, sha256(zip_member(path, inside)),
                                           self.zig_parts(program, "macos"))]
            kind_type = "file"
        else:
            die(f"no description for a shipped file of kind {kind}")
        component = {
            "type": kind_type, "bom-ref": ref, "name": name, "version": self.args.version,
            "supplier": {"name": "Vellomir"}, "hashes": hashes(digest),
            "licenses": licences(self.launcher_licence), "components": inner,
            "properties": [{"name": "vellomir:kind", "value": kind}],
        }
        return component

    def tools(self):
        mingw = tool_package("x86_64-w64-mingw32-g++-posix")
        wixl_package = tool_package("wixl")
        wixl_version = run("wixl", "--version").strip()
        makensis_package = self.nsis["makensis"]
        makensis_version = upstream(run("makensis", "-VERSION").strip().lstrip("v"))

        def tool(ref, name, version, description, supplier, licence, purl):
            entry = {"type": "application", "bom-ref": f"tool:{ref}", "name": name, "version": version,
                     "description": description, "supplier": {"name": supplier}, "licenses": licences(licence)}
            if purl:
                entry["purl"] = purl
            return entry

        return [
            tool("mingw-w64-gcc", mingw[0], upstream(mingw[1]),
                 f"MinGW-w64 GCC (Debian's {mingw[0]} {mingw[1]}), which builds vellomir.exe",
                 DEBIAN, "GPL-3.0-or-later", debian_purl(*mingw)),
            tool("zig", "zig", self.zig["version"],
                 f"Zig {self.zig['version']} with LLVM {self.zig['llvm']}, which builds the Linux and macOS launchers",
                 "Zig Software Foundation", "MIT", self.zig_purl()),
            tool("makensis", "makensis", makensis_version,
                 f"NSIS (Debian's {makensis_package[0]} {makensis_package[1]}), which builds the setup program",
                 DEBIAN, "Zlib", debian_purl(*makensis_package)),
            tool("wixl", "wixl", wixl_version,
                 f"msitools' wixl (Debian's {wixl_package[0]} {wixl_package[1]}), which builds the .msi packages",
                 DEBIAN, "LGPL-2.1-or-later", debian_purl(*wixl_package)),
        ]

    def document(self):
        args = self.args
        components = [self.shipped(kind, args.files[kind]) for kind in args.order]
        launcher = {
            "type": "application", "bom-ref": "vellomir", "name": "vellomir", "version": args.version,
            "description": "the Vellomir desktop launcher", "supplier": {"name": "Vellomir"},
            "licenses": licences(self.launcher_licence),
            "properties": [{"name": "vellomir:commit", "value": args.commit or "none: not built from a git checkout"},
                           {"name": "vellomir:site", "value": args.site},
                           {"name": "vellomir:version", "value": args.version}],
        }
        if args.commit:
            launcher["pedigree"] = {"commits": [{"uid": args.commit}]}
        bom = {
            "$schema": SCHEMA, "bomFormat": "CycloneDX", "specVersion": CYCLONEDX_VERSION,
            "serialNumber": "", "version": 1,
            "metadata": {
                "timestamp": epoch_time(args.epoch),
                "lifecycles": [{"phase": "build"}],
                "tools": {"components": self.tools()},
                "component": launcher,
                "supplier": {"name": "Vellomir"},
            },
            "components": components,
            "dependencies": [{"ref": "vellomir", "dependsOn": [c["bom-ref"] for c in components]}]
            + [{"ref": c["bom-ref"], "dependsOn": [inner["bom-ref"] for inner in c["components"]]}
               for c in components],
        }
        # The serial number names the content, so the same content keeps it.
        body = json.dumps(bom, sort_keys=True, ensure_ascii=False)
        bom["serialNumber"] = "urn:uuid:" + str(uuid.uuid5(SERIAL_NAMESPACE, body))
        return bom


def notices(ref, version, digest, licence):
    return {"type": "file", "bom-ref": ref, "name": "NOTICES.txt", "version": version,
            "description": "the notices of the runtime linked into vellomir.exe",
            "supplier": {"name": "Vellomir"}, "hashes": hashes(digest), "licenses": licences(licence)}


def launcher_licence(copyright_file):
    """The licence of the launcher's own files: the copyright file's `Files: *` paragraph."""
    with open(copyright_file, encoding="utf-8") as f:
        paragraphs = f.read().split("\n\n")
    for paragraph in paragraphs:
        fields = dict(re.findall(r"^([A-Za-z-]+):[ \t]*(.*)$", paragraph, re.M))
        if fields.get("Files", "").strip() == "*" and fields.get("License"):
            return fields["License"].strip()
    die(f"{copyright_file} has no licence for Files: *")


def epoch_time(epoch):
    return datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


# --- the check ---------------------------------------------------------------------------

def walk(components):
    for component in components:
        yield component
        yield from walk(component.get("components", []))


def problems(bom, dist, files):
    """Every way the document fails to describe the shipped files, one line each."""
    found = []
    if bom.get("bomFormat") != "CycloneDX" or bom.get("specVersion") != CYCLONEDX_VERSION:
        found.append(f"not a CycloneDX {CYCLONEDX_VERSION} document")
    top = bom.get("components", [])
    named = {}
    for component in top:
        named.setdefault(component.get("name"), []).append(component)
    expected = {}
    for name in files.values():
        expected[name] = file_sha256(os.path.join(dist, name))
    for name, digest in expected.items():
        entries = named.get(name, [])
        if len(entries) != 1:
            found.append(f"{name} is shipped but {'missing from' if not entries else 'named twice in'} the SBOM")
            continue
        listed = [h.get("content") for h in entries[0].get("hashes", []) if h.get("alg") == "SHA-256"]
        if listed != [digest]:
            found.append(f"{name}: the SBOM's SHA-256 {','.join(listed) or 'none'} is not the file's {digest}")
    for name in named:
        if name not in expected:
            found.append(f"the SBOM names {name}, which the release does not ship")
    shipped = set(expected.values())
    for component in top:
        for h in component.get("hashes", []):
            if h.get("content") not in shipped:
                found.append(f"{component.get('name')}: SHA-256 {h.get('content')} matches no shipped file")
    everything = list(walk(top)) + [bom.get("metadata", {}).get("component", {})]
    refs = [c.get("bom-ref") for c in everything]
    for ref in sorted({r for r in refs if refs.count(r) > 1}, key=str):
        found.append(f"the reference {ref} is used twice")
    for component in everything:
        label = component.get("bom-ref") or component.get("name") or "a component"
        if not component.get("licenses") or not all(
                entry.get("expression") or entry.get("license", {}).get("id") or entry.get("license", {}).get("name")
                for entry in component["licenses"]):
            found.append(f"{label} names no licence")
        if not component.get("version"):
            found.append(f"{label} has no version")
        if not component.get("supplier", {}).get("name"):
            found.append(f"{label} names no supplier")
    return found


# --- the command line ---------------------------------------------------------------------

def parse_files(pairs):
    files, order = {}, []
    for pair in pairs:
        kind, sep, name = pair.partition("=")
        if not sep or not kind or not name or "/" in name:
            die(f"--file takes KIND=NAME, not: {pair}")
        if kind in files:
            die(f"--file {kind} is given twice")
        files[kind] = name
        order.append(kind)
    return files, order


def main():
    parser = argparse.ArgumentParser(description="The release's CycloneDX SBOM")
    sub = parser.add_subparsers(dest="command", required=True)
    write = sub.add_parser("write")
    check = sub.add_parser("check")
    for each in (write, check):
        each.add_argument("sbom")
        each.add_argument("--dist", required=True)
        each.add_argument("--file", action="append", default=[], required=True)
    for name in ("version", "site", "commit", "epoch", "windows-map", "nsi", "copyright", "zig"):
        write.add_argument("--" + name, required=True)
    write.add_argument("--glibc", default="2.17")
    args = parser.parse_args()
    args.files, args.order = parse_files(args.file)
    for name in args.files.values():
        if not os.path.isfile(os.path.join(args.dist, name)):
            die(f"no shipped file {name} in {args.dist}")
    if args.command == "write":
        if "setup" in args.files and "exe" not in args.files:
            die("the setup program is described with the vellomir.exe it holds: give --file exe=…")
        bom = Builder(args).document()
        text = json.dumps(bom, indent=2, ensure_ascii=False) + "\n"
        found = problems(json.loads(text), args.dist, args.files)
        if found:
            die("the SBOM written does not describe the release: " + found[0])
        with open(args.sbom, "w", encoding="utf-8") as f:
            f.write(text)
        return 0
    try:
        with open(args.sbom, encoding="utf-8") as f:
            bom = json.load(f)
    except (OSError, ValueError) as error:
        die(f"cannot read {args.sbom} as JSON: {error}")
    found = problems(bom, args.dist, args.files)
    for line in found:
        print(f"sbom: {line}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
