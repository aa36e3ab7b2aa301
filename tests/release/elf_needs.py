#!/usr/bin/env python3
"""What a 64-bit little-endian ELF program needs of the shared libraries,
read from its own tables, so that the package checks do not share a fault
with the package scripts, which ask readelf:

    elf_needs.py PROGRAM

prints one line per library it links (DT_NEEDED in .dynamic), "needs LIB",
and one per symbol version it asks of a library (the Vernaux entries of
.gnu.version_r), "version LIB NAME". Exits 1 on a file it cannot read.
"""
import struct
import sys

SHT_DYNAMIC = 6
SHT_GNU_VERNEED = 0x6FFFFFFE
DT_NEEDED = 1


def text(strtab, offset):
    return strtab[offset:strtab.index(b"\0", offset)].decode()


def needs(data):
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise ValueError("not a 64-bit little-endian ELF file")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]

    def contents(section):
        return data[section[4]:section[4] + section[5]]

    libraries, versions = [], []
    for section in sections:
        kind, offset, size, link, info = section[1], section[4], section[5], section[6], section[7]
        strtab = contents(sections[link])
        if kind == SHT_DYNAMIC:
            body = contents(section)
            for at in range(0, size - 15, 16):
                tag, value = struct.unpack_from("<qQ", body, at)
                if tag == DT_NEEDED:
                    libraries.append(text(strtab, value))
        elif kind == SHT_GNU_VERNEED:
            at = offset
            # sh_info is the number of Verneed entries.
            for _ in range(info):
                _version, count, file_name, aux, following = struct.unpack_from("<HHIII", data, at)
                library = text(strtab, file_name)
                entry = at + aux
                for _ in range(count):
                    _hash, _flags2, _other, name, next_aux = struct.unpack_from("<IHHII", data, entry)
                    versions.append((library, text(strtab, name)))
                    entry += next_aux
                at += following
    return libraries, versions


def main():
    if len(sys.argv) != 2:
        print("usage: elf_needs.py PROGRAM", file=sys.stderr)
        return 2
    try:
        with open(sys.argv[1], "rb") as f:
            libraries, versions = needs(f.read())
    except (OSError, ValueError, struct.error, IndexError) as e:
        print(f"elf_needs.py: {sys.argv[1]}: {e}", file=sys.stderr)
        return 1
    for library in libraries:
        print("needs", library)
    for library, name in versions:
        print("version", library, name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
