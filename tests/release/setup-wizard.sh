#!/bin/bash
# Checks of a release's setup program clicked through as a user clicks it,
# in a fresh Wine prefix of its own on a private X display, keys pressed
# with xdotool:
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
#     reg query) is the installed one, and none is left after an uninstall.
#
# The opening every suite shares (the prefix, the display, the helpers,
# the user's paths) is setup-suite.sh's. A value that cannot be read (a
# registry value, a shortcut, a page's text) is a failure that names it;
# the checks after it still run.
#
#   setup-wizard.sh DIST_DIR VERSION SITE SHOTS_DIR
#
# Ends with "setup-wizard: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/release/setup-suite.sh
. "$here/setup-suite.sh" "$@"
other_versions 2.0

# --- build-setup ---------------------------------------------------------------
echo "== build-setup"
cp "$exe" "$work/vellomir.exe"
"$build_setup" "$work/vellomir.exe" "$version" "$site" "$work/again-setup.exe"
if ! osslsigncode extract-signature -in "$setup" -out "$work/sig" > /dev/null 2>&1; then
  cmp -s "$work/again-setup.exe" "$setup" || fail "build-setup made other bytes than the release's setup program"
fi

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

finish setup-wizard
