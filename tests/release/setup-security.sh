#!/bin/bash
# Checks of the setup program and its uninstaller as a local attacker meets
# them, in a fresh Wine prefix of their own on a private X display:
#
#   - a program planted under every name a Windows command might start by
#     search (ping, cmd, timeout, …, .exe and .com) in the user's Temp and
#     in C:\Windows\Temp (Temp of a deployment tool running as SYSTEM): none
#     runs at an install and uninstall for the user, for everyone (Temp
#     then SYSTEM's), or handed over to a run as an administrator;
#   - for everyone, /D outside Program Files (or an upgrade of an
#     installation there) is refused with status 2 and its reason, and
#     changes nothing; a folder below Program Files installs;
#   - the hand-over to a run as an administrator, run by a test build
#     (build-setup --test-standard-user): the first run's status is the
#     elevated run's, installed (0), refused in the wizard (2), not written
#     (3); its /LOG, a file or a link to a file elsewhere, ends with every
#     line of both runs, the link's target untouched; the release's own
#     setup program has no such setting;
#   - an uninstaller with administrator rights pointed at a folder of the
#     user's holding files of our names (a copy of it there, run in place
#     or from Temp; _?= naming that folder) is refused with status 2 and
#     changes nothing there nor in the installation for everyone;
#   - links at every staging name (*.new, *.old) at a first install, an
#     upgrade and an uninstall: removed as links, their targets untouched;
#   - the size of the installation counts nothing below its folder.
#
# Wine runs everything as an administrator and keeps no file rights: that
# only administrators can change what is below Program Files, and UAC's
# question, are Windows' own. The per-machine .msi's folder and actions are
# checked from its tables, by installer.sh.
#
#   setup-security.sh DIST_DIR VERSION SITE
#
# Ends with "setup-security: ok" or the number of failures; exits 1 on any
# failure.
set -euo pipefail
export LC_ALL=C

dist=$(cd "$1" && pwd) version=$2 site=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build_setup=$root/desktop/weblauncher/packaging/windows/build-setup
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
setup=$dist/$(output_name setup "$version")
msi=$dist/$(output_name msi "$version")
machine_msi=$dist/$(output_name msimachine "$version")
exe=$dist/vellomir.exe
[[ -f $setup && -f $exe ]] || { echo "setup-security: no $setup or $exe" >&2; exit 1; }
# shellcheck source=desktop/weblauncher/packaging/version-rule.sh
. "$root/desktop/weblauncher/packaging/version-rule.sh"
display_version=$(installer_version "$version")

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-setup-security.XXXXXX")
shots=$work/shots
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# shellcheck source=tests/release/wine-user.sh
. "$here/wine-user.sh"
# shellcheck source=tests/release/setup-lib.sh
. "$here/setup-lib.sh"
setup_pid=
frozen=
cleanup() {
  [[ -z $setup_pid ]] || kill "$setup_pid" 2> /dev/null || true
  [[ -z $frozen ]] || chattr -i -- "$frozen" 2> /dev/null || true
  if [[ -d $prefix ]]; then "$wine_run" --server -k 2> /dev/null || true; fi
  [[ -z ${xvfb_pid:-} ]] || kill "$xvfb_pid" 2> /dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT
start_display
mkdir -p -- "$shots"

# The test build, which takes itself for a standard user when asked to, and
# an upgrade of the release (other bytes as its launcher).
test_setup=$work/test-setup.exe
"$build_setup" --test-standard-user "$exe" "$version" "$site" "$test_setup"
{ cat "$exe"; printf 'next'; } > "$work/9.1.exe"
"$build_setup" "$work/9.1.exe" 9.1 "$site" "$work/9.1-setup.exe"

user_prefix
shown_dir=${local_app_data//\\/\\\\}\\\\Programs\\\\Vellomir
user_paths=("$installed_dir" "$installed_exe" "$start_menu_lnk" "$desktop_lnk" "$uninstall_key")
user_temp=$(wine_text cmd /c 'echo %TEMP%')
system_temp='C:\windows\temp'
[[ $user_temp == C:\\* && -d $(unix "$system_temp") ]] ||
  { echo "setup-security: no Temp folders: [$user_temp] [$system_temp]" >&2; exit 1; }

# handed_over PROGRAM ARGS...: PROGRAM run as a standard user (the test
# build's setting), status in $rc.
handed_over() { VELLOMIR_TEST_STANDARD_USER=1 run_program "$wine_run" "$@"; }
# log_lines LOG: the /LOG file as UTF-8 lines.
log_lines() { iconv -f UTF-16 -t UTF-8 "$1" 2> /dev/null | tr -d '\r'; }

# --- no program found by search -----------------------------------------------------
# Names a command line could start by search, in cmd's order (.com first).
planted_names=(ping cmd timeout choice reg where tasklist taskkill find findstr more sort rundll32 regsvr32
  msiexec powershell waitfor schtasks sc net icacls takeown)
plant() {
  local dir name ext
  for dir in "$user_temp" "$system_temp"; do
    for name in "${planted_names[@]}"; do
      for ext in exe com; do install_recorder "$(unix "$dir\\$name.$ext")"; done
    done
  done
}
# planted_ran WHAT: none of the planted programs ran; they are removed.
planted_ran() {
  local dir ran
  settle
  for dir in "$user_temp" "$system_temp"; do
    ran=$(cd "$(unix "$dir")" && ls -- *.args.done 2> /dev/null || true)
    [[ -z $ran ]] || fail "$1: programs planted in $dir ran" "$ran"
    for name in "${planted_names[@]}"; do rm -f -- "$(unix "$dir\\$name")".{exe,com}*; done
  done
}
# A deployment tool running as SYSTEM: Temp is C:\Windows\Temp.
temp_key='HKCU\Environment'
as_system_temp() {
  local name
  for name in TEMP TMP; do
    "$wine_run" reg add "$temp_key" /v "$name" /t REG_SZ /d "$system_temp" /f > /dev/null 2>&1
  done
}
user_temp_again() {
  local name
  for name in TEMP TMP; do
    "$wine_run" reg add "$temp_key" /v "$name" /t REG_SZ /d "$user_temp" /f > /dev/null 2>&1
  done
}
quiet_uninstall_handed_over() {
  local command
  command=$(entry QuietUninstallString) || { fail "$1: no QuietUninstallString"; return; }
  [[ $command =~ ^\"([^\"]+)\"\ (.*)$ ]] || { fail "$1: the QuietUninstallString: [$command]"; return; }
  # shellcheck disable=SC2086  # the arguments are words
  handed_over "${BASH_REMATCH[1]}" ${BASH_REMATCH[2]}
  status "$1: the quiet uninstall command, handed over" 0 "$rc"
}

echo "== programs planted in Temp under names a command might search for"
snapshot fresh
# WHAT | BEFORE | INSTALL (switches) | HOW IT IS STARTED | UNINSTALL | AFTER
while IFS='|' read -r -u 3 what before switches how remove after; do
  $before
  plant
  if [[ $how == handed_over ]]; then
    handed_over "$(win "$test_setup")" /S $switches
  else
    run_program "$wine_run" "$(win "$setup")" /S $switches
  fi
  settle
  status "$what: installed" 0 "$rc"
  [[ $switches != /ALLUSERS ]] || for_everyone
  $remove "$what"
  settle
  for_me
  $after
  planted_ran "$what"
  snapshot after
  unchanged "$what: installed and uninstalled" fresh after
done 3<< EOF
for the user|nothing||run_program|quiet_uninstall|nothing
for everyone, Temp as SYSTEM's|as_system_temp|/ALLUSERS|run_program|quiet_uninstall|user_temp_again
for everyone, handed over to a run as an administrator|nothing|/ALLUSERS|handed_over|quiet_uninstall_handed_over|nothing
EOF

# --- for everyone: below Program Files only ---------------------------------------------
machine_entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellomir'
# An earlier release's installation for everyone in C:\Apps\Vellomir, as
# its entry says.
entry_in_apps() {
  "$wine_run" reg add "$machine_entry" /v DisplayVersion /d 1.0.0 /reg:64 /f > /dev/null 2>&1
  "$wine_run" reg add "$machine_entry" /v InstallLocation /d 'C:\Apps\Vellomir' /reg:64 /f > /dev/null 2>&1
}
entry_in_apps_gone() { "$wine_run" reg delete "$machine_entry" /reg:64 /f > /dev/null 2>&1; }
echo "== for everyone, /D outside Program Files"
mkdir -- "$prefix/drive_c/Apps"
# WHAT | BEFORE | /D | STATUS | FOLDER NAMED IN THE REFUSAL | AFTER
while IFS='|' read -r -u 3 what before folder want named after; do
  $before
  snapshot before
  rm -f -- "$work/case.log"
  # Through cmd, as a person types it: /D unquoted, spaces and all.
  run_program "$wine_run" cmd /c "$(win "$setup") /S /ALLUSERS /LOG=$(win "$work/case.log")${folder:+ /D=$folder}"
  settle
  status "$what" "$want" "$rc"
  if ((want == 0)); then
    for_everyone
    installed_dir=$folder installed_exe=$folder\\vellomir.exe
    installed "$what" "$exe" "$display_version"
    quiet_uninstall "$what"
    for_me
  else
    log_lines "$work/case.log" | grep -qF -- "installs only in a folder below C:\\Program Files, whose files only administrators can change, and $named is not one" ||
      fail "$what: the log gives no reason naming $named" "$(log_lines "$work/case.log")"
    snapshot after
    unchanged "$what" before after
  fi
  $after
done 3<< EOF
a folder of the user's|nothing|C:\\Apps\\Vellomir|2|C:\\Apps\\Vellomir|nothing
a folder that does not exist yet|nothing|C:\\Vellomir|2|C:\\Vellomir|nothing
a way out of Program Files|nothing|C:\\Program Files\\..\\Apps\\Vellomir|2|C:\\Program Files\\..\\Apps\\Vellomir|nothing
Program Files itself|nothing|C:\\Program Files|2|C:\\Program Files|nothing
a folder whose name starts as Program Files'|nothing|C:\\Program Files (x86)\\Vellomir|2|C:\\Program Files (x86)\\Vellomir|nothing
an upgrade of an installation outside Program Files|entry_in_apps||2|C:\\Apps\\Vellomir|entry_in_apps_gone
a folder below Program Files|nothing|C:\\Program Files\\Tools\\Vellomir|0||nothing
EOF
# The uninstall removed C:\Program Files\Tools, which the installation made;
# C:\Apps is this check's own.
[[ ! -e "$prefix/drive_c/Program Files/Tools" ]] ||
  fail "the uninstall left the folder the installation made: C:\\Program Files\\Tools"
rmdir -- "$prefix/drive_c/Apps" 2> /dev/null || fail "folders left after the /D cases" "$(ls -A "$prefix/drive_c/Apps" 2>&1)"

# --- the hand-over --------------------------------------------------------------------
# freeze / thaw: the folder for everyone exists and cannot be written.
freeze_machine_dir() {
  frozen=$(unix 'C:\Program Files\Vellomir')
  mkdir -- "$frozen"
  chattr +i -- "$frozen"
}
thaw_machine_dir() {
  chattr -i -- "$frozen"
  rmdir -- "$frozen"
  frozen=
}
uninstall_for_everyone() {
  for_everyone
  quiet_uninstall "the installation for everyone, after the case"
  for_me
}
# A file elsewhere that a link at the /LOG path leads to. The links are
# hard links: Wine 8 makes no Windows symbolic links, and takes a Unix one
# for the file it points to (deleting it deletes that file), where Windows
# deletes the link.
log_target=$work/elsewhere.txt
link_log() {
  printf 'not the log\n' > "$log_target"
  ln -- "$log_target" "$work/case.log"
}

# handover_logged WHAT STATUS: the /LOG file holds the first run's lines,
# the hand-over, then the elevated run's, and ends with STATUS.
handover_logged() {
  local lines
  lines=$(log_lines "$work/case.log")
  [[ ! $work/case.log -ef $log_target ]] || fail "$1: the /LOG file is still a link"
  equal "$1: the log's runs (its command lines)" 2 "$(grep -c '^Vellomir setup .*, command line: ' <<< "$lines" || true)"
  grep -q '^asking Windows for administrator rights: /ALLUSERS /S /LOGPIPE=[0-9]*$' <<< "$lines" ||
    fail "$1: the log does not show the hand-over" "$lines"
  [[ $(grep -m 1 -n 'command line' <<< "$lines" | cut -d: -f1) == 1 ]] || fail "$1: the first run's lines are not first" "$lines"
  logged "$1" "$work/case.log" "$2"
}

echo "== the hand-over to a run as an administrator, silently"
# WHAT | BEFORE | THE /LOG PATH AS | STATUS | AFTER
while IFS='|' read -r -u 3 what before log want after; do
  $before
  snapshot before
  rm -f -- "$work/case.log"
  $log
  handed_over "$(win "$test_setup")" /S /ALLUSERS "/LOG=$(win "$work/case.log")"
  settle
  status "$what" "$want" "$rc"
  handover_logged "$what" "$want"
  [[ $log != link_log ]] || printf 'not the log\n' | cmp -s - "$log_target" ||
    fail "$what: the /LOG link's target was written through"
  if ((want == 0)); then
    for_everyone
    installed "$what" "$exe" "$display_version"
    for_me
  else
    snapshot after
    unchanged "$what" before after
  fi
  $after
done 3<< EOF
installed|nothing|nothing|0|uninstall_for_everyone
installed, the /LOG path a link to a file elsewhere|nothing|link_log|0|uninstall_for_everyone
not written: a folder it cannot write|freeze_machine_dir|nothing|3|thaw_machine_dir
EOF

# Refused by the elevated run alone: a newer version installed for everyone
# while its wizard waits on its last page before Install.
echo "== the hand-over in the wizard: refused by the run as an administrator"
snapshot before
rm -f -- "$work/case.log"
VELLOMIR_TEST_STANDARD_USER=1 LC_ALL=en_US.UTF-8 "$wine_run" "$(win "$test_setup")" "/LOG=$(win "$work/case.log")" \
  > "$work/out" 2> "$work/err" &
setup_pid=$!
uninstall_key=$machine_entry
for page in welcome scope welcome options newer-installed; do
  await_window "$(page_title en "$page")"
  [[ -n $window ]] || { fail "the wizard handed over: no $page page"; break; }
  case $page in
  scope) press "the wizard's choice of users" alt+e ;;
  options) newer_entry ;;
  esac
  press "the wizard handed over, $page" Return
done
setup_ended "the wizard handed over"
status "the wizard handed over, refused by the run as an administrator" 2 "$rc"
log_lines "$work/case.log" | grep -qxF "chosen: for machine" || fail "the wizard's log lacks the first run's choice"
logged "the wizard handed over" "$work/case.log" 2
entry_in_apps_gone
for_me
snapshot after
unchanged "the wizard handed over and refused" before after

# An uninstaller with administrator rights (as the hand-over starts it, or
# anyone who gets an administrator to agree) removes only an
# installation's folder: not one its command line (_?=) or the place of
# its copy names, where a standard user has put files of our names.
echo "== the uninstaller with administrator rights, pointed at another folder"
decoy='C:\Decoy'
run_program "$wine_run" "$(win "$test_setup")" /S /ALLUSERS
settle
status "installed for everyone, before the other folder" 0 "$rc"
mkdir -- "$(unix "$decoy")"
for name in vellomir.exe NOTICES.txt; do printf 'a file of the user\n' > "$(unix "$decoy\\$name")"; done
cp -- "$(unix 'C:\Program Files\Vellomir\uninstall.exe')" "$(unix "$decoy\\uninstall.exe")"
# WHAT | THE UNINSTALLER | ITS ARGUMENTS | STATUS (- for none of its own)
while IFS='|' read -r -u 3 what program arguments want; do
  snapshot before
  # shellcheck disable=SC2086  # the arguments are words
  run_program "$wine_run" "$program" $arguments
  settle
  snapshot after
  if [[ $want == - ]]; then
    # Without _?= the program copies itself into Temp, starts the copy and
    # ends at once with a status of its own; Wine notes the copy for removal
    # at the next start of the computer (and may do it at its next start:
    # this row comes last).
    d=$(diff "$work/before.files" "$work/after.files" || true)
    [[ -z $d ]] || fail "$what: the prefix's files changed" "$d"
  else
    status "$what" "$want" "$rc"
    unchanged "$what" before after
  fi
done 3<< EOF
a copy in a folder of the user's, run there|$decoy\\uninstall.exe|/S _?=$decoy|2
_?= naming a folder of the user's|C:\\Program Files\\Vellomir\\uninstall.exe|/S _?=$decoy|2
a copy in a folder of the user's, run from Temp|$decoy\\uninstall.exe|/S|-
EOF
rm -rf -- "$(unix "$decoy")"
uninstall_for_everyone

# The release's own setup program ignores the test setting.
echo "== the release's setup program has no test setting"
rm -f -- "$work/case.log"
handed_over "$(win "$setup")" /S /ALLUSERS "/LOG=$(win "$work/case.log")"
settle
status "the release's setup program, asked to take itself for a standard user" 0 "$rc"
! log_lines "$work/case.log" | grep -q 'asking Windows for administrator rights' ||
  fail "the release's setup program handed over: it has the test setting"
uninstall_for_everyone

# --- staging names made new -----------------------------------------------------------------
staging_names=(vellomir.exe.new NOTICES.txt.new uninstall.exe.new vellomir.exe.old NOTICES.txt.old uninstall.exe.old)
# plant_links: a link (a hard link, as for /LOG above) at every staging
# name in the user's folder, each to a file of its own elsewhere.
plant_links() {
  local folder name
  folder=$(unix "$installed_dir")
  mkdir -p -- "$folder" "$work/targets"
  for name in "${staging_names[@]}"; do
    printf 'target of %s\n' "$name" > "$work/targets/$name"
    ln -f -- "$work/targets/$name" "$folder/$name"
  done
}
# links_held WHAT: every target as it was, and no link left.
links_held() {
  local folder name
  folder=$(unix "$installed_dir")
  for name in "${staging_names[@]}"; do
    printf 'target of %s\n' "$name" | cmp -s - "$work/targets/$name" ||
      fail "$1: the target of the link at $name was written through"
    [[ ! $folder/$name -ef $work/targets/$name ]] || fail "$1: the link at $name is still there"
  done
}
echo "== links at every staging name"
# WHAT | SETUP (or uninstall) | THE INSTALLED VERSION AFTERWARDS | ITS LAUNCHER
while IFS='|' read -r -u 3 what program after_version launcher; do
  plant_links
  if [[ $program == uninstall ]]; then
    quiet_uninstall "$what"
    [[ ! -e $(unix "$installed_dir") ]] || fail "$what: the folder is left" "$(ls -lA "$(unix "$installed_dir")")"
  else
    run_program "$wine_run" "$(win "$program")" /S
    settle
    status "$what" 0 "$rc"
    installed "$what" "$launcher" "$after_version"
  fi
  links_held "$what"
done 3<< EOF
a first install into a folder holding them|$setup|$display_version|$exe
an upgrade|$work/9.1-setup.exe|9.1.0|$work/9.1.exe
an uninstall|uninstall||
EOF

# The size in "Apps & features" is the folder's own files': a folder below
# it (a junction, on Windows, could lead anywhere) is not walked.
echo "== the size, without what is below the folder"
mkdir -p -- "$(unix "$installed_dir")/below"
head -c 4194304 /dev/zero > "$(unix "$installed_dir")/below/big.exe"
run_program "$wine_run" "$(win "$setup")" /S
settle
status "installed beside a folder below it" 0 "$rc"
if ! size=$(entry EstimatedSize); then
  fail "the entry has no value EstimatedSize"
elif [[ ! $size =~ ^dword:[0-9a-f]{8}$ ]] || ((16#${size#dword:} >= 4096)); then
  fail "EstimatedSize counts what is below the folder: [$size]"
fi
rm -r -- "$(unix "$installed_dir")/below"
quiet_uninstall "after the size"

finish setup-security
