#!/bin/bash
# Checks of a release's setup program, run as a user runs it, in a fresh Wine
# prefix of its own on a private X display, keys pressed with xdotool:
#
#   - build-setup makes the same bytes again from the same inputs;
#   - clicked through in Simplified Chinese (LC_ALL=zh_CN.UTF-8) and in
#     English: each page's texts are read from the Windows side
#     (tests/windows/page_reader, built here) and held, control by control,
#     to what that page says in that language (its title, headings, text,
#     check boxes and buttons), no text on a Chinese page in English nor on
#     an English page in Chinese; each page is photographed into SHOTS_DIR,
#     its texts beside it (LANGUAGE-PAGE.png and .txt); it installs the
#     launcher, its notices and uninstaller in the
#     user's local programs folder, a Start-menu shortcut with the launcher's
#     icon, a desktop shortcut only when chosen, and one "Apps & features"
#     entry with every value; "Run Vellomir" left checked starts the
#     installed launcher (the stand-in browser gets --app=SITE), cleared it
#     starts nothing;
#   - the welcome page of an upgrade names both versions, of a repair the
#     one installed; at every step the version detection reads (README.md's
#     reg query) is the installed one, and none is left after an uninstall;
#   - silently (/S): installs, upgrades in place (versions compared field by
#     field as numbers, the same version rebuilt replaces it), refuses a
#     downgrade with status 2 and no change, and its quiet uninstall command
#     leaves nothing of ours behind (nor anything in Temp) and keeps
#     everything else; /LOG=FILE writes what it did and its status;
#   - on a machine that is not tidy, a table of cases: a folder it cannot
#     write, a file it cannot replace after replacing the others,
#     vellomir.exe held open by another program (tests/windows/
#     file_holder) at an upgrade and an uninstall, a second setup program or
#     uninstaller while a wizard is open, a wizard left open while the .msi
#     or a newer version is installed: each ends with its status (3 not
#     written, 2 refused) and the machine as it was, files and registry;
#     Cancel at the question about a file in use, in the wizard and in the
#     uninstaller, ends with status 1 and a message that nothing changed,
#     and nothing did;
#   - /D: a first installation goes there, an upgrade follows it, /D naming
#     another folder then is refused; /D naming folders that are not there
#     (with /DESKTOPSHORTCUT, which makes the desktop shortcut): the
#     uninstall removes the folders the installation made;
#   - for everyone on the computer, chosen on its page: the files in
#     Program Files, the shortcuts in the all-users Start menu and the
#     public desktop, the entry under HKLM, nothing in the user's profile,
#     no "Run Vellomir"; upgraded silently in that scope, a downgrade
#     refused, uninstalled leaving nothing;
#   - one Vellomir in each Start menu, a table of cases: each scope's
#     installation (by the setup program or an .msi) refused beside the
#     other scope's, the setup program's message in its /LOG, and both
#     /ALLUSERS and /CURRENTUSER refused: nothing changes;
#   - with the .msi installed the setup program is refused (silently and
#     with its message on screen, read back too), and with the setup
#     program installed the .msi is: nothing changes; the .msi's messages
#     on screen in English and in Chinese, its refused downgrade's naming
#     both versions;
#   - the per-machine .msi upgraded while vellomir.exe is held open ends
#     with 3010, the file to be replaced at the next restart.
#
# A value that cannot be read (a registry value, a shortcut, a page's text)
# is a failure that names it; the checks after it still run.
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
machine_msi=$dist/$(output_name msimachine "$version")
exe=$dist/$(output_name exe "$version")
[[ -f $setup && -f $msi && -f $machine_msi && -f $exe ]] ||
  { echo "setup: no $setup, $msi, $machine_msi or $exe" >&2; exit 1; }
# shellcheck source=desktop/weblauncher/packaging/version-rule.sh
. "$root/desktop/weblauncher/packaging/version-rule.sh"
display_version=$(installer_version "$version")

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-setup-check.XXXXXX")
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# shellcheck source=tests/release/wine-user.sh
. "$here/wine-user.sh"
# shellcheck source=tests/release/setup-lib.sh
. "$here/setup-lib.sh"
setup_pid=
holder_pid=
frozen=
cleanup() {
  [[ -z $setup_pid ]] || kill "$setup_pid" 2> /dev/null || true
  [[ -z $holder_pid ]] || kill "$holder_pid" 2> /dev/null || true
  [[ -z $frozen ]] || chattr -i -- "$frozen" 2> /dev/null || true
  if [[ -d $prefix ]]; then "$wine_run" --server -k 2> /dev/null || true; fi
  [[ -z ${xvfb_pid:-} ]] || kill "$xvfb_pid" 2> /dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT

build_helpers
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

# --- the user's prefix -----------------------------------------------------------
user_prefix
# The installation folder as the page reader writes it (a backslash doubled).
shown_dir=${local_app_data//\\/\\\\}\\\\Programs\\\\Vellomir
user_paths=("$installed_dir" "$installed_exe" "$start_menu_lnk" "$desktop_lnk" "$uninstall_key")

# Setup programs of other versions, each holding other bytes as its launcher.
# The last one's address holds dollar signs, which NSIS would expand.
dollar_site=${site}a\$0b\$\$c/
for v in 2.0 9.1 10.0 10.0.0~rebuilt; do
  { cat "$exe"; printf '%s' "$v"; } > "$work/$v.exe"
  v_site=$site
  [[ $v != *rebuilt ]] || v_site=$dollar_site
  "$build_setup" "$work/$v.exe" "$v" "$v_site" "$work/$v-setup.exe"
done


echo "== clicked through in Chinese: Run Vellomir checked, no desktop shortcut"
snapshot fresh
click_through zh ""
status "the setup program, in Chinese" 0 "$rc"
browser_started "Run Vellomir on the last page"
installed "installed in Chinese" "$exe" "$display_version"
entry_values
[[ ! -e $(unix "$desktop_lnk") ]] || fail "a desktop shortcut that was not chosen"
echo "== clicked through again in Chinese: a repair"
click_through zh no-run repair
status "the setup program again, in Chinese" 0 "$rc"
no_browser "Run Vellomir cleared, repairing"
installed "installed again in Chinese" "$exe" "$display_version"
quiet_uninstall "after the Chinese install"
uninstalled "installed, started and uninstalled"

echo "== clicked through in English over 2.0: a desktop shortcut, Run Vellomir cleared"
snapshot fresh
run_program "$wine_run" "$(win "$work/2.0-setup.exe")" /S "/LOG=$(win "$work/2.0.log")"
status "2.0 installed silently" 0 "$rc"
logged "2.0 installed silently" "$work/2.0.log" 0
click_through en "desktop no-run" upgrade
status "the setup program, in English" 0 "$rc"
no_browser "Run Vellomir cleared"
installed "installed in English" "$exe" "$display_version"
points_at_launcher "the desktop shortcut" "$desktop_lnk" "$installed_exe"
quiet_uninstall "after the English install"
uninstalled "installed with a desktop shortcut and uninstalled"

# --- silent, versions -----------------------------------------------------------------
echo "== silent installs, upgrades and refused downgrades"
snapshot fresh
silent_versions 3<< EOF
a silent install of the release's|$setup|0|$display_version|$exe
an upgrade to 9.1|$work/9.1-setup.exe|0|9.1.0|$work/9.1.exe
an upgrade to 10.0, newer as a number|$work/10.0-setup.exe|0|10.0.0|$work/10.0.exe
the same version rebuilt|$work/10.0.0~rebuilt-setup.exe|0|10.0.0|$work/10.0.0~rebuilt.exe
a downgrade to 9.1|$work/9.1-setup.exe|2|10.0.0|$work/10.0.0~rebuilt.exe
a downgrade to the release's|$setup|2|10.0.0|$work/10.0.0~rebuilt.exe
EOF
entry_is "the link of an address with dollar signs" URLInfoAbout "$dollar_site"
quiet_uninstall "after the upgrades"
uninstalled "installed, upgraded and uninstalled"

# --- a machine that is not tidy -----------------------------------------------------

# The setup program (with /LOG) or the quiet uninstall command, run while
# the machine is not tidy; each case ends with STATUS and the machine as
# it was before, files and registry.
echo "== a machine that is not tidy"
# WHAT | BEFORE | WHILE | UNTIDY | COMMAND | STATUS | AFTER
while IFS='|' read -r -u 3 what before start stop command want after; do
  $before
  snapshot before
  $start
  if [[ $command == uninstall ]]; then
    command=$(entry QuietUninstallString) || fail "$what: no QuietUninstallString"
    [[ $command =~ ^\"([^\"]+)\"\ (.*)$ ]] || fail "$what: the QuietUninstallString: [$command]"
    # shellcheck disable=SC2086  # the arguments are words
    run_program "$wine_run" "${BASH_REMATCH[1]}" ${BASH_REMATCH[2]}
  else
    rm -f -- "$work/case.log"
    run_program "$wine_run" "$(win "$command")" /S "/LOG=$(win "$work/case.log")"
    logged "$what" "$work/case.log" "$want"
  fi
  status "$what" "$want" "$rc"
  $stop
  snapshot after
  unchanged "$what" before after
  $after
done 3<< EOF
a folder it cannot write|nothing|freeze|thaw|$setup|3|nothing
an upgrade that cannot replace its last file|install_and_block|nothing|nothing|$work/9.1-setup.exe|3|unblock_and_uninstall
an upgrade with vellomir.exe held open|install_release|hold_launcher|let_go|$work/9.1-setup.exe|3|uninstall_release
an uninstall with vellomir.exe held open|install_release|hold_launcher|let_go|uninstall|3|uninstall_release
a second setup program while a wizard is open|nothing|open_wizard|close_wizard|$work/9.1-setup.exe|2|nothing
the uninstaller while a wizard is open|install_release|open_wizard|close_wizard|uninstall|2|uninstall_release
EOF

# In the wizard the refusal is a message of the project's own, in the
# user's language.
echo "== a folder it cannot write, in the Chinese wizard"
snapshot before
freeze
LC_ALL=zh_CN.UTF-8 "$wine_run" "$(win "$setup")" > "$work/out" 2> "$work/err" &
setup_pid=$!
for page in welcome scope options not-written; do
  await_window "$(page_title zh "$page")"
  [[ -n $window ]] || { fail "the Chinese wizard over a folder it cannot write: no $page page"; break; }
  [[ $page != not-written ]] || read_page zh "$page"
  photograph "zh-$page-frozen"
  press "the Chinese wizard over a folder it cannot write" Return
done
setup_ended "the Chinese wizard over a folder it cannot write"
status "the Chinese wizard over a folder it cannot write" 3 "$rc"
thaw
snapshot after
unchanged "the Chinese wizard over a folder it cannot write" before after

# A wizard left open while another installation happens meets it when
# Install is clicked: refused, that installation left as it is.
echo "== a wizard left open while the .msi or a newer version installs"
# WHAT | MEANWHILE | THE MESSAGE'S PAGE | AFTERWARDS
while IFS='|' read -r -u 3 what meanwhile page undo; do
  open_wizard
  for step in welcome scope options "$page"; do
    await_window "$(page_title en "$step")"
    [[ -n $window ]] || { fail "$what: no $step page"; break; }
    [[ $step != options ]] || $meanwhile
    [[ $step != "$page" ]] || read_page en "$page"
    press "$what" Return
  done
  setup_ended "$what"
  status "$what" 2 "$rc"
  [[ ! -e $(unix "$installed_dir\\uninstall.exe") ]] || fail "$what: the setup program installed its files"
  $undo
  settle
done 3<< EOF
the .msi installed meanwhile|msi_install|msi-installed|msi_uninstall
a newer version installed meanwhile|newer_entry|newer-installed|newer_entry_gone
EOF

# In the wizard and in the uninstaller, a file in use is asked about;
# Cancel is the user's (status 1), says that nothing changed, and nothing
# did.
echo "== vellomir.exe held open: Cancel, in the wizard and in the uninstaller"
# WHAT | LANGUAGE | PROGRAM (a setup program, or the entry's uninstall
# command) | ITS PAGES AND MESSAGES, the file in use asked about in the one
# named *in-use
while IFS='|' read -r -u 3 what lang program steps; do
  install_release
  snapshot before
  hold_launcher
  if [[ $program == uninstall ]]; then
    program=$(entry UninstallString) || fail "$what: no UninstallString"
    [[ $program =~ ^\"([^\"]+)\"\ (.*)$ ]] || fail "$what: the UninstallString: [$program]"
    LC_ALL=$lang.UTF-8 "$wine_run" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" > "$work/out" 2> "$work/err" &
  else
    LC_ALL=$lang.UTF-8 "$wine_run" "$(win "$program")" > "$work/out" 2> "$work/err" &
  fi
  setup_pid=$!
  for step in $steps; do
    await_window "$(page_title "${lang%_*}" "$step")"
    [[ -n $window ]] || { fail "$what: no $step page"; break; }
    case $step in
    *in-use)
      read_page "${lang%_*}" "$step"
      press "$what" Escape
      # The message after it has the same title: this one gone first.
      for _ in $(seq 100); do
        xdotool search --onlyvisible --name '^Vellomir' 2> /dev/null | grep -qx "$window" || break
        sleep 0.2
      done
      ;;
    *cancelled)
      read_page "${lang%_*}" "$step"
      photograph "${lang%_*}-$step"
      press "$what" Return
      ;;
    *) press "$what" Return ;;
    esac
  done
  setup_ended "$what"
  status "$what" 1 "$rc"
  let_go
  snapshot after
  unchanged "$what" before after
  uninstall_release
done 3<< EOF
an upgrade in the wizard, cancelled|en_US|$work/9.1-setup.exe|welcome options in-use cancelled
the uninstaller, cancelled|zh_CN|uninstall|un-confirm un-in-use un-cancelled
EOF

# In the wizard, a file in use is asked about; Retry once it is let go
# upgrades.
echo "== vellomir.exe held open at an upgrade in the wizard: Retry once it is let go"
install_release
hold_launcher
rm -f -- "$work/case.log"
LC_ALL=en_US.UTF-8 "$wine_run" "$(win "$work/9.1-setup.exe")" "/LOG=$(win "$work/case.log")" > "$work/out" 2> "$work/err" &
setup_pid=$!
for step in welcome options in-use finish; do
  await_window "$(page_title en "$step")"
  if [[ -z $window ]]; then
    fail "the wizard with vellomir.exe held open: no $step page" "$(on_screen "$work/case.log")"
    photograph "held-open-no-$step"
    break
  fi
  case $step in
  in-use)
    read_page en in-use
    photograph en-in-use
    let_go
    ;;
  finish) press "the wizard's last page" alt+r ;;
  esac
  press "the wizard with vellomir.exe held open" Return
done
[[ -z $holder_pid ]] || let_go
setup_ended "the wizard with vellomir.exe held open"
settle
status "the wizard with vellomir.exe held open, then let go" 0 "$rc"
((rc == 0)) || on_screen "$work/case.log"
installed "upgraded after Retry" "$work/9.1.exe" 9.1.0
uninstall_release

# --- /D ----------------------------------------------------------------------------
echo "== /D: a first installation's folder, which upgrades follow"
# The user's own folder for programs, which stays.
mkdir -- "$prefix/drive_c/Apps"
snapshot fresh
default_dir=$installed_dir
installed_dir='C:\Apps\Vellomir' installed_exe='C:\Apps\Vellomir\vellomir.exe'
# WHAT | SETUP | /D | STATUS | INSTALLED VERSION AFTERWARDS | ITS LAUNCHER
while IFS='|' read -r -u 3 what program folder want after_version launcher; do
  snapshot before
  run_program "$wine_run" "$(win "$program")" /S ${folder:+"/D=$folder"}
  settle
  status "$what" "$want" "$rc"
  installed "$what" "$launcher" "$after_version"
  [[ ! -e $(unix "$default_dir") ]] || fail "$what: files in $default_dir"
  if ((want != 0)); then
    snapshot after
    unchanged "$what" before after
  fi
done 3<< EOF
/D at a first installation|$setup|$installed_dir|0|$display_version|$exe
an upgrade without /D|$work/9.1-setup.exe||0|9.1.0|$work/9.1.exe
an upgrade with /D naming its folder|$work/10.0-setup.exe|$installed_dir|0|10.0.0|$work/10.0.exe
an upgrade with /D naming another folder|$work/10.0.0~rebuilt-setup.exe|C:\Elsewhere|2|10.0.0|$work/10.0.exe
EOF
entry_is "/D: the entry's InstallLocation" InstallLocation "$installed_dir"
quiet_uninstall "after /D"
uninstalled "installed with /D, upgraded and uninstalled"

echo "== /D naming folders that are not there, with /DESKTOPSHORTCUT"
# The uninstall removes the folders the installation made, C:\Made among
# them, and keeps C:\Apps, which was there.
installed_dir='C:\Made\By Setup\Vellomir Test' installed_exe='C:\Made\By Setup\Vellomir Test\vellomir.exe'
# /D takes the rest of the command line, spaces and all, as Windows gives
# it: a word at a time, unquoted.
# shellcheck disable=SC2086  # the folder's words
run_program "$wine_run" "$(win "$setup")" /S /DESKTOPSHORTCUT /D=$installed_dir
settle
status "/D naming folders that are not there" 0 "$rc"
installed "/D naming folders that are not there" "$exe" "$display_version"
points_at_launcher "the desktop shortcut of /DESKTOPSHORTCUT" "$desktop_lnk" "$installed_exe"
quiet_uninstall "after /D naming folders that were not there"
installed_dir=$default_dir installed_exe=$default_dir\\vellomir.exe
uninstalled "installed in folders it made, and uninstalled"

# --- for everyone on the computer ------------------------------------------------
echo "== for everyone: clicked through in English, with a desktop shortcut"
snapshot fresh
for_everyone
click_through en "everyone desktop"
status "the setup program for everyone" 0 "$rc"
no_browser "the last page for everyone"
installed "installed for everyone" "$exe" "$display_version"
entry_values
points_at_launcher "the public desktop's shortcut" "$desktop_lnk" "$installed_exe"
snapshot everyone
equal "for everyone: files added to the user's profile" "" \
  "$(comm -13 "$work/fresh.files" "$work/everyone.files" | grep -F " ${user_dir#"$prefix/"}/" || true)"
equal "for everyone: values added under HKCU" "" \
  "$(comm -13 "$work/fresh.registry" "$work/everyone.registry" | grep '^HKCU' || true)"
# Silently, without a switch, an upgrade keeps the installation's scope.
silent_versions 3<< EOF
for everyone, an upgrade to 9.1|$work/9.1-setup.exe|0|9.1.0|$work/9.1.exe
for everyone, a downgrade to the release's|$setup|2|9.1.0|$work/9.1.exe
EOF
quiet_uninstall "for everyone, after the upgrade"
for_me
uninstalled "installed for everyone, upgraded and uninstalled"

# One Vellomir in each Start menu: each installation refused beside one of
# the other scope, by either installer, and nothing changed: the setup
# program with its status and the message in its /LOG, the .msi at its
# launch conditions, by the search that found the other (in its log).
install_for_everyone() {
  run_program "$wine_run" "$(win "$setup")" /S /ALLUSERS
  status "the release installed for everyone for the next case" 0 "$rc"
}
uninstall_for_everyone() {
  for_everyone
  quiet_uninstall "the installation for everyone, after the case"
  for_me
}
echo "== one Vellomir in each Start menu"
# WHAT | BEFORE | COMMAND (the setup program's switches, or an .msi) |
# STATUS | MESSAGE (for an .msi: the property of its search) | AFTER
while IFS='|' read -r -u 3 what before command want message after; do
  $before
  snapshot before
  rm -f -- "$work/case.log"
  if [[ $command == *.msi ]]; then
    run_program "$wine_run" msiexec /i "$(win "$command")" /qn /l*v "$(win "$work/case.log")"
    settle
    ((rc != 0)) || fail "$what: msiexec succeeded"
    launch_refused "$what" "$work/case.log" "$message"
  else
    # shellcheck disable=SC2086  # the switches
    run_program "$wine_run" "$(win "$setup")" /S $command "/LOG=$(win "$work/case.log")"
    status "$what" "$want" "$rc"
    iconv -f UTF-16 -t UTF-8 "$work/case.log" 2> /dev/null | tr -d '\r' | grep -qxF -- "$message" ||
      fail "$what: the log does not say: $message" "$(iconv -f UTF-16 -t UTF-8 "$work/case.log" 2> /dev/null)"
  fi
  snapshot after
  unchanged "$what" before after
  $after
done 3<< EOF
for everyone, while the user has it|install_release|/ALLUSERS|2|Vellomir $display_version is already installed for you alone. Uninstall it in Apps & features first, then install Vellomir for everyone.|uninstall_release
for everyone, while the user has the .msi's|msi_install|/ALLUSERS|2|Vellomir $display_version is already installed for you alone by its Windows Installer package (.msi). Uninstall it in Apps & features first, then install Vellomir for everyone.|msi_uninstall
for everyone, while the per-machine .msi's is there|msi_machine_install||2|Vellomir $display_version is already installed for everyone on this computer by its Windows Installer package (.msi). Uninstall it in Apps & features first, or install a newer .msi instead.|msi_machine_uninstall
for me, while the per-machine .msi's is there|msi_machine_install|/CURRENTUSER|2|Vellomir $display_version is already installed for everyone on this computer, and is in your Start menu. To install it for you alone, ask an administrator to uninstall it first.|msi_machine_uninstall
for me, while installed for everyone|install_for_everyone|/CURRENTUSER|2|Vellomir $display_version is already installed for everyone on this computer, and is in your Start menu. To install it for you alone, ask an administrator to uninstall it first.|uninstall_for_everyone
the user's .msi, while installed for everyone|install_for_everyone|$msi|refused|VELLOMIR_MACHINE_SETUP|uninstall_for_everyone
the per-machine .msi, while the user has it|install_release|$machine_msi|refused|VELLOMIR_SETUP|uninstall_release
both switches|nothing|/ALLUSERS /CURRENTUSER|2|/ALLUSERS and /CURRENTUSER cannot both be given: choose one.|nothing
EOF

# --- one Vellomir per user ----------------------------------------------------------
echo "== the .msi installed: the setup program is refused"
snapshot fresh
msi_install
snapshot msi
run_program "$wine_run" "$(win "$setup")" /S
settle
status "the setup program /S over the .msi" 2 "$rc"
# As a user sees it: the message, then nothing changed.
LC_ALL=zh_CN.UTF-8 "$wine_run" "$(win "$setup")" > "$work/out" 2> "$work/err" &
setup_pid=$!
answer_message "the setup program over the .msi" zh msi-installed zh-msi-installed
setup_ended "the message over the .msi"
status "the setup program over the .msi, on screen" 2 "$rc"
snapshot msi-after
unchanged "the setup program over the .msi" msi msi-after
msi_uninstall

echo "== the setup program installed: the .msi is refused"
run_program "$wine_run" "$(win "$setup")" /S
settle
status "the setup program /S" 0 "$rc"
snapshot setup
run_program "$wine_run" msiexec /i "$(win "$msi")" /qn
((rc != 0)) || fail "msiexec /i over the setup program: status 0"
# With its user interface, its message names the installed version, in the
# user's language.
for lang in en zh; do
  LC_ALL=$lang.UTF-8 "$wine_run" msiexec /i "$(win "$msi")" > "$work/out" 2> "$work/err" &
  setup_pid=$!
  answer_message "the .msi over the setup program, in $lang" "$lang" setup-installed "$lang-msi-over-setup" Install
  setup_ended "the .msi's message over the setup program, in $lang"
  ((rc != 0)) || fail "msiexec /i over the setup program, on screen in $lang: status 0"
done
snapshot setup-after
unchanged "the .msi over the setup program" setup setup-after
quiet_uninstall "after the refused .msi"

# --- the .msi's own --------------------------------------------------------------
build_msi=$root/desktop/weblauncher/packaging/windows/build-msi
# Packages of a newer version, stamped as the release's are.
for scope in "" --per-machine; do
  SOURCE_DATE_EPOCH=$(stat -c %Y "$msi") "$build_msi" ${scope:+"$scope"} "$work/10.0.exe" 99.0 "$site" "$work/99.0${scope:+-machine}.msi"
done

echo "== the .msi's downgrade refused, its message naming both versions in the user's language"
msiexec_ok /i "$work/99.0.msi"
for lang in en zh; do
  LC_ALL=$lang.UTF-8 "$wine_run" msiexec /i "$(win "$msi")" > "$work/out" 2> "$work/err" &
  setup_pid=$!
  answer_message "the .msi's downgrade, in $lang" "$lang" msi-newer "$lang-msi-newer" Install
  setup_ended "the .msi's downgrade message, in $lang"
  ((rc != 0)) || fail "msiexec /i of an older .msi, on screen in $lang: status 0"
done
msiexec_ok /x "$work/99.0.msi"

# Windows Installer replaces a file in use at the next restart, and says
# so with 3010 (README.md's restart).
echo "== the per-machine .msi upgraded while vellomir.exe is held open: 3010"
for_everyone
msi_machine_install
hold_launcher
run_program "$wine_run" msiexec /i "$(win "$work/99.0-machine.msi")" /qn
# Wine hands the status to its Unix parent modulo 256.
status "the per-machine upgrade with vellomir.exe held open" $((3010 % 256)) "$rc"
wine_text reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations |
  grep -qiF 'vellomir.exe' ||
  fail "the per-machine upgrade with vellomir.exe held open: no replacement at the next restart"
let_go
for_me

finish setup
