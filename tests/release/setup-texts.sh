#!/bin/bash
# The setup program's texts are its language files' alone: no logic file
# (vellomir.nsi, setup/*.nsh) shows a text of its own, every text the logic
# names by $(Name) is in every language file and each of those holds the
# same names, LangStrings only, and the languages the script lists are the
# language files there are. The setup program's own name and version
# (Name, BrandingText, the version resource) are the same in every
# language, and the log stays English: neither counts.
#
#   setup-texts.sh [FOLDER]   FOLDER: the setup program's sources, by
#                             default this checkout's
#
# Ends with "setup texts: ok" or the number of failures; exits 1 on any.
set -euo pipefail
export LC_ALL=C.UTF-8

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lib.sh
. "$here/../lib.sh"
sources=${1:-$here/../../desktop/weblauncher/packaging/windows}

echo "== the setup program's texts, in its language files alone"
python3 - "$sources" << 'EOF' || failures=$((failures + 1))
import glob, os, re, sys

sources = sys.argv[1]
bad = []

def lines(path):
    """Each code line (comments left out, continued lines joined) with its number."""
    out, held, first = [], "", 0
    for number, line in enumerate(open(path, encoding="utf-8").read().splitlines(), 1):
        if not held:
            first = number
            if re.match(r"\s*([;#]|$)", line):
                continue
        if line.endswith("\\"):
            held += line[:-1] + " "
            continue
        out.append((first, held + line))
        held = ""
    return out

# The instructions whose quoted words a user reads: MessageBox and
# DetailPrint, the macros that show a message, a progress line, a page's
# title or heading, a control's text, Modern UI's texts, a caption, a
# window's text; of a shortcut, its description (the last word).
shown = re.compile(r"""\s*(LangString|MessageBox|DetailPrint|(Un)?[Ii]nstallCaption|Caption|SubCaption|UninstallSubCaption
                       |MiscButtonText|InstallButtonText|UninstallButtonText|UninstallText|DirText|ComponentText|LicenseText|CompletedText|SpaceTexts
                       |!insertmacro\s+(Stop|Progress|Title|MUI_HEADER_TEXT|MUI_DESCRIPTION_TEXT)
                       |\$\{NSD_Create\w*\}|nsDialogs::CreateControl
                       |!define\s+(/\w+\s+)*MUI_\w*(TEXT|TITLE|CAPTION|SUBTEXT|BUTTON|INFO)\w*
                       |SendMessage\s.*WM_SETTEXT)(?!\w)""", re.X)
shortcut = re.compile(r"\s*CreateShortcut\b")
quoted = re.compile(r'"((?:\$\\"|[^"])*)"')

def own_text(word):
    """What is left of a quoted word once the names of texts and variables
    are taken out: a letter left is a text of the logic's own."""
    word = re.sub(r"^STR:", "", word)
    word = re.sub(r"\$\([^)]*\)|\$\{[^}]*\}|\$\\.|\$\$|\$\w+|\$", "", word)
    return re.search(r"[^\W\d_]", word)

used = set()
logic = [os.path.join(sources, "vellomir.nsi")] + sorted(glob.glob(os.path.join(sources, "setup", "*.nsh")))
for path in logic:
    name = os.path.relpath(path, sources)
    for number, line in lines(path):
        used.update(n for n in re.findall(r"\$\((\w+)\)", line))
        words = []
        if shown.match(line):
            words = quoted.findall(line)
            if re.match(r"\s*LangString\b", line):
                bad.append(f"{name}:{number}: a LangString outside the language files")
                continue
        elif shortcut.match(line):
            words = quoted.findall(line)[-1:]
        for word in words:
            if own_text(word):
                bad.append(f"{name}:{number}: a text of its own, not a language's: {word}")

listed = [m for _, line in lines(os.path.join(sources, "vellomir.nsi"))
          for m in re.findall(r'^\s*!insertmacro\s+Language\s+"([^"]+)"', line)]
files = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(sources, "setup", "languages", "*.nsh")))
if not listed:
    bad.append("vellomir.nsi lists no language")
if sorted(listed) != files:
    bad.append(f"the languages vellomir.nsi lists {sorted(listed)} are not the language files {files}")

for language in files:
    path = os.path.join(sources, "setup", "languages", language + ".nsh")
    names, tables = [], set()
    for number, line in lines(path):
        found = re.match(r'\s*LangString\s+(\w+)\s+\$\{(LANG_\w+)\}\s+"(?:\$\\"|[^"])*"\s*$', line)
        if not found:
            bad.append(f"setup/languages/{language}.nsh:{number}: not a LangString: {line}")
            continue
        names.append(found.group(1))
        tables.add(found.group(2))
    if tables != {"LANG_" + language.upper()}:
        bad.append(f"setup/languages/{language}.nsh: its texts are for {sorted(tables)}, not LANG_{language.upper()} alone")
    for twice in sorted({n for n in names if names.count(n) > 1}):
        bad.append(f"setup/languages/{language}.nsh: {twice} twice")
    for missing in sorted(used - set(names)):
        bad.append(f"setup/languages/{language}.nsh: no {missing}, which the logic shows")
    for unused in sorted(set(names) - used):
        bad.append(f"setup/languages/{language}.nsh: {unused}, which the logic never shows")

for line in bad:
    print("FAIL: " + line, file=sys.stderr)
sys.exit(1 if bad else 0)
EOF
finish "setup texts"
