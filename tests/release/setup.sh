#!/bin/bash
# Checks of a release's setup program, run as a user runs it under Wine:
# its suites by subject, each in a fresh Wine prefix and X display of its
# own (setup-suite.sh), the page reader and the file holder built once for
# all of them:
#
#   setup-wizard.sh   clicked through in Chinese and in English, a repair,
#                     an upgrade; build-setup's same bytes again
#   setup-silent.sh   silent installs, upgrades, downgrades refused, /D
#   setup-untidy.sh   a machine that is not tidy: folders it cannot write,
#                     files in use, a second setup program, a wizard left
#                     open
#   setup-scopes.sh   for everyone on the computer, one Vellomir in each
#                     Start menu, the setup program and the .msi refusing
#                     each other
#
# SUITE_JOBS suites run at once (by default 2), each suite's output shown
# whole when it ends; each one's screenshots and page texts in
# SHOTS_DIR/SUITE (without the leading setup-).
#
#   setup.sh DIST_DIR VERSION SITE SHOTS_DIR
#
# Ends with "setup: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
suites=(setup-wizard setup-untidy setup-scopes setup-silent)
(($# == 4)) || { echo "usage: setup.sh DIST_DIR VERSION SITE SHOTS_DIR" >&2; exit 2; }
dist=$1 version=$2 site=$3 shots=$4
jobs=${SUITE_JOBS:-2}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "setup: SUITE_JOBS is not a number of suites: $jobs" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-setup-suites.XXXXXX")
# shellcheck source=tests/lib.sh
. "$here/../lib.sh"
# shellcheck source=tests/release/setup-lib.sh
. "$here/setup-lib.sh"
running=()
cleanup() {
  ((${#running[@]} == 0)) || kill "${running[@]}" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

build_helpers
VELLOMIR_SETUP_HELPERS=$work/helpers/tests/windows
export VELLOMIR_SETUP_HELPERS
rm -rf -- "$shots"
mkdir -p -- "$shots"

# suite_ended: the first running suite to end, waited for and its output
# shown, its failure counted.
declare -A names=()
suite_ended() {
  local ended='' status=0 kept=() pid
  wait -n -p ended "${running[@]}" || status=$?
  cat "$work/${names[$ended]}.log"
  ((status == 0)) || fail "${names[$ended]}.sh found failures (see above)"
  for pid in "${running[@]}"; do [[ $pid == "$ended" ]] || kept+=("$pid"); done
  running=("${kept[@]}")
}
for suite in "${suites[@]}"; do
  while ((${#running[@]} >= jobs)); do suite_ended; done
  echo "== $suite" > "$work/$suite.log"
  "$here/$suite.sh" "$dist" "$version" "$site" "$shots/${suite#setup-}" >> "$work/$suite.log" 2>&1 &
  running+=("$!")
  names[$!]=$suite
done
while ((${#running[@]} > 0)); do suite_ended; done
finish setup
