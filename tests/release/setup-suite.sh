# shellcheck shell=bash disable=SC2154,SC2034 # here: the suite's; the settings: the suite's
# The opening every suite of the setup program's checks shares (bash,
# sourced with the suite's arguments, DIST_DIR VERSION SITE SHOTS_DIR, by
# setup-wizard.sh, setup-silent.sh, setup-untidy.sh and setup-scopes.sh):
# the release's setup program, packages and launcher, a fresh Wine prefix
# of the suite's own on a private X display, the page reader and the file
# holder (built here, or taken from the folder VELLOMIR_SETUP_HELPERS
# names, where setup.sh built them for every suite), the user's paths, and
#
#   other_versions VERSION...   setup programs of other versions in $work,
#                        VERSION-setup.exe, each holding other bytes as
#                        its launcher (VERSION.exe); one of a *~rebuilt
#                        version links to $dollar_site, an address with
#                        dollar signs, which NSIS would expand
#
# The suite ends with "finish NAME".
dist=$(cd "$1" && pwd) version=$2 site=$3 shots=$4
root=$(cd "$here/../.." && pwd)
build_setup=$root/desktop/weblauncher/packaging/windows/build-setup
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
setup=$dist/$(output_name setup "$version")
msi=$dist/$(output_name msi "$version")
machine_msi=$dist/$(output_name msimachine "$version")
exe=$dist/$(output_name exe "$version")
[[ -f $setup && -f $msi && -f $machine_msi && -f $exe ]] ||
  { echo "${0##*/}: no $setup, $msi, $machine_msi or $exe" >&2; exit 1; }
# shellcheck source=desktop/weblauncher/packaging/version-rule.sh
. "$root/desktop/weblauncher/packaging/version-rule.sh"
display_version=$(installer_version "$version")

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-setup-check.XXXXXX")
# shellcheck source=tests/lib.sh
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

if [[ -n ${VELLOMIR_SETUP_HELPERS:-} ]]; then
  page_reader=$VELLOMIR_SETUP_HELPERS/page_reader.exe file_holder=$VELLOMIR_SETUP_HELPERS/file_holder.exe
  [[ -f $page_reader && -f $file_holder ]] ||
    { echo "${0##*/}: no page_reader.exe and file_holder.exe in $VELLOMIR_SETUP_HELPERS" >&2; exit 1; }
else
  build_helpers
fi
start_display
rm -rf -- "$shots"
mkdir -p -- "$shots"

user_prefix
# The installation folder as the page reader writes it (a backslash doubled).
shown_dir=${local_app_data//\\/\\\\}\\\\Programs\\\\Vellomir
user_paths=("$installed_dir" "$installed_exe" "$start_menu_lnk" "$desktop_lnk" "$uninstall_key")

dollar_site=${site}a\$0b\$\$c/
other_versions() {
  local v v_site
  for v in "$@"; do
    { cat "$exe"; printf '%s' "$v"; } > "$work/$v.exe"
    v_site=$site
    [[ $v != *rebuilt ]] || v_site=$dollar_site
    "$build_setup" "$work/$v.exe" "$v" "$v_site" "$work/$v-setup.exe"
  done
}
