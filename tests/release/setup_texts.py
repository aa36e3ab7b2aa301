"""The setup program's texts as its pages show them, read from its language
files (desktop/weblauncher/packaging/windows/setup/languages/NAME.nsh) and
from NSIS's own (NAME.nlf, and Modern UI's NAME.nsh), for the checks that
read its pages under Wine.

  setup_texts.py languages           each language: its code (zh, en: the
                                     language of its Windows locale), its
                                     file's NAME and its locale, one a line
  setup_texts.py texts CODE DISPLAY_VERSION VERSION SHOWN_DIR
                    for each "WHAT|LINE|TEXT[|BINDINGS]" line on the
                    standard input, "WHAT|LINE|TEXT" with TEXT's $(Name)s
                    in the language CODE

In a TEXT, $(Name) is the setup program's text Name, $(^Name) NSIS's and
$(MUI_...) Modern UI's; ${DISPLAY_VERSION}, ${VERSION} and $shown_dir
(the program's folder as the page reader writes it) are the arguments,
and BINDINGS ("Var=VALUE;...") give the texts' other variables
($Installed, $Refused, ...).
The result is as the page reader reports a text: a backslash doubled, a
line break as \\r\\n. Anything else in TEXT stands as it is.
"""
import glob
import locale
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LANGUAGES = os.path.join(HERE, "..", "..", "desktop", "weblauncher", "packaging", "windows", "setup", "languages")


def nsis_languages():
    info = subprocess.run(["makensis", "-HDRINFO"], capture_output=True, text=True, check=True).stdout
    found = re.search(r"NSISDIR=([^,\s]+)", info)
    if not found:
        sys.exit("setup_texts.py: makensis -HDRINFO names no NSISDIR")
    return os.path.join(found.group(1), "Contrib", "Language files")


def read(path):
    with open(path, encoding="utf-8-sig") as f:
        return f.read()


def languages():
    """(code, NAME, locale) of each language file, by its Windows language id."""
    found = []
    for path in sorted(glob.glob(os.path.join(LANGUAGES, "*.nsh"))):
        name = os.path.basename(path)[:-4]
        nlf = [line for line in read(os.path.join(nsis_languages(), name + ".nlf")).splitlines()
               if not line.startswith("#")]
        # After the header's NLF line, the language id.
        windows = locale.windows_locale.get(int(nlf[1]))
        if not windows:
            sys.exit(f"setup_texts.py: no locale for {name}'s language id {nlf[1]}")
        found.append((windows.split("_")[0], name, windows + ".UTF-8"))
    return found


def strings(name):
    """Every text a page of the language NAME may show, by its $(...) name."""
    texts = {}
    lines = read(os.path.join(nsis_languages(), name + ".nlf")).splitlines()
    for i, line in enumerate(lines[:-1]):
        if line.startswith("# ^"):
            texts[line[2:].strip()] = lines[i + 1]
    quoted = r'"((?:\$\\"|[^"])*)"'
    for found in re.finditer(r"\$\{LangFileString\}\s+(\w+)\s+" + quoted, read(os.path.join(nsis_languages(), name + ".nsh"))):
        texts.setdefault(found.group(1), found.group(2))
    for found in re.finditer(r"^\s*LangString\s+(\w+)\s+\$\{\w+\}\s+" + quoted, read(os.path.join(LANGUAGES, name + ".nsh")), re.M):
        texts[found.group(1)] = found.group(2)
    return texts


TOKEN = re.compile(r"\$\(([^)]+)\)|\$\{(\w+)\}|\$(\w+)")


def shown(template, texts, variables):
    """TEMPLATE with its texts and variables filled in, as the page reader
    reports it (a backslash doubled, a line break as \\r\\n)."""
    def fill(found):
        key, name = found.group(1), found.group(2) or found.group(3)
        if name:
            if name not in variables:
                sys.exit(f"setup_texts.py: no value given for ${name} in {template}")
            return variables[name]
        if key in ("^Name", "^NameDA"):
            return "Vellomir"
        if key not in texts:
            sys.exit(f"setup_texts.py: no text $({key})")
        value = texts[key].replace("\\", "\\\\").replace("$\\\\r", "\\r").replace("$\\\\n", "\\n")
        value = value.replace('$\\\\"', '"').split("$$")
        return "$".join(TOKEN.sub(fill, part) for part in value)

    return TOKEN.sub(fill, template)


def main():
    if sys.argv[1:] == ["languages"]:
        for row in languages():
            print(" ".join(row))
        return
    if len(sys.argv) != 6 or sys.argv[1] != "texts":
        sys.exit("usage: setup_texts.py languages | texts CODE VERSION")
    code, display_version, version, shown_dir = sys.argv[2:]
    names = [name for c, name, _ in languages() if c == code]
    if not names:
        sys.exit(f"setup_texts.py: no language file for {code}")
    texts = strings(names[0])
    out = sys.stdout.buffer
    for line in sys.stdin.read().splitlines():
        what, where, template, *bindings = line.split("|")
        variables = {"DISPLAY_VERSION": display_version, "VERSION": version, "shown_dir": shown_dir}
        for binding in (bindings[0].split(";") if bindings and bindings[0] else []):
            key, _, value = binding.partition("=")
            variables[key] = TOKEN.sub(lambda v: variables[v.group(2) or v.group(3)], value)
        out.write(f"{what}|{where}|{shown(template, texts, variables)}\n".encode())


if __name__ == "__main__":
    main()
