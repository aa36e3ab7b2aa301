# shellcheck shell=bash
# How scripts/release runs what it runs (bash, sourced by it before its
# other companions, which use say, die, step and stoppable): its messages,
# one release at a time in a checkout, and every long step in a session of
# its own, so that one signal reaches all of its processes, whether the
# operator's signal went to the release alone or to its whole process group.

say() { printf 'release: %s\n' "$*"; }
die() { printf 'release: %s\n' "$*" >&2; exit 1; }

# --- one release at a time ------------------------------------------------------
# A lock on the checkout's folder, held until the release ends (no step
# inherits it); it leaves no file. take_lock FOLDER: the lock on the
# checkout's FOLDER.
lock_fd=
take_lock() {
  exec {lock_fd}< "$1" || die "cannot open $1 to lock it"
  flock -n "$lock_fd" ||
    die "another release is running in this checkout ($(lock_holder "$1")): wait until it ends"
}

# lock_holder FOLDER: the release holding the lock: the other process with the checkout's folder
# open (the kernel's table of locks names the flock command, gone by now).
# `-ef` compares what each descriptor opens without starting a program, so
# this stays quick with thousands of open files on the machine.
lock_holder() {
  local fd pid
  for fd in /proc/[0-9]*/fd/*; do
    [[ -d $fd && $fd -ef $1 ]] 2> /dev/null || continue
    pid=${fd#/proc/}
    pid=${pid%%/*}
    [[ $pid != "$$" && $pid != "$BASHPID" ]] || continue
    printf 'process %s, started %s' "$pid" "$(ps -o lstart= -p "$pid" 2> /dev/null | sed 's/^ *//')"
    return
  done
  printf 'its process has just ended'
}

# --- steps ------------------------------------------------------------------------
# group_alive PGID: some process of the group is still running (not a zombie).
group_alive() {
  local stat rest state pgrp _
  for stat in /proc/[0-9]*/stat; do
    # A process may end meanwhile. (Not $(< file): bash 5.2 under set -e
    # ends the script when that cannot open the file, even after ||.)
    { read -r rest < "$stat"; } 2> /dev/null || continue
    rest=${rest##*) }
    read -r state _ pgrp _ <<< "$rest"
    [[ $pgrp == "$1" && $state != Z ]] && return 0
  done
  return 1
}

# Ends the running step and waits until none of its processes is left;
# SIGKILL for whatever still runs after ten seconds (a program may have been
# started with SIGTERM ignored). Steps run one at a time: the one running is
# the last started ($!, set as soon as it is), unless it has been waited for
# already.
reaped=
stop_steps() {
  local pid=${!:-} signal _
  [[ -n $pid && $pid != "$reaped" ]] || return 0
  for signal in TERM KILL; do
    kill -s "$signal" -- "-$pid" 2> /dev/null || true
    kill -s "$signal" "$pid" 2> /dev/null || true
    for _ in {1..100}; do
      group_alive "$pid" || break
      sleep 0.1
    done
  done
  wait "$pid" 2> /dev/null || true
  reaped=$pid
}

# stoppable LOG PROGRAM [ARGS...]: runs a program in a session of its own,
# with its output in LOG. Waiting for it in the background lets an interrupt
# stop it at once.
stoppable() {
  local log=$1 pid rc=0
  shift
  setsid "$@" < /dev/null > "$log" 2>&1 {lock_fd}>&- &
  pid=$!
  wait "$pid" || rc=$?
  reaped=$pid
  return "$rc"
}

# log_steps_in LOGS RECORD FOLDER: step writes its logs in LOGS, and
# records each step in the file RECORD, in the order run, with the files in
# FOLDER that its command names (for the provenance).
step_logs=
step_record=
step_folder=
log_steps_in() {
  step_logs=$1 step_record=$2 step_folder=$3
  mkdir -p -- "$step_logs"
}

# step NAME PROGRAM [ARGS...]: a stoppable program with its output in
# NAME.log in the steps' log folder, showing the log's end when it fails.
step() {
  local name=$1 log=$step_logs/$1.log arg
  local -a files=()
  shift
  for arg in "$@"; do [[ $arg != "$step_folder"/* ]] || files+=("${arg#"$step_folder"/}"); done
  printf '%s\t%s\n' "$name" "${files[*]}" >> "$step_record"
  if ! stoppable "$log" "$@"; then
    tail -n 40 "$log" >&2
    die "$name failed (whole log: $log)"
  fi
}
