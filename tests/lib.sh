# shellcheck shell=bash
# Helpers shared by the end-to-end checks of both platforms (bash, sourced).
# A check script sets `work` to a private temporary folder before using them.

failures=0
support=$(cd "$(dirname "${BASH_SOURCE[0]}")/support" && pwd)
project_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../scripts" && pwd)
wine_run=$project_scripts/wine-run
# The Zig toolchain this checkout uses, named for every release a check
# makes: some checks give the releases another HOME, and with it another
# cache folder.
VELLOMIR_ZIG_TOOLCHAIN=$("$project_scripts/../cmake/zig/zig" --folder)
export VELLOMIR_ZIG_TOOLCHAIN
# The same for the release checks' SBOM validator.
VELLOMIR_SBOM_VALIDATOR=$("$project_scripts/../tests/release/sbom-validator/validator-dir")
export VELLOMIR_SBOM_VALIDATOR

# What starts an ARM64 Linux program here: qemu-user, with the ARM64 C
# library of libc6-arm64-cross. (The kernel has no handler for ARM64
# programs: one started so can start native programs, not ARM64 ones.)
# shellcheck disable=SC2034  # used by the scripts that source this file
arm64_runner=(/usr/bin/qemu-aarch64-static -L /usr/aarch64-linux-gnu)

# share_compiler_cache [BASE]: what CMake builds from now on (the releases a
# check makes) compiles through ccache, whose cache lives in the user's cache
# folder, so that later runs share what they compiled, and so do builds in
# different folders below BASE (default TMPDIR, where the checks clone) at
# the same depth: ccache takes paths below BASE relative to the build. The
# release itself knows nothing of it: CMake takes the launcher from the
# environment.
share_compiler_cache() {
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
  CCACHE_DIR=${CCACHE_DIR:-$("$project_scripts/cache-dir" ccache)}
  CCACHE_BASEDIR=$(cd "${1:-${TMPDIR:-/tmp}}" && pwd -P)
  export CCACHE_DIR CCACHE_BASEDIR
}

# fail MESSAGE [DETAIL...]: reports one failure, details indented; the
# script goes on checking.
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  shift
  local detail
  for detail in "$@"; do printf '%s\n' "$detail" | sed 's/^/    /' >&2; done
  failures=$((failures + 1))
}

# Shows text with its line ends marked, so a CR or a missing LF is visible.
show() { LC_ALL=C sed -z 's/\r/<CR>/g; s/\n/<LF>/g'; }

# same WHAT EXPECTED_TEXT FILE: the file holds exactly these bytes.
same() {
  if ! cmp -s <(printf '%s' "$2") "$3"; then
    fail "$1" "expected: [$(printf '%s' "$2" | show)]" "actual:   [$(show < "$3" 2>/dev/null)]"
  fi
}

# equal WHAT EXPECTED ACTUAL: two texts are the same.
equal() {
  [[ $2 == "$3" ]] || fail "$1" "expected: [$2]" "actual:   [$3]"
}

# check WHAT COMMAND...: the command succeeds; its output is shown if not.
check() {
  local what=$1 out
  shift
  out=$("$@" 2>&1) || fail "$what" "$out"
}

# status WHAT EXPECTED ACTUAL
status() { equal "$1: exit status" "$2" "$3"; }

# run_program PROGRAM [ARGS...]: status in $rc, output in $work/out and $work/err.
run_program() {
  set +e
  # shellcheck disable=SC2154  # work: set by the check that sources this file
  "$@" > "$work/out" 2> "$work/err"
  rc=$?
  set -e
}

# displayed WHAT FILE WORD...: FILE holds one LF-ended line whose words, read
# back from the launcher's display form (single spaces between words; a word
# in double quotes may hold \" for a double quote), are exactly these.
displayed() {
  local what=$1 file=$2
  shift 2
  if ! cmp -s <(printf '%s\0' "$@") <(python3 -c '
import sys
line = sys.stdin.buffer.read()
if not line.endswith(b"\n"):
    sys.exit("no line end")
line, i, words = line[:-1], 0, []
while True:
    if line[i:i + 1] == b"\"":
        i, word = i + 1, b""
        while line[i:i + 1] != b"\"":
            if i >= len(line):
                sys.exit("unclosed quote")
            step = 2 if line[i:i + 2] == b"\\\"" else 1
            word, i = word + line[i + step - 1:i + step], i + step
        i += 1
    else:
        end = line.find(b" ", i)
        end = len(line) if end < 0 else end
        word, i = line[i:end], end
    words.append(word)
    if i >= len(line):
        break
    i += 1
sys.stdout.buffer.write(b"".join(w + b"\0" for w in words))
' < "$file"); then
    fail "$what" "expected words: [$(printf '%s|' "$@")]" "actual line:    [$(show < "$file")]"
  fi
}

# install_recorder PATH [STATUS]: puts the argument-recording stand-in at
# PATH; it records to PATH.args and exits with STATUS (default 0).
install_recorder() {
  mkdir -p "$(dirname "$1")"
  cp "$support/recorder" "$1"
  [[ -z ${2:-} ]] || printf '%s\n' "$2" > "$1.status"
}

# wait_for FILE: waits for a file a started program writes. The bound only
# keeps a broken check from hanging; nothing is timed.
wait_for() {
  local _
  for _ in $(seq 600); do
    [[ -e $1 ]] && return 0
    sleep 0.1
  done
  return 1
}

# recorded WHAT RECORDER WORD...: the stand-in at RECORDER ran once, with
# exactly these arguments.
recorded() {
  local what=$1 recorder=$2
  shift 2
  if ! wait_for "$recorder.args.done"; then
    fail "$what: $(basename "$recorder") was not started"
    return
  fi
  if ! cmp -s <(printf '%s\0' "$@") "$recorder.args"; then
    fail "$what: the arguments $(basename "$recorder") received (NUL-separated)" \
      "expected: [$(printf '%s|' "$@")]" "actual:   [$(tr '\0' '|' < "$recorder.args")]"
  fi
}

# Windows' own answers, not the launcher's: a command's output without CRs,
# and the Unix path behind a Windows path.
wine_text() { "$wine_run" "$@" | tr -d '\r'; }
to_unix() { wine_text winepath -u "$1"; }
# win UNIX_PATH: the same file as Wine sees it, through its Z: drive (the
# machine's root); no Wine start needed.
win() { printf 'Z:%s' "${1//\//\\}"; }

# Waits until every program started in the prefix has ended (stand-ins may
# still be writing their reports).
settle() { "$wine_run" --server -w 2> /dev/null || true; }

# place WINDOWS_PATH [dir]: copies the stand-in browser $fake there (or makes
# a folder of that name), remembering in $placed what to remove again: the
# topmost folder it had to create, or the file and its report.
placed=()
place() {
  local target top
  target=$(to_unix "$1")
  top=$(dirname "$target")
  while [[ ! -e $(dirname "$top") ]]; do top=$(dirname "$top"); done
  if [[ -e $top ]]; then placed+=("$target" "$target.args.txt"); else placed+=("$top"); fi
  mkdir -p "$(dirname "$target")"
  # shellcheck disable=SC2154  # fake: set by the check that sources this file
  if [[ ${2:-} == dir ]]; then mkdir "$target"; else cp "$fake" "$target"; fi
}

# remove_all: removes everything place put in the prefix, once the programs
# started there have ended.
remove_all() {
  ((${#placed[@]} > 0)) || return 0
  settle
  local d
  for d in "${placed[@]}"; do rm -rf -- "$d"; done
  placed=()
}

# box_open WHAT PROGRAM [ARGS...]: starts the Windows program under Wine in
# the background (pid in $launcher_pid, output in $work/out and $work/err) and
# waits for its visible window titled Vellomir (id in $window). Fails, stops
# the program and returns 1 when none appears.
box_open() {
  local what=$1
  shift
  "$wine_run" "$@" > "$work/out" 2> "$work/err" &
  launcher_pid=$!
  window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Vellomir$' 2> /dev/null |
    head -n 1 || true)
  if [[ -z $window ]]; then
    fail "$what: no window titled Vellomir appeared" "stderr: [$(show < "$work/err")]"
    box_stop
    return 1
  fi
}

# box_close WHAT: presses Return on the box, which must end it and with it the
# program; the program's exit status in $rc. Fails and returns 1 when the
# program is still running afterwards.
box_close() {
  local _
  xdotool key --window "$window" Return 2> /dev/null
  for _ in $(seq 600); do
    kill -0 "$launcher_pid" 2> /dev/null || break
    sleep 0.1
  done
  if kill -0 "$launcher_pid" 2> /dev/null; then
    fail "$1: the launcher is still running after Return was pressed on its box"
    box_stop
    return 1
  fi
  set +e
  wait "$launcher_pid"
  # shellcheck disable=SC2034  # rc: the caller reads the launcher's status
  rc=$?
  set -e
  launcher_pid=
}

box_stop() {
  [[ -z ${launcher_pid:-} ]] || kill "$launcher_pid" 2> /dev/null || true
  [[ -z ${launcher_pid:-} ]] || wait "$launcher_pid" 2> /dev/null || true
  launcher_pid=
}

# display_cleanup: for a check with its own prefix copy ($prefix) and X
# server: ends what it started and removes $work.
display_cleanup() {
  box_stop
  if [[ -d ${prefix:-} ]]; then VELLOMIR_WINEPREFIX=$prefix "$wine_run" --server -k 2> /dev/null || true; fi
  [[ -z ${xvfb_pid:-} ]] || kill "$xvfb_pid" 2> /dev/null || true
  rm -rf -- "$work"
}

# start_display: a private X server for programs that show windows; Xvfb
# picks a free display number and reports it when ready. Exports DISPLAY and
# leaves the server's pid in $xvfb_pid for the caller to end.
start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
  xvfb_pid=$!
  local _
  for _ in $(seq 300); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  [[ -s $work/display ]] || { echo "Xvfb reported no display" >&2; exit 1; }
  DISPLAY=:$(tr -d '\n' < "$work/display")
  export DISPLAY
}

# browserless_prefix DEST: a private copy of the Wine prefix named by
# VELLOMIR_WINEPREFIX with no browser in it. Wine ties every window of a
# prefix to the display of whichever program started its server, so a check
# that shows windows on its own display needs a prefix of its own; a copy
# may also be broken freely.
browserless_prefix() {
  # A server still running from an earlier check may be saving the registry.
  "$wine_run" --server -w 2> /dev/null || true
  cp -a "$VELLOMIR_WINEPREFIX" "$1"
  rm -rf -- "$1/drive_c/Program Files (x86)/Microsoft" "$1/drive_c/Program Files/Microsoft" \
    "$1/drive_c/Program Files (x86)/Google" "$1/drive_c/Program Files/Google"
  rm -rf -- "$1"/drive_c/users/*/AppData/Local/{Microsoft/Edge,Google}
}

# Ends the script: status 1 after any failure.
finish() {
  if ((failures > 0)); then
    echo "$1: $failures failure(s)" >&2
    exit 1
  fi
  echo "$1: ok"
}
