"""Reads a Windows shortcut (.lnk, the Shell Link Binary File Format) and
prints what a user's click depends on, one "key value" line each:

  target       the program started (from the link's LinkInfo)
  arguments    its command-line arguments
  workdir      the folder it starts in
  icon         the icon's file and index ("file,index")
  description  the shortcut's comment

Usage: python3 lnk.py FILE.lnk
"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")


def c_string(data, at, wide):
    if wide:
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode("utf-16-le")
    return data[at:data.index(b"\0", at)].decode("cp1252")


def read(data):
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 76 or data[4:20] != LINK_CLSID:
        raise ValueError("not a shell link")
    flags = struct.unpack_from("<I", data, 20)[0]
    icon_index = struct.unpack_from("<i", data, 56)[0]
    at = 76
    fields = {}
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & HAS_LINK_INFO:
        size, header, info_flags, _, base, _, suffix = struct.unpack_from("<7I", data, at)
        if info_flags & 1:  # VolumeIDAndLocalBasePath
            if header >= 0x24:
                base_wide, suffix_wide = struct.unpack_from("<2I", data, at + 28)
                fields["target"] = c_string(data, at + base_wide, True) + c_string(data, at + suffix_wide, True)
            else:
                fields["target"] = c_string(data, at + base, False) + c_string(data, at + suffix, False)
        at += size
    wide = bool(flags & IS_UNICODE)
    for flag, key in ((HAS_NAME, "description"), (HAS_RELATIVE_PATH, "relative"),
                      (HAS_WORKING_DIR, "workdir"), (HAS_ARGUMENTS, "arguments"),
                      (HAS_ICON_LOCATION, "icon")):
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2
            size = count * (2 if wide else 1)
            # Some writers count a terminating NUL as well.
            fields[key] = data[at:at + size].decode("utf-16-le" if wide else "cp1252").rstrip("\0")
            at += size
    if "icon" in fields:
        fields["icon"] += f",{icon_index}"
    return fields


def main():
    fields = read(open(sys.argv[1], "rb").read())
    for key in ("target", "arguments", "workdir", "icon", "description"):
        print(key, fields.get(key, ""))


if __name__ == "__main__":
    main()
