#!/bin/bash
# One release at a time in a checkout: of two releases started together, or
# one started while another builds, or one started first that reaches the
# lock after another took it, one goes on and the other is refused at once,
# in one line naming the release that runs (whichever process id sorts
# first in /proc, where the refused one has the checkout open too), as is a
# plan asked for meanwhile; the one that goes on is unharmed, and dist/
# stays as it was.
#
# A stand-in cmake holds the release that goes on at its first build step,
# then stops it there, so no real build runs; a stand-in flock holds the one
# started first at the lock until the other holds it.
#
# Ends with "concurrent: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-concurrent.XXXXXX")
# shellcheck source=tests/lib.sh
. "$here/../lib.sh"
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -KILL -- "-$pid" 2> /dev/null || true; done
  rm -rf -- "$work"
}
trap cleanup EXIT

clone=$work/clone
clone_head "$root" "$clone"
dist=$clone/dist

# The stand-in cmake notes that it holds, waits for $work/go, then fails.
shims=$work/shims
mkdir "$shims"
cat > "$shims/cmake" << EOF
#!/bin/sh
echo \$\$ > "$work/held"
while [ ! -e "$work/go" ]; do sleep 0.1; done
echo "stand-in cmake: stopping the release here" >&2
exit 1
EOF
chmod 755 "$shims/cmake"
# The stand-in flock notes that it waits, and waits for $work/open.
gate=$work/gate
mkdir "$gate"
cat > "$gate/flock" << EOF
#!/bin/sh
touch "$work/gated"
while [ ! -e "$work/open" ]; do sleep 0.1; done
exec "$(command -v flock)" "\$@"
EOF
chmod 755 "$gate/flock"

# start NAME [FOLDER]: a release in a process group of its own, with
# FOLDER's programs first in PATH, output in NAME.out and NAME.err; its pid
# in NAME.pid.
start() {
  setsid env PATH="${2:+$2:}$shims:$PATH" TMPDIR="$work" "$clone/scripts/release" \
    -DVELLOMIR_SITE=https://example.org/app/ > "$work/$1.out" 2> "$work/$1.err" &
  echo $! > "$work/$1.pid"
  pids+=($!)
}

# within TEST...: the test passes within a minute (the bound only keeps a
# broken release from hanging the check).
within() {
  local _
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
held() { [[ -e $work/held ]]; }
gated() { [[ -e $work/gated ]]; }
one_refused() { grep -qs 'another release' "$work/a.err" "$work/b.err"; }

# finished NAME: waits for it, its status in $rc; one still running after a
# minute is stopped (the bound only keeps a broken release from hanging the
# check).
finished() {
  local pid
  pid=$(cat "$work/$1.pid")
  ended() { ! kill -0 "$pid" 2> /dev/null; }
  within ended || kill -KILL -- "-$pid" 2> /dev/null || true
  set +e
  wait "$pid"
  rc=$?
  set -e
}

# The refused release started first has the lower process id: then it sorts
# before the holder unless the ids differ in length (9999 and 10000), which
# a second try is past.
for when in "together" "while the first builds" "the first waits at the lock"; do
  previous_release
  before=$(snapshot)
  rm -rf "$work/held" "$work/go" "$work/gated" "$work/open" "$clone/build"
  if [[ $when == "the first waits at the lock" ]]; then
    for try in 1 2; do
      start b "$gate"
      within gated || fail "$when: the first release never reached the lock" "$(cat "$work/b.err")"
      start a
      within held || fail "$when: the second release never reached its build" "$(cat "$work/a.err")"
      [[ $(cat "$work/b.pid") < $(cat "$work/a.pid") ]] || ((try == 2)) || {
        touch "$work/open" "$work/go"
        finished b
        finished a
        pids=()
        rm -rf "$work/held" "$work/go" "$work/gated" "$work/open" "$clone/build"
        continue
      }
      break
    done
    [[ $(cat "$work/b.pid") < $(cat "$work/a.pid") ]] ||
      fail "$when: the release started first does not sort first, twice: $(cat "$work/b.pid"), $(cat "$work/a.pid")"
    touch "$work/open"
  else
    start a
    [[ $when == together ]] || within held || fail "$when: the first release never reached its build" "$(cat "$work/a.err")"
    start b
  fi
  within held && within one_refused ||
    fail "$when: not one release held and the other refused" "$(cat "$work/a.err" "$work/b.err")"

  # The refused one ends by itself, while the other is held.
  refused=b going=a
  ! grep -q 'another release' "$work/a.err" || refused=a going=b
  finished "$refused"
  equal "$when: the refused release's status" 1 "$rc"
  holder=$(cat "$work/$going.pid")
  err=$(cat "$work/$refused.err")
  [[ $err == "release: another release is running in this checkout (process $holder, started "*"): wait until it ends" ]] ||
    fail "$when: one line naming the running release (process $holder) expected" "$err"
  equal "$when: lines of the refused release" 1 "$(wc -l < "$work/$refused.err")"
  kill -0 "$holder" 2> /dev/null || fail "$when: the release that went on has ended" "$(cat "$work/$going.err")"
  # A plan reads dist/ too: refused the same way meanwhile.
  run_program env TMPDIR="$work" "$clone/scripts/release" --plan -DVELLOMIR_SITE=https://example.org/app/
  [[ $rc == 1 && $(cat "$work/err") == "release: another release is running in this checkout (process $holder, started "*"): wait until it ends" ]] ||
    fail "$when: a plan asked for meanwhile: refused in one line naming process $holder expected" "$(cat "$work/err")"

  # The one that went on carries on: its build step runs to its own end.
  touch "$work/go"
  finished "$going"
  equal "$when: the release that went on: status" 1 "$rc"
  equal "$when: the release that went on: its last lines" \
    "release: configure-native failed (whole log: $clone/build/release/logs/configure-native.log)
release: failed; dist/ is as it was before the release started" "$(tail -n 2 "$work/$going.err")"
  grep -qx "stand-in cmake: stopping the release here" "$clone/build/release/logs/configure-native.log" ||
    fail "$when: the release that went on lost its log"
  equal "$when: dist/ afterwards" "$before" "$(snapshot)"
  pids=()
done
finish concurrent
