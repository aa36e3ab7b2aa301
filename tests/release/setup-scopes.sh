#!/bin/bash
# Checks of a release's setup program for everyone on the computer and
# for the user alone, beside the .msi packages, in a fresh Wine prefix
# of its own on a private X display:
#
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
# The opening every suite shares (the prefix, the display, the helpers,
# the user's paths) is setup-suite.sh's. A value that cannot be read (a
# registry value, a shortcut, a page's text) is a failure that names it;
# the checks after it still run.
#
#   setup-scopes.sh DIST_DIR VERSION SITE SHOTS_DIR
#
# Ends with "setup-scopes: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/release/setup-suite.sh
. "$here/setup-suite.sh" "$@"
other_versions 9.1 10.0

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

finish setup-scopes
