#!/bin/bash
# Checks of a release's setup program, run as a user runs it, in a fresh Wine
# prefix of its own on a private X display, keys pressed with xdotool:
#
#   - build-setup makes the same bytes again from the same inputs, and
#     refuses an operator's mistakes (an insecure output name among them)
#     with one message, leaving nothing;
#   - clicked through in Simplified Chinese (LC_ALL=zh_CN.UTF-8) and in
#     English, each page titled in that language and photographed into
#     SHOTS_DIR: it installs the launcher, its notices and uninstaller in the
#     user's local programs folder, a Start-menu shortcut with the launcher's
#     icon, a desktop shortcut only when chosen, and one "Apps & features"
#     entry with every value; "Run Vellomir" left checked starts the
#     installed launcher (the stand-in browser gets --app=SITE), cleared it
#     starts nothing;
#   - silently (/S): installs, upgrades in place (versions compared field by
#     field as numbers, the same version rebuilt replaces it), refuses a
#     downgrade with status 2 and no change, and its quiet uninstall command
#     leaves nothing of ours behind and keeps everything else;
#   - with the .msi installed the setup program is refused (silently and
#     with its message on screen), and with the setup program installed the
#     .msi is: nothing changes.
#
#   setup.sh DIST_DIR VERSION SITE SHOTS_DIR
#
# Ends with "setup: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

dist=$(cd "$1" && pwd) version=$2 site=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build_setup=$root/desktop/weblauncher/packaging/windows/build-setup
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
setup=$dist/$(output_name setup "$version")
msi=$dist/$(output_name msi "$version")
exe=$dist/vellomir.exe
[[ -f $setup && -f $msi && -f $exe ]] || { echo "setup: no $setup, $msi or $exe" >&2; exit 1; }
# shellcheck source=desktop/weblauncher/packaging/version-rule.sh
. "$root/desktop/weblauncher/packaging/version-rule.sh"
display_version=$(installer_version "$version")

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-setup-check.XXXXXX")
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# shellcheck source=tests/release/wine-user.sh
. "$here/wine-user.sh"
setup_pid=
cleanup() {
  [[ -z $setup_pid ]] || kill "$setup_pid" 2> /dev/null || true
  if [[ -d $prefix ]]; then "$wine_run" --server -k 2> /dev/null || true; fi
  [[ -z ${xvfb_pid:-} ]] || kill "$xvfb_pid" 2> /dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT
start_display
rm -rf -- "$shots"
mkdir -p -- "$shots"

# --- build-setup ---------------------------------------------------------------
echo "== build-setup"
cp "$exe" "$work/vellomir.exe"
"$build_setup" "$work/vellomir.exe" "$version" "$site" "$work/again-setup.exe"
if ! osslsigncode extract-signature -in "$setup" -out "$work/sig" > /dev/null 2>&1; then
  cmp -s "$work/again-setup.exe" "$setup" || fail "build-setup made other bytes than the release's setup program"
fi
mkdir "$work/refused"
# Another build's uninstaller (for another site), signed with a throwaway key.
"$build_setup" --uninstaller "$exe" "$version" "${site}other/" "$work/uninstaller.exe"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vellomir setup check" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/signer.key" -out "$work/signer.pem" 2> /dev/null
osslsigncode sign -certs "$work/signer.pem" -key "$work/signer.key" -h sha256 \
  -in "$work/uninstaller.exe" -out "$work/signed-uninstaller.exe" > /dev/null
while IFS='|' read -r -u 3 what ver output message options; do
  # shellcheck disable=SC2086  # the options are words
  run_program "$build_setup" $options "$exe" "$ver" "$site" "$output"
  ((rc != 0)) || fail "build-setup with $what: status 0"
  grep -qF -- "$message" "$work/err" || fail "build-setup with $what: no message saying: $message" "$(cat "$work/err")"
  [[ -z $(ls -A "$work/refused") ]] || fail "build-setup with $what: left files" "$(ls -A "$work/refused")"
  rm -rf -- "$work/refused" && mkdir "$work/refused"
done 3<< EOF
a version without a number|v1.0|$work/refused/x-setup.exe|cannot name the setup program|
a major version of 256|256.0|$work/refused/x-setup.exe|255.255.65535|
an output not named .exe|$version|$work/refused/x.msi|.exe|
an output in a missing folder|$version|$work/refused/none/x-setup.exe|no folder|
the name setup.exe, which Windows starts with compatibility shims|$version|$work/refused/setup.exe|Insecure filename|
an unsigned uninstaller as the signed one|$version|$work/refused/x-setup.exe|no signature to remove|--signed-uninstaller $exe
another uninstaller as the signed one|$version|$work/refused/x-setup.exe|not this build's uninstaller|--signed-uninstaller $work/signed-uninstaller.exe
EOF

# --- the user's prefix -----------------------------------------------------------
user_prefix

# Wine writes the language of whichever program starts into the registry
# (code pages, fonts, names): not the setup program's doing.
snapshot_skip='^HK(CU\\Control Panel\\International|CU\\Keyboard Layout|CU\\Software\\Wine\\Fonts|LM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\(FontLink|FontSubstitutes)|LM\\System\\CurrentControlSet\\(Control\\FontAssoc|Control\\Nls|Control\\TimeZoneInformation|Hardware Profiles))'

# uninstalled WHAT: the prefix is the "fresh" snapshot again, but for the
# uninstaller's copy of itself in the user's Temp folder, which ran the
# uninstall and cannot delete itself: Windows deletes it at its next start,
# as the Session Manager's pending operations ask.
uninstalled() {
  local temp_copy='^(d|f [0-9]+) drive_c/users/[^/]*/Temp/~nsu[0-9A-F]*\.tmp(/Un\.exe)?$' pending copies copy name
  snapshot removed
  copies=$(comm -13 "$work/fresh.files" "$work/removed.files" | grep -E "$temp_copy" | sed -n 's|^f [0-9]* drive_c/||p' || true)
  pending=$(grep -F 'Session Manager|PendingFileRenameOperations=' "$work/removed.registry" || true)
  for copy in $copies; do
    [[ $pending == *"${copy//\//\\\\}"* ]] || fail "$1: the uninstaller's copy $copy is not deleted at the next start" "$pending"
  done
  for name in fresh removed; do
    grep -vE "$temp_copy" "$work/$name.files" > "$work/$name-kept.files" || true
    grep -vF 'Session Manager|PendingFileRenameOperations=' "$work/$name.registry" > "$work/$name-kept.registry" || true
  done
  unchanged "$1" fresh-kept removed-kept
}

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellomir'
# entry NAME: a value of the setup program's "Apps & features" entry.
entry() {
  python3 "$here/wine_registry.py" "$prefix" | grep -F "$uninstall_key|$1=" | head -n 1 | sed 's/^[^|]*|[^=]*=//'
}
# entries: how many "Apps & features" entries are named Vellomir.
entries() {
  python3 "$here/wine_registry.py" "$prefix" |
    grep -cE '^HK(CU|LM)\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\[^|]*\|DisplayName=Vellomir$' || true
}

# installed WHAT EXE VERSION: one entry, of this version, with the launcher,
# its notices and the uninstaller in place, and the Start-menu shortcut.
installed() {
  local what=$1 folder
  folder=$(unix "$installed_dir")
  equal "$what: entries named Vellomir" 1 "$(entries)"
  equal "$what: DisplayVersion" "$3" "$(entry DisplayVersion)"
  equal "$what: the program's folder" "NOTICES.txt uninstall.exe vellomir.exe" "$(cd "$folder" 2> /dev/null && echo *)"
  cmp -s "$folder/vellomir.exe" "$2" || fail "$what: the installed vellomir.exe is not the setup program's"
  sed 's/$/\r/' "$root/desktop/weblauncher/packaging/licence/NOTICES-windows.txt" |
    cmp -s - "$folder/NOTICES.txt" || fail "$what: NOTICES.txt is not the notices with CRLF line ends"
  points_at_launcher "$what: the Start-menu shortcut" "$start_menu_lnk" "$installed_exe"
}

# The entry's values, as "Apps & features" and scripts read them.
entry_values() {
  local name want size
  while IFS='|' read -r -u 3 name want; do
    equal "entry value $name" "$want" "$(entry "$name")"
  done 3<< EOF
DisplayName|Vellomir
DisplayVersion|$display_version
Publisher|Vellomir
DisplayIcon|$installed_exe,0
UninstallString|"$installed_dir\\uninstall.exe"
QuietUninstallString|"$installed_dir\\uninstall.exe" /S
InstallLocation|$installed_dir
URLInfoAbout|$site
HelpLink|$site
NoModify|dword:00000001
NoRepair|dword:00000001
EOF
  # In KiB: at least what the three files hold.
  size=$(du -k --apparent-size -c "$(unix "$installed_dir")"/* 2> /dev/null | tail -n 1 | cut -f1 || true)
  want=$(entry EstimatedSize)
  [[ $want == dword:* ]] && (($((16#${want#dword:})) >= size - 3)) ||
    fail "entry value EstimatedSize: [$want] for $size KiB of files"
}

# quiet_uninstall WHAT: runs the entry's quiet uninstall command as a script
# would (the quoted program, then its arguments); it must end with status 0.
quiet_uninstall() {
  local command
  command=$(entry QuietUninstallString)
  [[ $command =~ ^\"([^\"]+)\"\ (.*)$ ]] || { fail "$1: the QuietUninstallString: [$command]"; return; }
  # shellcheck disable=SC2086  # the arguments are words
  run_program "$wine_run" "${BASH_REMATCH[1]}" ${BASH_REMATCH[2]}
  status "$1: the quiet uninstall command" 0 "$rc"
  settle
}

# --- clicked through ----------------------------------------------------------------
# setup_ended WHAT: waits for the setup program started in the background
# to end; its status in $rc. One still running (a page nobody answers) is
# a failure, and stopped. The bound only keeps a broken check from hanging.
setup_ended() {
  local _
  for _ in $(seq 600); do
    kill -0 "$setup_pid" 2> /dev/null || break
    sleep 0.2
  done
  if kill -0 "$setup_pid" 2> /dev/null; then
    fail "$1: the setup program is still running" "$(xdotool search --name . getwindowname %@ 2> /dev/null)"
    import -window root "$shots/still-running.png"
    kill "$setup_pid" 2> /dev/null || true
  fi
  set +e
  wait "$setup_pid"
  rc=$?
  set -e
  setup_pid=
}

# await_window TITLE: the id of the visible window titled exactly TITLE, in
# $window, once it shows; empty if none does. (xdotool's own search reads
# the Latin-1 title, where Wine leaves a "?" for each Chinese letter.) The
# bound only keeps a broken check from hanging; nothing is timed.
await_window() {
  local _ id
  window=
  for _ in $(seq 600); do
    for id in $(xdotool search --onlyvisible --name '^Vellomir' 2> /dev/null); do
      if [[ $(xdotool getwindowname "$id" 2> /dev/null) == "$1" ]]; then
        window=$id
        return
      fi
    done
    sleep 0.2
  done
}

# click_through LANGUAGE CHOICES: runs the release's setup program with the
# user's language LANGUAGE (zh or en), pressing Return on each page; CHOICES
# holds "desktop" to tick the desktop shortcut (Alt+D, its key) and
# "no-run" to clear "Run Vellomir" (Alt+R). Each page is awaited by its
# title and photographed. The program's status is in $rc.
click_through() {
  local lang=$1 choices=$2 locale caption window page
  case $lang in
  zh) locale=zh_CN.UTF-8 caption='Vellomir 安装' ;;
  en) locale=en_US.UTF-8 caption='Vellomir Setup' ;;
  esac
  LC_ALL=$locale "$wine_run" "$(win "$setup")" > "$work/out" 2> "$work/err" &
  setup_pid=$!
  local -a pages=("welcome|$caption" "options|$caption: $([[ $lang == zh ]] && echo 安装选项 || echo Installation Options)"
    "finish|$caption: $([[ $lang == zh ]] && echo 已完成 || echo Completed)")
  for page in "${pages[@]}"; do
    await_window "${page#*|}"
    if [[ -z $window ]]; then
      fail "$lang: no window titled '${page#*|}'" "$(xdotool search --name . getwindowname %@ 2> /dev/null)"
      import -window root "$shots/$lang-missing-${page%%|*}.png"
      kill "$setup_pid" 2> /dev/null || true
      wait "$setup_pid" 2> /dev/null || true
      setup_pid=
      rc=1
      return
    fi
    case ${page%%|*} in
    options) [[ $choices != *desktop* ]] || xdotool key --window "$window" alt+d 2> /dev/null ;;
    finish) [[ $choices != *no-run* ]] || xdotool key --window "$window" alt+r 2> /dev/null ;;
    esac
    import -window root "$shots/$lang-${page%%|*}.png"
    xdotool key --window "$window" Return 2> /dev/null
  done
  setup_ended "$lang: the last page's Finish"
}

echo "== clicked through in Chinese: Run Vellomir checked, no desktop shortcut"
snapshot fresh
click_through zh ""
status "the setup program, in Chinese" 0 "$rc"
browser_started "Run Vellomir on the last page"
installed "installed in Chinese" "$exe" "$display_version"
entry_values
[[ ! -e $(unix "$desktop_lnk") ]] || fail "a desktop shortcut that was not chosen"
quiet_uninstall "after the Chinese install"
uninstalled "installed, started and uninstalled"

echo "== clicked through in English: a desktop shortcut, Run Vellomir cleared"
snapshot fresh
click_through en "desktop no-run"
status "the setup program, in English" 0 "$rc"
no_browser "Run Vellomir cleared"
installed "installed in English" "$exe" "$display_version"
points_at_launcher "the desktop shortcut" "$desktop_lnk" "$installed_exe"
quiet_uninstall "after the English install"
uninstalled "installed with a desktop shortcut and uninstalled"

# --- silent, versions -----------------------------------------------------------------
echo "== silent installs, upgrades and refused downgrades"
snapshot fresh
# Setup programs of other versions, each holding other bytes as its launcher.
# The last one's address holds dollar signs, which NSIS would expand.
dollar_site=${site}a\$0b\$\$c/
for v in 9.1 10.0 10.0.0~rebuilt; do
  { cat "$exe"; printf '%s' "$v"; } > "$work/$v.exe"
  v_site=$site
  [[ $v != *rebuilt ]] || v_site=$dollar_site
  "$build_setup" "$work/$v.exe" "$v" "$v_site" "$work/$v-setup.exe"
done
# WHAT | SETUP | STATUS | INSTALLED VERSION AFTERWARDS | ITS LAUNCHER
while IFS='|' read -r -u 3 what program want version launcher; do
  snapshot before
  run_program "$wine_run" "$(win "$program")" /S
  settle
  status "$what" "$want" "$rc"
  installed "$what" "$launcher" "$version"
  if ((want != 0)); then
    snapshot after
    unchanged "$what" before after
  fi
done 3<< EOF
a silent install of the release's|$setup|0|$display_version|$exe
an upgrade to 9.1|$work/9.1-setup.exe|0|9.1.0|$work/9.1.exe
an upgrade to 10.0, newer as a number|$work/10.0-setup.exe|0|10.0.0|$work/10.0.exe
the same version rebuilt|$work/10.0.0~rebuilt-setup.exe|0|10.0.0|$work/10.0.0~rebuilt.exe
a downgrade to 9.1|$work/9.1-setup.exe|2|10.0.0|$work/10.0.0~rebuilt.exe
a downgrade to the release's|$setup|2|10.0.0|$work/10.0.0~rebuilt.exe
EOF
equal "the link of an address with dollar signs" "$dollar_site" "$(entry URLInfoAbout)"
quiet_uninstall "after the upgrades"
uninstalled "installed, upgraded and uninstalled"

# --- one Vellomir per user ----------------------------------------------------------
echo "== the .msi installed: the setup program is refused"
snapshot fresh
run_program "$wine_run" msiexec /i "$(win "$msi")" /qn
status "msiexec /i /qn" 0 "$rc"
snapshot msi
run_program "$wine_run" "$(win "$setup")" /S
settle
((rc != 0)) || fail "the setup program /S over the .msi: status 0"
# As a user sees it: the message, then nothing changed.
LC_ALL=zh_CN.UTF-8 "$wine_run" "$(win "$setup")" > "$work/out" 2> "$work/err" &
setup_pid=$!
await_window 'Vellomir 安装'
if [[ -z $window ]]; then
  fail "the setup program over the .msi shows no message"
else
  import -window root "$shots/zh-msi-installed.png"
  xdotool key --window "$window" Return 2> /dev/null
fi
setup_ended "the message over the .msi"
((rc != 0)) || fail "the setup program over the .msi, on screen: status 0"
snapshot msi-after
unchanged "the setup program over the .msi" msi msi-after
run_program "$wine_run" msiexec /x "$(win "$msi")" /qn
status "msiexec /x /qn" 0 "$rc"

echo "== the setup program installed: the .msi is refused"
run_program "$wine_run" "$(win "$setup")" /S
settle
status "the setup program /S" 0 "$rc"
snapshot setup
run_program "$wine_run" msiexec /i "$(win "$msi")" /qn
((rc != 0)) || fail "msiexec /i over the setup program: status 0"
snapshot setup-after
unchanged "the .msi over the setup program" setup setup-after
quiet_uninstall "after the refused .msi"

finish setup
