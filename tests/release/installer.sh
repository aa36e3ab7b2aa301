#!/bin/bash
# Checks of a release's Windows Installer package, installed as a user and
# an administrator would, by Wine's msiexec in a fresh prefix of its own:
#
#   - the package holds dist/'s vellomir.exe byte for byte, needs no
#     elevation, and two builds of it are byte-identical;
#   - a silent install (with a log) puts the launcher in the user's local
#     programs folder, a Start-menu shortcut "Vellomir" with the launcher's
#     own icon pointing at it, no desktop shortcut, and one entry in the
#     installed-programs list with name, version, publisher, icon and links;
#   - starting the shortcut as a user does (`start` on the .lnk) starts the
#     browser (a stand-in where Edge installs) with --app= and the site;
#   - the same package again repairs a damaged installation; a rebuilt
#     package of the same version replaces it;
#   - a newer version (built here with build-msi, with DESKTOPSHORTCUT=1)
#     replaces it in place: one entry, the new version and executable, a
#     desktop shortcut; an older version, or ALLUSERS=1, is refused with a
#     non-zero status and changes nothing;
#   - uninstalling leaves no file, folder, shortcut or registry value of
#     ours and keeps everything else (another program's files included).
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
msi=$dist/vellomir-$version-x64.msi
exe=$dist/vellomir.exe
[[ -f $msi && -f $exe ]] || { echo "installer: no $msi or $exe" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-installer.XXXXXX")
prefix=$work/prefix
export VELLOMIR_WINEPREFIX=$prefix
# winemenubuilder would copy every shortcut into the desktop menus of
# whoever runs the check.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
. "$here/../lib.sh"
cleanup() {
  if [[ -d $prefix ]]; then "$wine_run" --server -k 2> /dev/null || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT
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
equal "files in the package" "Programs/Vellomir/vellomir.exe" "$(cd "$work/extracted" && find . -type f | sed 's|^\./||')"
cmp -s "$work/extracted/Programs/Vellomir/vellomir.exe" "$exe" ||
  fail "the package's vellomir.exe is not dist/vellomir.exe"
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v p="$2" '$1 == p { print $2 }'; }
equal "ProductVersion" "$product_version" "$(property "$msi" ProductVersion)"
equal "ProductName" "Vellomir" "$(property "$msi" ProductName)"
equal "ALLUSERS (absent: per user)" "" "$(property "$msi" ALLUSERS)"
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
a missing executable|1|$work/missing.exe|$version|$work/refused/x.msi|no readable executable
a version without a number|1|$exe|v1.0|$work/refused/x.msi|cannot name the package
a major version of 256|1|$exe|256.0|$work/refused/x.msi|255.255.65535
a build number of 65536|1|$exe|1.0.65536|$work/refused/x.msi|255.255.65535
a number of twenty digits|1|$exe|1.99999999999999999999|$work/refused/x.msi|255.255.65535
an output not named .msi|1|$exe|$version|$work/refused/x.exe|.msi
an output in a missing folder|1|$exe|$version|$work/refused/none/x.msi|no folder
EOF

# --- a fresh user's prefix ---------------------------------------------------
"$root/scripts/wine-prefix" "$prefix"
IFS='|' read -r profile local_app_data app_data < <(wine_text cmd /c 'echo %USERPROFILE%^|%LOCALAPPDATA%^|%APPDATA%')
[[ $profile == C:\\* && $local_app_data == C:\\* && $app_data == C:\\* ]] ||
  { echo "installer: cannot tell the user's folders from Wine: [$profile|$local_app_data|$app_data]" >&2; exit 1; }
# Paths without a Wine start each: C: is the prefix's drive_c (Z: is win's).
unix() { local p=${1//\\//}; case $p in C:/*) printf '%s' "$prefix/drive_c/${p#C:/}" ;; *) return 1 ;; esac; }
user_dir=$(unix "$profile")
[[ -d $user_dir ]] || { echo "installer: no user folder at $user_dir" >&2; exit 1; }
installed_exe="$local_app_data\\Programs\\Vellomir\\vellomir.exe"
start_menu_lnk="$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\Vellomir.lnk"
desktop_lnk="$profile\\Desktop\\Vellomir.lnk"
# Wine links the user's Desktop and documents folders to this machine's
# home: made real folders here, holding what Windows keeps in them.
for link in "$user_dir"/*; do
  [[ -L $link ]] || continue
  rm -- "$link"
  mkdir -- "$link"
  printf '[.ShellClassInfo]\r\n' > "$link/desktop.ini"
done
# Another program's things, which must stay.
mkdir -p "$(unix "$app_data\\Microsoft\\Windows\\Start Menu\\Programs")"
printf 'not ours\n' > "$(unix "$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\Other.lnk")"
"$wine_run" reg add 'HKCU\Software\Other' /v Setting /t REG_SZ /d kept /f > /dev/null 2>&1
settle

# run_msiexec ARGS...: runs msiexec silently with a verbose log in $work/msi.log;
# status in $rc.
run_msiexec() {
  rm -f -- "$work/msi.log"
  run_program "$wine_run" msiexec "$@" /qn /l*v "$(win "$work/msi.log")"
  settle
}

# Snapshot NAME: every file and folder of the prefix's drive (type, size,
# path) and every registry key and value, once Wine has saved its registry.
# Left out: Wine's own device bookkeeping, which it rewrites at every start.
snapshot() {
  settle
  (cd "$prefix" && find drive_c -printf '%y %s %p\n' | sed 's/^d [0-9]* /d /' | sort) > "$work/$1.files"
  python3 "$here/wine_registry.py" "$prefix" |
    grep -vE '^HKLM\\System\\CurrentControlSet\\(Control\\Class|Enum|Control\\Video)\\' |
    sort > "$work/$1.registry"
}
# unchanged WHAT BEFORE AFTER: two snapshots agree.
unchanged() {
  local kind d
  for kind in files registry; do
    d=$(diff "$work/$2.$kind" "$work/$3.$kind" || true)
    [[ -z $d ]] || fail "$1: the prefix's $kind changed" "$d"
  done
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
# lnk WINDOWS_PATH: the shortcut's fields, "key value" lines, in $work/lnk.
lnk() { python3 "$here/lnk.py" "$(unix "$1")" > "$work/lnk"; }
lnk_field() { sed -n "s/^$1 //p" "$work/lnk"; }

# installed WHAT EXE VERSION: exactly one entry, of this version, with the
# launcher in place and the Start-menu shortcut pointing at it.
installed() {
  local what=$1 want_exe=$2 want_version=$3 list code
  list=$(entries)
  equal "$what: entries named Vellomir" 1 "$(grep -c . <<< "$list" || true)"
  code=${list%%|*}
  equal "$what: DisplayVersion" "$want_version" "$(arp "$code" DisplayVersion)"
  cmp -s "$(unix "$installed_exe")" "$want_exe" || fail "$what: the installed vellomir.exe is not the package's"
  points_at_launcher "$what: the Start-menu shortcut" "$start_menu_lnk"
}

# points_at_launcher WHAT LNK: the shortcut exists and its target is the
# installed launcher.
points_at_launcher() {
  if [[ -f $(unix "$2") ]]; then
    lnk "$2"
    equal "$1's target" "$installed_exe" "$(lnk_field target)"
  else
    fail "$1: none at $2"
  fi
}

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
equal "the program's folder" "vellomir.exe" "$(ls "$(dirname "$(unix "$installed_exe")")")"

# The shortcut's icon and the entry's: the launcher's own icon images.
lnk "$start_menu_lnk"
equal "the shortcut's working folder" "$local_app_data\\Programs\\Vellomir\\" "$(lnk_field workdir)"
icon=$(lnk_field icon)
equal "the shortcut's icon index" 0 "${icon##*,}"
product_icon=$(python3 "$here/wine_registry.py" "$prefix" |
  sed -n 's/^HKCU\\Software\\Microsoft\\Installer\\Products\\[0-9A-F]*|ProductIcon=//p')
equal "the entry's icon is the shortcut's" "${icon%,*}" "$product_icon"
icon_file=$(unix "${icon%,*}")
wrestool -x --type=14 --name=1 "$exe" > "$work/exe.ico"
exe_images=$(icotool -l "$work/exe.ico" | grep -c . || true)
equal "images in the shortcut's icon" "$exe_images" "$(icotool -l "$icon_file" 2> /dev/null | grep -c . || true)"
for ((i = 0; i < exe_images; i++)); do
  cmp -s <(convert "$work/exe.ico[$i]" -depth 8 rgba:-) <(convert "$icon_file[$i]" -depth 8 rgba:- 2> /dev/null) ||
    fail "the shortcut's icon image $i is not the launcher's"
done

echo "== the shortcut, started as a user does"
edge=$(unix 'C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe')
# Removed again afterwards: the topmost folder made for it.
made=$(dirname "$edge")
while [[ ! -e $(dirname "$made") ]]; do made=$(dirname "$made"); done
[[ ! -e $made ]] || { echo "installer: the prefix already holds $made" >&2; exit 1; }
install_recorder "$edge"
run_program "$wine_run" start "$start_menu_lnk"
status "start Vellomir.lnk" 0 "$rc"
recorded "the shortcut" "$edge" "--app=$site"
settle
rm -rf -- "$made"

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
points_at_launcher "the desktop shortcut with DESKTOPSHORTCUT=1" "$desktop_lnk"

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
EOF

# --- uninstall ---------------------------------------------------------------
echo "== silent uninstall"
run_msiexec /x "$(win "$work/next.msi")"
status "msiexec /x /qn" 0 "$rc"
equal "entries after uninstalling" "" "$(entries)"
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

finish installer
