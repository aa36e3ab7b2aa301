#!/bin/bash
# Checks of a release's setup program on a machine that is not tidy, in a
# fresh Wine prefix of its own on a private X display:
#
#   - on a machine that is not tidy, a table of cases: a folder it cannot
#     write, a file it cannot replace after replacing the others,
#     vellomir.exe held open by another program (tests/windows/
#     file_holder) at an upgrade and an uninstall, a second setup program or
#     uninstaller while a wizard is open, a wizard left open while the .msi
#     or a newer version is installed: each ends with its status (3 not
#     written, 2 refused) and the machine as it was, files and registry;
#     Cancel at the question about a file in use, in the wizard and in the
#     uninstaller, ends with status 1 and a message that nothing changed,
#     and nothing did.
#
# The opening every suite shares (the prefix, the display, the helpers,
# the user's paths) is setup-suite.sh's. A value that cannot be read (a
# registry value, a shortcut, a page's text) is a failure that names it;
# the checks after it still run.
#
#   setup-untidy.sh DIST_DIR VERSION SITE SHOTS_DIR
#
# Ends with "setup-untidy: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/release/setup-suite.sh
. "$here/setup-suite.sh" "$@"
other_versions 9.1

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

finish setup-untidy
