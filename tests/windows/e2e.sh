#!/bin/bash
# End-to-end checks of the built Windows launcher under Wine, in the prefix
# named by VELLOMIR_WINEPREFIX, with stand-in browsers copied to where real
# ones install. Every stand-in placed here is removed again on exit.
#
#   e2e.sh CHECK VELLOMIR_EXE FAKE_BROWSER_EXE SITE [VELLOMIR_BADSITE_EXE VERSION]
#
# CHECK: edge-launch | chrome-local-launch | browser-choice | fallback | version
set -euo pipefail

check=$1 vellomir=$2 fake=$3 site=$4 badsite=${5:-} version=${6:-}
: "${VELLOMIR_WINEPREFIX:?VELLOMIR_WINEPREFIX names the Wine prefix to use}"
# If the launcher wrongly fell back to url.dll, nothing must open on the
# desktop of whoever runs the tests.
export WINEDLLOVERRIDES="mscoree,mshtml,url="

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-wine-e2e.XXXXXX")
# shellcheck source=../lib.sh
. "$(dirname "$0")/../lib.sh"

trap 'remove_all; rm -rf -- "$work"' EXIT

# Runs a Windows program: status in $rc, output in $work/out and $work/err.
run() { run_program "$wine_run" "$@"; }

pf86='C:\Program Files (x86)'
pf='C:\Program Files'
edge_rel='Microsoft\Edge\Application\msedge.exe'
chrome_rel='Google\Chrome\Application\chrome.exe'

# For the checks that place browsers: where LocalAppData is, and a prefix
# holding no browser at all to begin with.
prepare_browsers() {
  local root rel
  local_app_data=$(wine_text cmd /c 'echo %LOCALAPPDATA%')
  [[ $local_app_data == [A-Za-z]:\\* ]] ||
    { echo "cannot tell LocalAppData from Wine: [$local_app_data]" >&2; exit 1; }
  for root in "$pf86" "$pf" "$local_app_data"; do
    for rel in "$edge_rel" "$chrome_rel"; do
      if [[ -e $(to_unix "$root\\$rel") ]]; then
        echo "the prefix already holds $root\\$rel (left by an earlier run?)" >&2
        exit 1
      fi
    done
  done
}

# The report a stand-in at WINDOWS_PATH writes for one start with --app=SITE,
# without its raw command line line (only the split words count).
expected_report() {
  local p=${1//\\/\\\\}
  printf 'start\nprogram %s\nargc 2\narg %s\narg --app=%s\nend\n' "$p" "$p" "${site//\\/\\\\}"
}

# launched_once WHAT WINDOWS_PATH: the stand-in there was started exactly
# once, as itself, with the one argument --app=SITE.
launched_once() {
  local report
  report="$(to_unix "$2").args.txt"
  # Once the server is gone, every program the launcher started has ended.
  settle
  if [[ ! -f $report ]]; then
    fail "$1: the browser at $2 was not started"
    return
  fi
  grep -v '^cmdline ' "$report" > "$work/report" || true
  if ! cmp -s <(expected_report "$2") "$work/report"; then
    fail "$1: the browser's record of its start" \
      "expected (all but the cmdline line):" "$(expected_report "$2")" \
      "actual:" "$(cat "$report")"
  fi
}

# dry_run_names WHAT WINDOWS_PATH: --dry-run prints the plan for that browser.
dry_run_names() {
  run "$vellomir" --dry-run
  status "$1: --dry-run" 0 "$rc"
  displayed "$1: --dry-run stdout" "$work/out" "$2" "--app=$site"
  same "$1: --dry-run stderr" "" "$work/err"
}

case $check in
edge-launch | chrome-local-launch | browser-choice | fallback) prepare_browsers ;;
esac

case $check in
edge-launch)
  edge="$pf86\\$edge_rel"
  place "$edge"
  run "$vellomir"
  status "launch with Edge in Program Files (x86)" 0 "$rc"
  same "launch stdout" "" "$work/out"
  same "launch stderr" "" "$work/err"
  launched_once "Edge in Program Files (x86)" "$edge"
  ;;

chrome-local-launch)
  chrome="$local_app_data\\$chrome_rel"
  place "$chrome"
  dry_run_names "Chrome in LocalAppData only" "$chrome"
  settle
  [[ ! -e "$(to_unix "$chrome").args.txt" ]] || fail "--dry-run started the browser"
  run "$vellomir"
  status "launch with Chrome in LocalAppData only" 0 "$rc"
  same "launch stdout" "" "$work/out"
  same "launch stderr" "" "$work/err"
  launched_once "Chrome in LocalAppData only" "$chrome"
  ;;

browser-choice)
  # Edge wins over Chrome even from a later folder.
  place "$local_app_data\\$edge_rel"
  place "$pf86\\$chrome_rel"
  place "$pf\\$chrome_rel"
  dry_run_names "Edge in LocalAppData, Chrome in both Program Files" "$local_app_data\\$edge_rel"
  remove_all
  # Among folders, Program Files (x86) comes first, then Program Files.
  place "$pf\\$edge_rel"
  place "$local_app_data\\$edge_rel"
  dry_run_names "Edge in Program Files and LocalAppData" "$pf\\$edge_rel"
  place "$pf86\\$edge_rel"
  dry_run_names "Edge in all three folders" "$pf86\\$edge_rel"
  remove_all
  # A folder that merely has a browser's name is no browser.
  place "$pf86\\$edge_rel" dir
  place "$local_app_data\\$chrome_rel"
  dry_run_names "a folder named msedge.exe, Chrome in LocalAppData" "$local_app_data\\$chrome_rel"
  ;;

fallback)
  system_root=$(wine_text cmd /c 'echo %SystemRoot%')
  [[ $system_root == [A-Za-z]:\\* ]] ||
    { echo "cannot tell the system root from Wine: [$system_root]" >&2; exit 1; }
  sys="$system_root\\system32"  # a 64-bit program's system folder
  run "$vellomir" --dry-run
  status "--dry-run with no browser" 0 "$rc"
  same "--dry-run stdout with no browser" \
    "$sys\\rundll32.exe $sys\\url.dll,FileProtocolHandler $site"$'\n' \
    "$work/out"
  same "--dry-run stderr with no browser" "" "$work/err"

  # A plain start goes through Windows' URL handling (rundll32, url.dll),
  # which Wine ends in xdg-open: a stand-in here, the only program on PATH.
  install_recorder "$work/bin/xdg-open"
  WINEDLLOVERRIDES="mscoree,mshtml=" PATH=$work/bin run "$vellomir"
  status "plain start with no browser" 0 "$rc"
  same "plain start with no browser: stdout" "" "$work/out"
  same "plain start with no browser: stderr" "" "$work/err"
  # Wine hands the address on without waiting for xdg-open.
  settle
  recorded "with no browser, the system's URL handler" "$work/bin/xdg-open" "$site"
  ;;

version)
  run "$vellomir" --version
  status "--version" 0 "$rc"
  same "--version stdout" "Vellomir $version"$'\n'"$site"$'\n' "$work/out"
  same "--version stderr" "" "$work/err"
  refusal="Vellomir: the site address has a character that does not belong in one"$'\n'
  for flag in --version --dry-run; do
    run "$badsite" "$flag"
    status "malformed site, $flag" 2 "$rc"
    same "malformed site, $flag stdout" "" "$work/out"
    same "malformed site, $flag stderr" "$refusal" "$work/err"
  done
  ;;

*)
  echo "unknown check: $check" >&2
  exit 2
  ;;
esac

finish "$check"
