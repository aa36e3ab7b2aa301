#!/bin/bash
# Checks of a release's setup program run silently, in a fresh Wine prefix
# of its own:
#
#   - silently (/S): installs, upgrades in place (versions compared field by
#     field as numbers, the same version rebuilt replaces it), refuses a
#     downgrade with status 2 and no change, and its quiet uninstall command
#     leaves nothing of ours behind (nor anything in Temp) and keeps
#     everything else; /LOG=FILE writes what it did and its status;
#   - /D: a first installation goes there, an upgrade follows it, /D naming
#     another folder then is refused; /D naming folders that are not there
#     (with /DESKTOPSHORTCUT, which makes the desktop shortcut): the
#     uninstall removes the folders the installation made.
#
# The opening every suite shares (the prefix, the display, the helpers,
# the user's paths) is setup-suite.sh's. A value that cannot be read (a
# registry value, a shortcut, a page's text) is a failure that names it;
# the checks after it still run.
#
#   setup-silent.sh DIST_DIR VERSION SITE SHOTS_DIR
#
# Ends with "setup-silent: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/release/setup-suite.sh
. "$here/setup-suite.sh" "$@"
other_versions 9.1 10.0 10.0.0~rebuilt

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

finish setup-silent
