#!/bin/bash
# Shows the launcher's notice boxes on a private X server, reads each back
# from the Windows side, screenshots it into the build tree and dismisses it
# with the Return key.
#
#   notice-box.sh VELLOMIR_EXE VELLOMIR_BADSITE_EXE NOTICE_READER_EXE SITE BUILD_DIR
#
# Runs in a private copy of the prefix named by VELLOMIR_WINEPREFIX: Wine
# ties every window of a prefix to the display of whichever program started
# its server, so sharing the server with tests that run without a display
# would leave the box invisible. The copy also lets the fallback program be
# broken without touching the shared prefix.
set -euo pipefail

vellomir=$1 badsite=$2 reader=$3 site=$4 build=$5
: "${VELLOMIR_WINEPREFIX:?VELLOMIR_WINEPREFIX names the Wine prefix to copy}"

work=$(mktemp -d "$build/notice-box.XXXXXX")
prefix=$work/prefix
xvfb_pid=
launcher_pid=
# shellcheck source=../lib.sh
. "$(dirname "$0")/../lib.sh"
trap display_cleanup EXIT

# No browser may be found: the second box is the one for "nothing started".
browserless_prefix "$prefix"
export VELLOMIR_WINEPREFIX=$prefix
start_display

# notice WHAT EXE STATUS TEXT SCREENSHOT: EXE started plainly shows a box
# captioned "Vellomir" with the information icon, holding TEXT with one OK
# button, and exits with STATUS once the box is dismissed. stdout/stderr are
# left in $work/out and $work/err.
notice() {
  local what=$1 exe=$2 want_status=$3 text=$4 shot=$5
  box_open "$what" "$exe" || return 0
  kill -0 "$launcher_pid" 2> /dev/null || fail "$what: the launcher ended while its box was still open"

  if "$wine_run" "$reader" Vellomir 'C:\notice.txt'; then
    local report=$prefix/drive_c/notice.txt esc=${text//\\/\\\\}
    esc=${esc//$'\n'/\\n}
    # Found by a title compared without case; the caption itself must be exact.
    grep -qxF "caption Vellomir" "$report" ||
      fail "$what: the box's caption should be exactly Vellomir" "box:" "$(cat "$report")"
    grep -qxF "icon information" "$report" ||
      fail "$what: the box should show the information icon" "box:" "$(cat "$report")"
    grep -qxF "control Static 65535 $esc" "$report" ||
      fail "$what: the box's text" "expected: $esc" "box:" "$(cat "$report")"
    # One button, IDOK; its label follows Wine's language.
    [[ $(grep -c '^control Button ' "$report") == 1 ]] && grep -q '^control Button 1 ' "$report" ||
      fail "$what: the box should have exactly one button, OK" "box:" "$(cat "$report")"
    local owner
    owner=$(sed -n 's/^owner //p' "$report")
    [[ $owner == *'\\'"$(basename "$exe")" ]] ||
      fail "$what: the box belongs to another program" "box:" "$(cat "$report")"
  else
    fail "$what: Windows sees no visible dialog titled Vellomir"
  fi

  import -window root "$shot"
  box_close "$what" || return 0
  status "$what" "$want_status" "$rc"
}

notice "malformed site" "$badsite" 2 \
  "这个 Vellomir 桌面版没有装好（网址设置有误）。请重新下载。" "$build/notice-box.png"
same "malformed site: stdout" "" "$work/out"
same "malformed site: stderr" \
  "Vellomir: the site address has a character that does not belong in one"$'\n' "$work/err"

# With no browser and a fallback program that is no program, nothing starts.
printf 'not a program\n' > "$prefix/drive_c/windows/system32/rundll32.exe"
notice "nothing could be started" "$vellomir" 1 \
  "没能打开浏览器。请自己在浏览器里打开："$'\n'"$site" "$build/notice-box-nothing-started.png"
same "nothing could be started: stdout" "" "$work/out"
sys='C:\windows\system32'
# No word of this plan holds a space or a double quote: shown as it stands.
want="Vellomir: $sys\\rundll32.exe $sys\\url.dll,FileProtocolHandler $site: fork/exec $sys\\rundll32.exe: "
err=$(cat "$work/err"; printf x)
err=${err%x}
if [[ $err != "$want"*$'\n' || $err == *$'\n'*$'\n' || $err == *$'\r'* ]]; then
  fail "nothing could be started: stderr should be one LF-ended line naming the failed fallback" \
    "expected: [$want<reason><LF>]" "actual:   [$(show < "$work/err")]"
fi

finish "notice boxes"
