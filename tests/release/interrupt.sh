#!/bin/bash
# SIGINT and SIGTERM stop scripts/release cleanly, sent to the script alone
# or to its whole process group, while it compiles and while it packages:
# it prints "release: interrupted", ends with 130 or 143, no process it
# started is left running, and dist/ still holds the previous release, byte
# for byte.
#
# Stand-ins on PATH hold the release at a step: the C++ compiler when it
# compiles the launcher's own sources, dpkg-deb when it packages. Each holds
# by waiting on a child of its own, as a compiler driver waits on its
# compiler proper; both must be stopped.
#
#   interrupt.sh [STEP...]   the steps to interrupt at: build, package (default both)
#
# Ends with "interrupt: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-interrupt.XXXXXX")
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"

# Every process of a release carries this in its environment, however it
# was started; nothing else does.
tag=vellomir-interrupt-$$-$RANDOM

# running PID: the process runs. A zombie has ended; it waits only for its
# parent, or for whoever adopted it, to note that.
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null | cut -d' ' -f1)
  [[ -n $state && $state != Z ]]
}

# The running processes whose environment holds $tag.
tagged() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    { tr '\0' '\n' < "$environ" | grep -qxF "VELLOMIR_RUN_TAG=$tag"; } 2> /dev/null || continue
    running "$pid" || continue
    echo "$pid $({ tr '\0' ' ' < "/proc/$pid/cmdline"; } 2> /dev/null)"
  done
}
cleanup() {
  local pid _
  # Whatever a failed check left running is ours: end it by its id.
  while read -r pid _; do kill -KILL "$pid" 2> /dev/null || true; done < <(tagged)
  rm -rf -- "$work"
}
trap cleanup EXIT

clone=$work/clone
clone_head "$root" "$clone"
dist=$clone/dist

# Stand-ins: HOLD=build holds the launcher's first build (cmake --build),
# HOLD=package holds dpkg-deb; both note their pids in $work/held.
shims=$work/shims
mkdir "$shims"
hold='echo $$ > "$HELD.tmp"; sleep 3600 & echo $! >> "$HELD.tmp"; mv "$HELD.tmp" "$HELD"; wait'
cat > "$shims/cmake" << EOF
#!/bin/sh
case "\$HOLD \$*" in
"build --build "*) $hold ;;
esac
exec $(command -v cmake) "\$@"
EOF
cat > "$shims/dpkg-deb" << EOF
#!/bin/sh
case "\$HOLD \$*" in
package*--build*) $hold ;;
esac
exec $(command -v dpkg-deb) "\$@"
EOF
chmod 755 "$shims"/*

# Starts the release as a terminal would start a foreground command: in a
# process group of its own (so that the group can be signalled without this
# script), with SIGINT and SIGTERM at their defaults.
start_release() {
  perl -e '$SIG{INT} = $SIG{TERM} = "DEFAULT"; setpgrp(0, 0); exec @ARGV or die "exec: $!"' \
    env PATH="$shims:$PATH" HOLD="$1" HELD="$work/held" VELLOMIR_RUN_TAG="$tag" \
    "$clone/scripts/release" -DVELLOMIR_SITE=https://example.org/app/ -DVELLOMIR_VERSION=2.1.0 \
    > "$work/out" 2> "$work/err" &
  release_pid=$!
}

# Waits for the stand-in to hold, or for the release to end; the bound only
# keeps a broken release from hanging the check.
wait_held() {
  local _
  for _ in $(seq 12000); do
    [[ -e $work/held ]] && return 0
    kill -0 "$release_pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

steps=("$@")
((${#steps[@]} > 0)) || steps=(build package)
for step in "${steps[@]}"; do
  for signal in INT TERM; do
    for target in script group; do
      what="SIG$signal to the $target at the $step step"
      previous_release
      before=$(snapshot)
      rm -f "$work/held"
      start=$SECONDS
      start_release "$step"
      if ! wait_held; then
        fail "$what: the release never reached the $step step" "$(tail -n 20 "$work/err")"
        kill -KILL "$release_pid" 2> /dev/null || true
        wait "$release_pid" 2> /dev/null || true
        continue
      fi
      held=$(cat "$work/held")
      reached=$((SECONDS - start))
      if [[ $target == script ]]; then kill -s "$signal" "$release_pid"; else kill -s "$signal" -- "-$release_pid"; fi
      set +e
      wait "$release_pid"
      rc=$?
      set -e
      want=130
      [[ $signal == INT ]] || want=143
      equal "$what: exit status" "$want" "$rc"
      equal "$what: the last line" "release: interrupted" "$(tail -n 1 "$work/err")"
      equal "$what: processes of the release still running" "" "$(tagged)"
      for pid in $held; do
        ! running "$pid" || fail "$what: the held stand-in's process $pid still runs"
      done
      equal "$what: dist/ afterwards" "$before" "$(snapshot)"
      echo "$what: held after $reached s, stopped with status $rc ($(tail -n 1 "$work/err"))"
    done
  done
done
finish interrupt
