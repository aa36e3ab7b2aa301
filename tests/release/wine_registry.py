"""Prints a Wine prefix's registry as lines, one a key and one a value:

  HKCU\\Software\\Vellomir
  HKCU\\Software\\Vellomir|Launcher=dword:00000001
  HKLM\\Software\\...\\Uninstall\\{...}|DisplayName=Vellomir

String values are unescaped; other values stay as Wine writes them. Wine
saves its registry files when its server ends, so end that first. Usage:

  python3 wine_registry.py PREFIX
"""
import re
import sys

HIVES = (("system.reg", "HKLM\\"), ("user.reg", "HKCU\\"))
STRING = re.compile(r'^"((?:[^"\\]|\\.)*)"$')


def unescape(text):
    return re.sub(r"\\(x[0-9a-fA-F]{1,4}|.)",
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x" and len(m.group(1)) > 1
                  else {"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(m.group(1), m.group(1)), text)


def lines(path, hive):
    key = None
    pending = ""
    for raw in open(path, encoding="utf-8", errors="surrogateescape"):
        raw = pending + raw.rstrip("\n")
        if raw.endswith("\\") and not raw.endswith("\\\\"):
            pending = raw[:-1]
            continue
        pending = ""
        line = raw.strip()
        if not line or line.startswith(("#", ";", "WINE REGISTRY")):
            continue
        if line.startswith("["):
            key = hive + unescape(line[1:line.rindex("]")])
            yield key
        elif key is not None:
            m = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            if not m:
                continue
            name = "@" if m.group(1) == "@" else unescape(m.group(1)[1:-1])
            value = m.group(2)
            s = STRING.match(value)
            if s:
                value = unescape(s.group(1))
            yield f"{key}|{name}={value}"


def main():
    sys.stdout.reconfigure(errors="backslashreplace")
    prefix = sys.argv[1]
    for name, hive in HIVES:
        for line in lines(f"{prefix}/{name}", hive):
            print(line)


if __name__ == "__main__":
    main()
