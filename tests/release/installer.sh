#!/bin/bash
# Checks of a release's Windows Installer package, installed as a user and
# an administrator would, by Wine's msiexec in a fresh prefix of its own:
#
#   - the package holds dist/'s vellomir.exe byte for byte and the notices
#     of the runtime linked into it, needs no elevation, removes every
#     folder it makes in the user's profile (Windows Installer's ICE64
#     rule, read from its tables), and two builds of it are byte-identical;
#   - a silent install (with a log) puts the launcher and its notices in the
#     user's local programs folder, a Start-menu shortcut "Vellomir" with
#     the launcher's own icon and folder pointing at it, no desktop
#     shortcut, and one entry in the installed-programs list with name,
#     version, publisher, icon, links and its folder; it starts nothing;
#     the version detection reads (README.md's reg query) is the
#     installed one after every install, repair and upgrade, and none is
#     left after an uninstall;
#   - starting the shortcut as a user does (`start` on the .lnk) starts the
#     browser (a stand-in where Edge installs) with --app= and the site;
#   - the same package again repairs a damaged installation, and with
#     DESKTOPSHORTCUT=1 adds the desktop shortcut, checked as the Start
#     menu's; a rebuilt package of the same version replaces it;
#   - a newer version (built here with build-msi, with DESKTOPSHORTCUT=1)
#     replaces it in place: one entry, the new version and executable, a
#     desktop shortcut; an older version, or ALLUSERS=1 or 2, is refused
#     with a non-zero status and changes nothing;
#   - uninstalling leaves no file, folder, shortcut or registry value of
#     ours and keeps everything else (another program's files included);
#   - a double-click's install (msiexec /i with its full user interface, on
#     a private X display) ends by starting the installed launcher, which
#     starts the browser with the site; run again, it repairs and starts
#     nothing;
#   - the package for all users: its tables (ALLUSERS=1, elevation, the
#     program under Program Files, the shortcuts in the Start menu and
#     desktop folders that ALLUSERS=1 makes the all-users ones, HKLM's
#     64-bit view only, no other folder); installed, it puts the files in
#     Program Files, the entry and values under HKLM, the product in the
#     machine's context, nothing in the user's profile but the shortcut
#     Wine (unlike Windows) puts in the user's Start menu; upgraded with
#     ALLUSERS=2 (per machine), downgrade refused, uninstalled leaving
#     nothing;
#   - one Vellomir per Start menu: each package refused beside an
#     installation of the other scope (the other package, or the setup
#     program's entry for the user or for all users) at its launch
#     conditions, with the search that found it in the log and the
#     condition's message naming it, changing nothing; so is the
#     per-machine package with INSTALLDIR naming a folder of its own, and
#     its custom actions start nothing; each refusal's message in English
#     and in Chinese (which setup.sh reads on screen).
#
#   installer.sh DIST_DIR VERSION SITE
#
# Ends with "installer: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

dist=$(cd "$1" && pwd) version=$2 site=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build_msi=$root/desktop/weblauncher/packaging/windows/build-msi
# shellcheck source=desktop/weblauncher/packaging/outputs.sh
. "$root/desktop/weblauncher/packaging/outputs.sh"
msi=$dist/$(output_name msi "$version")
machine_msi=$dist/$(output_name msimachine "$version")
exe=$dist/$(output_name exe "$version")
[[ -f $msi && -f $machine_msi && -f $exe ]] || { echo "installer: no $msi, $machine_msi or $exe" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-installer.XXXXXX")
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# shellcheck source=tests/release/wine-user.sh
. "$here/wine-user.sh"
cleanup() {
  if [[ -d $prefix ]]; then "$wine_run" --server -k 2> /dev/null || true; fi
  [[ -z ${xvfb_pid:-} ]] || kill "$xvfb_pid" 2> /dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT
# The installer's own user interface needs a display; Wine ties the
# prefix's windows to the one its first program found.
start_display
# The time build-msi stamped into the package, for building it again.
SOURCE_DATE_EPOCH=$(TZ=UTC date -d "$(TZ=UTC msiinfo suminfo "$msi" | sed -n 's/^Created: //p')" +%s)
export SOURCE_DATE_EPOCH

# The ProductVersion build-msi derives: the leading dotted numbers, three.
[[ $version =~ ^([0-9]+)(\.([0-9]+))?(\.([0-9]+))? ]]
major=$((10#${BASH_REMATCH[1]}))
product_version=$major.$((10#${BASH_REMATCH[3]:-0})).$((10#${BASH_REMATCH[5]:-0}))
((major < 255)) || { echo "installer: $version leaves no higher version to upgrade to" >&2; exit 1; }
next_version=$((major + 1)).0

# --- the package -------------------------------------------------------------
echo "== the package"
mkdir "$work/extracted" "$work/refused"
msiextract -C "$work/extracted" "$msi" > "$work/extracted.list"
equal "files in the package" "Programs/Vellomir/NOTICES.txt Programs/Vellomir/vellomir.exe" \
  "$(cd "$work/extracted" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ' | sed 's/ $//')"
cmp -s "$work/extracted/Programs/Vellomir/vellomir.exe" "$exe" ||
  fail "the package's vellomir.exe is not dist/vellomir.exe"
# The notices, with Windows' line ends.
sed 's/$/\r/' "$root/desktop/weblauncher/packaging/licence/NOTICES-windows.txt" > "$work/NOTICES.txt"
cmp -s "$work/extracted/Programs/Vellomir/NOTICES.txt" "$work/NOTICES.txt" ||
  fail "the package's NOTICES.txt is not packaging/licence/NOTICES-windows.txt with CRLF line ends"
grep -qF 'Copyright (c) 2011 mingw-w64 project' "$work/NOTICES.txt" ||
  fail "NOTICES.txt lacks winpthreads' copyright notice"
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v p="$2" '$1 == p { print $2 }'; }
# table PACKAGE NAME: the table's rows, tab-separated, without its three
# heading lines.
table() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4; }

# ICE64: a folder the package makes under the user's profile stays there
# after an uninstall unless a RemoveFile row without a file name removes it
# on uninstall (InstallMode 2 or 3). The profile's own folders are the
# system's, not the package's.
unremoved_profile_folders() {
  python3 - <(table "$1" Directory) <(table "$1" RemoveFile) << 'PY'
import sys
profile = {"AppDataFolder", "DesktopFolder", "FavoritesFolder", "LocalAppDataFolder", "MyPicturesFolder",
           "NetHoodFolder", "PersonalFolder", "PrintHoodFolder", "ProgramMenuFolder", "RecentFolder",
           "SendToFolder", "StartMenuFolder", "StartupFolder", "TemplateFolder", "AdminToolsFolder"}
rows = lambda f: [l.rstrip("\n").split("\t") for l in open(f) if l.strip()]
parent = {r[0]: r[1] for r in rows(sys.argv[1])}
removed = {r[3] for r in rows(sys.argv[2]) if r[2] == "" and r[4] in ("2", "3")}
def in_profile(d):
    while d:
        d = parent.get(d, "")
        if d in profile:
            return True
    return False
for d in sorted(parent):
    if d not in profile and in_profile(d) and d not in removed:
        print(d)
PY
}
equal "folders in the user's profile the uninstall does not remove (ICE64)" "" "$(unremoved_profile_folders "$msi")"
equal "ProductVersion" "$product_version" "$(property "$msi" ProductVersion)"
equal "ProductName" "Vellomir" "$(property "$msi" ProductName)"
equal "ALLUSERS (absent: per user)" "" "$(property "$msi" ALLUSERS)"
equal "the refusals of ALLUSERS (Chinese, English) naming the package for all users, ${machine_msi##*/}" 2 \
  "$(table "$msi" LaunchCondition | awk -F '\t' '$1 ~ /^NOT ALLUSERS / { print $2 }' | grep -cF "${machine_msi##*/}")"
summary=$(msiinfo suminfo "$msi")
equal "summary: template" "Template: x64;1033" "$(grep '^Template:' <<< "$summary")"
# Word count bit 8: no elevated privileges needed, so Windows asks for none.
words=$(sed -n 's/^Source: \([0-9]*\).*/\1/p' <<< "$summary")
((words & 8)) || fail "the package asks for elevation (word count $words)"
cp "$exe" "$work/vellomir.exe"
"$build_msi" "$work/vellomir.exe" "$version" "$site" "$work/again.msi"
if ! osslsigncode extract-signature -in "$msi" -out "$work/sig" > /dev/null 2>&1; then
  cmp -s "$work/again.msi" "$msi" || fail "build-msi made other bytes than the release's .msi from the same inputs"
fi

# Operator mistakes: one line, a non-zero status, no package.
while IFS='|' read -r -u 3 what epoch input ver output message; do
  if [[ $epoch == - ]]; then
    run_program env -u SOURCE_DATE_EPOCH "$build_msi" "$input" "$ver" "$site" "$output"
  else
    run_program env SOURCE_DATE_EPOCH="$epoch" "$build_msi" "$input" "$ver" "$site" "$output"
  fi
  ((rc != 0)) || fail "build-msi with $what: status 0"
  [[ $(wc -l < "$work/err") == 1 ]] && grep -qF -- "$message" "$work/err" ||
    fail "build-msi with $what: the message should be one line saying: $message" "$(cat "$work/err")"
  [[ -z $(ls -A "$work/refused") ]] || fail "build-msi with $what: left files" "$(ls -A "$work/refused")"
  rm -rf -- "$work/refused" && mkdir "$work/refused"
done 3<< EOF
no time|-|$exe|$version|$work/refused/x.msi|SOURCE_DATE_EPOCH
a time that is no number|yesterday|$exe|$version|$work/refused/x.msi|SOURCE_DATE_EPOCH
a missing executable|$SOURCE_DATE_EPOCH|$work/missing.exe|$version|$work/refused/x.msi|no readable executable
a version without a number|$SOURCE_DATE_EPOCH|$exe|v1.0|$work/refused/x.msi|cannot name the package
a major version of 256|$SOURCE_DATE_EPOCH|$exe|256.0|$work/refused/x.msi|255.255.65535
a build number of 65536|$SOURCE_DATE_EPOCH|$exe|1.0.65536|$work/refused/x.msi|255.255.65535
a number of twenty digits|$SOURCE_DATE_EPOCH|$exe|1.99999999999999999999|$work/refused/x.msi|255.255.65535
an output not named .msi|$SOURCE_DATE_EPOCH|$exe|$version|$work/refused/x.exe|.msi
an output in a missing folder|$SOURCE_DATE_EPOCH|$exe|$version|$work/refused/none/x.msi|no folder
EOF

# --- a fresh user's prefix ---------------------------------------------------
user_prefix

# run_msiexec ARGS...: runs msiexec silently with a verbose log in $work/msi.log;
# status in $rc.
run_msiexec() {
  rm -f -- "$work/msi.log"
  run_program "$wine_run" msiexec "$@" /qn /l*v "$(win "$work/msi.log")"
  settle
}

# entries: the installed-programs list's lines naming Vellomir ("code|||name").
entries() { "$wine_run" uninstaller --list | tr -d '\r' | grep -F '|||Vellomir' || true; }
# arp CODE NAME: a value of the product's entry under Uninstall (Windows
# keeps a per-user product's in HKCU, Wine in HKLM).
arp() {
  python3 "$here/wine_registry.py" "$prefix" |
    grep -E "^HK(CU|LM)\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\$1\\|$2=" |
    head -n 1 | sed 's/^[^|]*|[^=]*=//'
}
# The scope's own records (HKCU for one user, HKLM for all).
records_root=HKCU
# installed WHAT EXE VERSION: exactly one entry, of this version and naming
# its folder, with the launcher in place and the Start-menu shortcut
# pointing at it; the version recorded for detection.
installed() {
  local what=$1 want_exe=$2 want_version=$3 list code
  list=$(entries)
  equal "$what: entries named Vellomir" 1 "$(grep -c . <<< "$list" || true)"
  code=${list%%|*}
  equal "$what: DisplayVersion" "$want_version" "$(arp "$code" DisplayVersion)"
  equal "$what: InstallLocation" "$installed_dir\\" "$(arp "$code" InstallLocation)"
  equal "$what: the version detection reads" "$want_version" "$(recorded_version "$records_root")"
  cmp -s "$(unix "$installed_exe")" "$want_exe" || fail "$what: the installed vellomir.exe is not the package's"
  points_at_launcher "$what: the Start-menu shortcut" "$start_menu_lnk" "$(product_icon)"
}

# The icon the installed-programs entry shows, from the products of the
# installation's context (the user's; the machine's: products_key below).
products_key='HKCU\\Software\\Microsoft\\Installer\\Products'
product_icon() {
  python3 "$here/wine_registry.py" "$prefix" |
    sed -n "s/^$products_key\\\\[0-9A-F]*|ProductIcon=//p"
}
# browser_not_started WHAT: the launcher did not run, nor did the package
# start it.
browser_not_started() {
  no_browser "$1"
  ! grep -q 'Action start .*: StartLauncher\.' "$work/msi.log" ||
    fail "$1 ran StartLauncher" "$(grep 'StartLauncher' "$work/msi.log")"
}
settle

# --- install ---------------------------------------------------------------
echo "== silent install"
snapshot fresh
run_msiexec /i "$(win "$msi")"
status "msiexec /i /qn" 0 "$rc"
[[ -s $work/msi.log ]] || fail "msiexec /l*v wrote no log"
installed "installed" "$exe" "$product_version"
code=$(entries | sed 's/|.*//')
for pair in "DisplayName=Vellomir" "Publisher=Vellomir" "HelpLink=$site" "URLInfoAbout=$site"; do
  equal "entry value ${pair%%=*}" "${pair#*=}" "$(arp "$code" "${pair%%=*}")"
done
[[ ! -e $(unix "$desktop_lnk") ]] || fail "a desktop shortcut without DESKTOPSHORTCUT=1"
program_folder=$(dirname "$(unix "$installed_exe")")
equal "the program's folder" "NOTICES.txt vellomir.exe" "$(cd "$program_folder" && echo *)"
cmp -s "$program_folder/NOTICES.txt" "$work/NOTICES.txt" || fail "the installed NOTICES.txt is not the package's"
browser_not_started "a silent install"

echo "== the shortcut, started as a user does"
run_program "$wine_run" start "$start_menu_lnk"
status "start Vellomir.lnk" 0 "$rc"
browser_started "the shortcut"

# --- repair ------------------------------------------------------------------
echo "== the same package again repairs"
rm -- "$(unix "$installed_exe")" "$(unix "$start_menu_lnk")"
run_msiexec /i "$(win "$msi")"
status "msiexec /i of the installed package" 0 "$rc"
# Wine's maintenance run puts missing files back by itself, Windows' only
# when REINSTALL asks for it: the run must have been a repair of everything.
grep -q '^Property(S): REINSTALL = ALL' "$work/msi.log" ||
  fail "the second msiexec /i was no repair (REINSTALL=ALL not in its log)"
installed "repaired" "$exe" "$product_version"
equal "repaired: the product code" "$code" "$(entries | sed 's/|.*//')"
[[ -f $program_folder/NOTICES.txt ]] || fail "repaired: no NOTICES.txt beside the launcher"

echo "== the same package again, with DESKTOPSHORTCUT=1, adds the desktop shortcut"
run_msiexec /i "$(win "$msi")" DESKTOPSHORTCUT=1
status "msiexec /i DESKTOPSHORTCUT=1 of the installed package" 0 "$rc"
installed "repaired with DESKTOPSHORTCUT=1" "$exe" "$product_version"
points_at_launcher "the desktop shortcut added by a repair" "$desktop_lnk" "$(product_icon)"
browser_not_started "a silent repair"

echo "== a rebuilt package of the same version replaces it"
# Different bytes, as a re-signed executable would have.
{ cat "$exe"; printf 'rebuilt'; } > "$work/rebuilt.exe"
"$build_msi" "$work/rebuilt.exe" "$version" "$site" "$work/rebuilt.msi"
run_msiexec /i "$(win "$work/rebuilt.msi")"
status "msiexec /i of a rebuilt package" 0 "$rc"
installed "rebuilt" "$work/rebuilt.exe" "$product_version"
[[ $(entries | sed 's/|.*//') != "$code" ]] || fail "the rebuilt package has the same product code"

# --- upgrade and refused downgrade ------------------------------------------
echo "== upgrade to $next_version, with a desktop shortcut"
{ cat "$exe"; printf 'next'; } > "$work/next.exe"
"$build_msi" "$work/next.exe" "$next_version" "$site" "$work/next.msi"
equal "upgrade code of both versions" "$(property "$msi" UpgradeCode)" "$(property "$work/next.msi" UpgradeCode)"
run_msiexec /i "$(win "$work/next.msi")" DESKTOPSHORTCUT=1
status "msiexec /i of $next_version" 0 "$rc"
installed "upgraded" "$work/next.exe" "$next_version.0"
points_at_launcher "the desktop shortcut with DESKTOPSHORTCUT=1" "$desktop_lnk" "$(product_icon)"

echo "== refused: a downgrade, an installation for all users"
snapshot upgraded
while IFS='|' read -r -u 3 what package property; do
  run_msiexec /i "$(win "$package")" $property
  ((rc != 0)) || fail "$what: msiexec succeeded"
  snapshot refused
  unchanged "$what" upgraded refused
  installed "$what" "$work/next.exe" "$next_version.0"
done 3<< EOF
downgrade to $version|$msi|
ALLUSERS=1|$work/next.msi|ALLUSERS=1
ALLUSERS=2, which Windows Installer makes 1|$work/next.msi|ALLUSERS=2
EOF

# --- uninstall ---------------------------------------------------------------
echo "== silent uninstall"
run_msiexec /x "$(win "$work/next.msi")"
status "msiexec /x /qn" 0 "$rc"
equal "entries after uninstalling" "" "$(entries)"
equal "the version detection reads after uninstalling" "" "$(recorded_version "$records_root")"
snapshot removed
# What Windows Installer keeps for itself: its own empty folders and keys.
allowed='^(d drive_c/users/[^/]*/AppData/Roaming/Microsoft/Installer|d drive_c/windows/Installer|HKCU\\Software\\Microsoft\\Installer(\\(Features|Products|UpgradeCodes))?|HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\(UpgradeCodes|UserData(\\S-1-5-[-0-9]*(\\(Components|Products))?)?))$'
for kind in files registry; do
  added=$(comm -13 "$work/fresh.$kind" "$work/removed.$kind" | grep -vE "$allowed" || true)
  gone=$(comm -23 "$work/fresh.$kind" "$work/removed.$kind")
  equal "$kind the uninstalled package left behind" "" "$added"
  equal "$kind of others the uninstall removed" "" "$gone"
done

echo "== a local programs folder shared with another program"
other=$(unix "$local_app_data\\Programs\\Other\\other.exe")
mkdir -p "$(dirname "$other")"
printf 'not ours\n' > "$other"
snapshot shared
run_msiexec /i "$(win "$msi")"
status "msiexec /i beside another program" 0 "$rc"
run_msiexec /x "$(win "$msi")"
status "msiexec /x beside another program" 0 "$rc"
snapshot shared-removed
unchanged "install and uninstall beside another program" shared shared-removed

# --- a double-click -------------------------------------------------------------
# msiexec /i without /q, as Explorer runs it: the full user interface.
run_msiexec_ui() {
  rm -f -- "$work/msi.log"
  run_program "$wine_run" msiexec "$@" /l*v "$(win "$work/msi.log")"
}
echo "== a double-click installs, then starts the launcher"
run_msiexec_ui /i "$(win "$msi")"
status "msiexec /i with its user interface" 0 "$rc"
grep -q '^Property(S): UILevel = 5$' "$work/msi.log" ||
  fail "msiexec /i without /q ran without its full user interface" "$(grep UILevel "$work/msi.log")"
browser_started "an interactive first install"
installed "installed by a double-click" "$exe" "$product_version"
echo "== a double-click on the installed package repairs it, and starts nothing"
run_msiexec_ui /i "$(win "$msi")"
status "msiexec /i with its user interface, installed" 0 "$rc"
browser_not_started "an interactive repair"
run_msiexec /x "$(win "$msi")"
status "msiexec /x after the interactive install" 0 "$rc"
snapshot interactive-removed
unchanged "an interactive install, its launcher's start and the uninstall" shared-removed interactive-removed

# --- for all users of the computer ---------------------------------------------------
echo "== the per-machine package"
mkdir "$work/extracted-machine"
msiextract -C "$work/extracted-machine" "$machine_msi" > /dev/null
equal "files in the per-machine package" "Vellomir/NOTICES.txt Vellomir/vellomir.exe" \
  "$(cd "$work/extracted-machine" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ' | sed 's/ $//')"
cmp -s "$work/extracted-machine/Vellomir/vellomir.exe" "$exe" ||
  fail "the per-machine package's vellomir.exe is not dist/vellomir.exe"
cmp -s "$work/extracted-machine/Vellomir/NOTICES.txt" "$work/NOTICES.txt" ||
  fail "the per-machine package's NOTICES.txt is not the per-user package's"
equal "per machine: ALLUSERS" 1 "$(property "$machine_msi" ALLUSERS)"
words=$(msiinfo suminfo "$machine_msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
((!(words & 8))) || fail "the per-machine package asks for no elevation (word count $words)"
equal "per machine: the upgrade code" "$(property "$msi" UpgradeCode)" "$(property "$machine_msi" UpgradeCode)"
[[ $(property "$machine_msi" ProductCode) != "$(property "$msi" ProductCode)" ]] ||
  fail "both packages have the same product code"
# Where it installs, from its tables: Wine resolves ProgramMenuFolder and
# DesktopFolder to the user's folders whatever ALLUSERS is; Windows, with
# ALLUSERS=1, to the all-users Start menu and the public desktop. No other
# folder is the package's, so nothing goes into a user's profile.
equal "per machine: its folders" "DesktopFolder INSTALLDIR<ProgramFiles64Folder ProgramFiles64Folder ProgramMenuFolder TARGETDIR" \
  "$(table "$machine_msi" Directory | awk -F '\t' '{ print $1 ($1 == "INSTALLDIR" ? "<" $2 : "") }' | sort | tr '\n' ' ' | sed 's/ $//')"
equal "per machine: the shortcuts' folders" "DesktopShortcut:DesktopFolder StartMenuShortcut:ProgramMenuFolder" \
  "$(table "$machine_msi" Shortcut | awk -F '\t' '{ print $1 ":" $2 }' | sort | tr '\n' ' ' | sed 's/ $//')"
equal "per machine: the registry roots (2: HKLM)" 2 "$(table "$machine_msi" Registry | cut -f 2 | sort -u | tr '\n' ' ' | sed 's/ $//')"
equal "per machine: components not in the 64-bit view" "" \
  "$(table "$machine_msi" Component | awk -F '\t' 'int($4 / 256) % 2 == 0 { print $1 }')"
# An administrator's installation starts nothing (the launcher would run
# elevated): its custom actions only set properties (type 51); the
# per-user package's double-click start is checked below.
equal "per machine: custom actions that are not a property set (type 51)" "" \
  "$(table "$machine_msi" CustomAction | awk -F '\t' '$2 % 64 != 51 { print $1 " (type " $2 ")" }')"
"$build_msi" --per-machine "$work/vellomir.exe" "$version" "$site" "$work/again-machine.msi"
if ! osslsigncode extract-signature -in "$machine_msi" -out "$work/sig-machine" > /dev/null 2>&1; then
  cmp -s "$work/again-machine.msi" "$machine_msi" ||
    fail "build-msi --per-machine made other bytes than the release's per-machine .msi from the same inputs"
fi

# refused WHAT PACKAGE PROPERTY MESSAGE [MSIEXEC ARGS...]: msiexec /i of the
# package is refused at its launch conditions and changes nothing. Wine's
# silent mode logs no message, so the log shows what was found (PROPERTY set,
# unless "-") and that nothing ran after the launch conditions, and the
# package's condition on PROPERTY (on ALLUSERS for "-") says MESSAGE.
refused() {
  local what=$1 package=$2 property=$3 message=$4 last text
  shift 4
  snapshot before-refusal
  run_msiexec /i "$(win "$package")" "$@"
  ((rc != 0)) || fail "$what: msiexec succeeded"
  snapshot after-refusal
  unchanged "$what" before-refusal after-refusal
  launch_refused "$what" "$work/msi.log" "$property"
  [[ $property != - ]] || property=ALLUSERS
  text=$(table "$package" LaunchCondition | awk -F '\t' -v p="$property" '$1 ~ ("(^|[ (])" p "([ )=]|$)") { print $2 }')
  [[ $text == *"$message"* ]] || fail "$what: the condition on $property does not say: $message" "$text"
  # Beside it, the same refusal for Chinese users (its text is read on
  # screen by setup.sh).
  [[ $(grep -c . <<< "$text") == 2 && $text == *"。"* ]] ||
    fail "$what: the conditions on $property are not one English and one Chinese message" "$text"
}
# setup_entry HKCU|HKLM add|delete: the setup program's "Apps & features"
# entry, for the user or for all users, as it writes it.
setup_entry() {
  local key="$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vellomir"
  if [[ $2 == add ]]; then
    "$wine_run" reg add "$key" /v UninstallString /t REG_SZ /d '"C:\Vellomir\uninstall.exe"' /reg:64 /f > /dev/null 2>&1
  else
    "$wine_run" reg delete "$key" /reg:64 /f > /dev/null 2>&1
  fi
  settle
}

echo "== one Vellomir per Start menu: refusals before a per-machine installation"
# The key every Windows has, which the fixtures' entries go under.
"$wine_run" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' /f > /dev/null 2>&1
snapshot machine-fresh
user_package="for you alone by its Windows Installer package for one user (.msi)"
run_msiexec /i "$(win "$msi")"
status "msiexec /i of the per-user package" 0 "$rc"
refused "per machine beside the user's .msi" "$machine_msi" VELLOMIR_USER_PACKAGE "$user_package"
run_msiexec /x "$(win "$msi")"
status "msiexec /x of the per-user package" 0 "$rc"
setup_entry HKCU add
refused "per machine beside the user's setup program" "$machine_msi" VELLOMIR_SETUP \
  "Vellomir [VELLOMIR_SETUP_VERSION] is already installed for you alone by its setup program"
setup_entry HKCU delete
setup_entry HKLM add
refused "per machine beside the setup program's for all users" "$machine_msi" VELLOMIR_MACHINE_SETUP \
  "Vellomir [VELLOMIR_MACHINE_SETUP_VERSION] is already installed for all users of this computer by its setup program"
refused "per user beside the setup program's for all users" "$msi" VELLOMIR_MACHINE_SETUP "installed for all users"
setup_entry HKLM delete
refused "per machine with ALLUSERS empty" "$machine_msi" - "installs for all users" 'ALLUSERS=""'
# Its folder stays Program Files', whose files only administrators can
# change (Wine keeps no rights: the condition is what is checked).
refused "per machine with INSTALLDIR outside Program Files" "$machine_msi" INSTALLDIR "leave out INSTALLDIR" \
  'INSTALLDIR=C:\Apps\Vellomir\'
snapshot machine-refused
unchanged "the refusals and their fixtures" machine-fresh machine-refused

echo "== per-machine install"
installed_dir='C:\Program Files\Vellomir'
installed_exe="$installed_dir\\vellomir.exe"
products_key='HKLM\\Software\\Classes\\Installer\\Products'
records_root=HKLM
run_msiexec /i "$(win "$machine_msi")"
status "msiexec /i of the per-machine package" 0 "$rc"
grep -q '^Property(S): ALLUSERS = 1$' "$work/msi.log" || fail "per machine: ALLUSERS is not 1 in the log"
installed "installed per machine" "$exe" "$product_version"
machine_code=$(entries | sed 's/|.*//')
python3 "$here/wine_registry.py" "$prefix" > "$work/machine.reg"
for pair in "DisplayName=Vellomir" "Publisher=Vellomir" "URLInfoAbout=$site"; do
  grep -qxF "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$machine_code|$pair" "$work/machine.reg" ||
    fail "per machine: no HKLM entry value $pair"
done
equal "per machine: the flags under HKLM\\Software\\Vellomir" "Launcher StartMenuShortcut" \
  "$(sed -n 's/^HKLM\\Software\\Vellomir|\([A-Za-z]*\)=dword:00000001$/\1/p' "$work/machine.reg" | sort | tr '\n' ' ' | sed 's/ $//')"
equal "per machine: products registered for the machine (S-1-5-18)" 1 \
  "$(grep -o '^HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products\\[0-9A-F]*' "$work/machine.reg" | sort -u | grep -c . || true)"
equal "per machine: the program's folder" "NOTICES.txt vellomir.exe" "$(cd "$(unix "$installed_dir")" && echo *)"
snapshot machine-installed
profile_path=${user_dir#"$prefix/"}
equal "per machine: files added to the user's profile (but the Start-menu shortcut Wine puts there)" "" \
  "$(comm -13 "$work/machine-refused.files" "$work/machine-installed.files" | grep -F " $profile_path/" |
    grep -vF "${start_menu_lnk##*\\}" || true)"
equal "per machine: values added under HKCU" "" \
  "$(comm -13 "$work/machine-refused.registry" "$work/machine-installed.registry" | grep '^HKCU' || true)"
browser_not_started "a silent per-machine install"

echo "== one Vellomir per Start menu: the per-user package refused beside it"
refused "per user beside the per-machine .msi" "$msi" VELLOMIR_MACHINE_PACKAGE "installed for all users"

echo "== per machine: upgrade to $next_version with ALLUSERS=2, refused downgrade"
"$build_msi" --per-machine "$work/next.exe" "$next_version" "$site" "$work/next-machine.msi"
# ALLUSERS=2, as some deployment tools pass it: Windows Installer's choice,
# per machine.
run_msiexec /i "$(win "$work/next-machine.msi")" ALLUSERS=2
status "msiexec /i of the per-machine $next_version with ALLUSERS=2" 0 "$rc"
grep -q '^Property(S): ALLUSERS = 1$' "$work/msi.log" || fail "per machine with ALLUSERS=2: ALLUSERS is not 1 in the log"
installed "upgraded per machine" "$work/next.exe" "$next_version.0"
refused "per machine: downgrade to $version" "$machine_msi" VELLOMIR_NEWER \
  "A newer version of Vellomir ([VELLOMIR_INSTALLED_VERSION]) is already installed. Uninstall it first to install this older version ($product_version)."
installed "per machine, after the refused downgrade" "$work/next.exe" "$next_version.0"

echo "== per-machine uninstall"
run_msiexec /x "$(win "$work/next-machine.msi")"
status "msiexec /x of the per-machine package" 0 "$rc"
equal "entries after uninstalling per machine" "" "$(entries)"
equal "the version detection reads after uninstalling per machine" "" "$(recorded_version "$records_root")"
snapshot machine-removed
machine_allowed='^(d drive_c/windows/Installer|HKLM\\Software\\Classes\\Installer(\\(Features|Products|UpgradeCodes))?|HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\(UpgradeCodes|UserData(\\S-1-5-18(\\(Components|Products))?)?))$'
for kind in files registry; do
  equal "per machine: $kind the uninstall left behind" "" \
    "$(comm -13 "$work/machine-refused.$kind" "$work/machine-removed.$kind" | grep -vE "$machine_allowed" || true)"
  equal "per machine: $kind of others the uninstall removed" "" \
    "$(comm -23 "$work/machine-refused.$kind" "$work/machine-removed.$kind")"
done

finish installer
