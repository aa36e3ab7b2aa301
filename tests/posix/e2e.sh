#!/bin/bash
# End-to-end checks of the built launcher on Linux, with stand-ins for
# xdg-open and zenity on PATH in place of the desktop.
#
#   e2e.sh launch VELLOMIR SITE VERSION
#   e2e.sh badsite VELLOMIR_BADSITE
#   e2e.sh inherited VELLOMIR SITE      (what a careless parent hands down)
#
#   VELLOMIR_EMULATOR  what runs the launcher of a cross build (e.g.
#                      "/usr/bin/qemu-aarch64-static -L /usr/aarch64-linux-gnu"),
#                      words separated by spaces; the stand-ins stay native
set -euo pipefail
read -r -a emulator <<< "${VELLOMIR_EMULATOR:-}"

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-e2e.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
# shellcheck source=../lib.sh
. "$(dirname "$0")/../lib.sh"

# launch PATH PROGRAM [ARGS...]: runs the launcher with only PATH to search.
launch() {
  local path=$1
  shift
  PATH=$path run_program "${emulator[@]}" "$@"
}

case $1 in
launch)
  vellomir=$2 site=$3 version=$4

  # The system URL handler gets the site as its only argument.
  install_recorder "$work/handler/xdg-open"
  launch "$work/handler" "$vellomir"
  status "with xdg-open" 0 "$rc"
  recorded "with xdg-open" "$work/handler/xdg-open" "$site"
  same "with xdg-open: stdout" "" "$work/out"
  same "with xdg-open: stderr" "" "$work/err"

  # Without one: a line on standard error, then the notice.
  install_recorder "$work/notice/zenity"
  launch "$work/notice" "$vellomir"
  status "without xdg-open" 1 "$rc"
  same "without xdg-open: stderr" \
    "Vellomir: xdg-open $site: fork/exec xdg-open: No such file or directory"$'\n' "$work/err"
  same "without xdg-open: stdout" "" "$work/out"
  recorded "without xdg-open: notice" "$work/notice/zenity" --info --title=Vellomir \
    --no-markup "--text=没能打开浏览器。请自己在浏览器里打开："$'\n'"$site"

  # Printing runs nothing at all.
  rm -f "$work/handler/xdg-open.args" "$work/handler/xdg-open.args.done"
  for flag in --dry-run -dry-run; do
    launch "$work/handler" "$vellomir" "$flag"
    status "$flag" 0 "$rc"
    same "$flag: stdout" "xdg-open $site"$'\n' "$work/out"
    same "$flag: stderr" "" "$work/err"
  done
  for flag in --version -version; do
    launch "$work/handler" "$vellomir" ignored "$flag"
    status "$flag" 0 "$rc"
    same "$flag: stdout" "Vellomir $version"$'\n'"$site"$'\n' "$work/out"
    same "$flag: stderr" "" "$work/err"
  done
  [[ ! -e $work/handler/xdg-open.args ]] || fail "printing started xdg-open"
  ;;

badsite)
  vellomir=$2
  refusal='Vellomir: the site address has a character that does not belong in one'$'\n'

  install_recorder "$work/notice/zenity"
  for flag in --version --dry-run; do
    launch "$work/notice" "$vellomir" "$flag"
    status "$flag" 2 "$rc"
    same "$flag: stdout" "" "$work/out"
    same "$flag: stderr" "$refusal" "$work/err"
  done
  [[ ! -e $work/notice/zenity.args ]] || fail "a notice was shown for a printing flag"

  launch "$work/notice" "$vellomir"
  status "plain run" 2 "$rc"
  same "plain run: stdout" "" "$work/out"
  same "plain run: stderr" "$refusal" "$work/err"
  recorded "plain run: notice" "$work/notice/zenity" --info --title=Vellomir --no-markup \
    '--text=这个 Vellomir 桌面版没有装好（网址设置有误）。请重新下载。'
  ;;

inherited)
  vellomir=$2 site=$3
  inherit=$(dirname "$0")/inherit.py python=$(python3 -c 'import sys; print(sys.executable)')
  install_recorder "$work/handler/xdg-open"
  install_recorder "$work/notice/zenity"
  nothing_started="Vellomir: xdg-open $site: fork/exec xdg-open: No such file or directory"$'\n'

  # ended WHAT EXPECTED PATH INHERIT_OPTIONS... -- ARGS...: how the launcher
  # ended under those settings; its standard error is left in $work/err.
  ended() {
    local what=$1 want=$2 path=$3
    shift 3
    : > "$work/err"
    PATH=$path "$python" "$inherit" --err "$work/err" "$@" > "$work/ended"
    same "$what: how the launcher ended" "$want"$'\n' "$work/ended"
  }

  # A reader that has gone changes nothing: printing still succeeds.
  for flag in --version --dry-run; do
    ended "$flag, standard output broken" "exit 0" "$work/handler" --broken-stdout -- \
      "${emulator[@]}" "$vellomir" "$flag"
  done
  # Nothing to start and standard error broken: the notice still shows.
  ended "nothing started, standard error broken" "exit 1" "$work/notice" --broken-stderr -- \
    "${emulator[@]}" "$vellomir"
  recorded "nothing started, standard error broken: notice" "$work/notice/zenity" --info \
    --title=Vellomir --no-markup "--text=没能打开浏览器。请自己在浏览器里打开："$'\n'"$site"

  # Inherited SIGCHLD ignored: the notice tool is still waited for, and its
  # success keeps the notice off standard error.
  rm -f "$work/notice/zenity.args" "$work/notice/zenity.args.done"
  ended "SIGCHLD ignored" "exit 1" "$work/notice" --ignore SIGCHLD -- "${emulator[@]}" "$vellomir"
  same "SIGCHLD ignored: stderr" "$nothing_started" "$work/err"
  recorded "SIGCHLD ignored: notice" "$work/notice/zenity" --info --title=Vellomir --no-markup \
    "--text=没能打开浏览器。请自己在浏览器里打开："$'\n'"$site"

  # Started programs begin with every signal at its default and none blocked,
  # whatever the launcher was handed. glibc's posix_spawn itself leaves its two
  # internal real-time signals (32 and 33, which programs built on glibc take
  # over as they need them) ignored in every child: those alone are allowed.
  # qemu-user keeps the host's first two real-time signals for itself and
  # hands an emulated program's real-time signals out two above: glibc's two
  # then arrive as 34 and 35.
  internal=$((16#180000000))
  ((${#emulator[@]} == 0)) || internal=$((16#600000000))
  settings=(--ignore SIGPIPE --ignore SIGINT --ignore SIGTERM --ignore SIGHUP --ignore SIGCHLD
    --block-all)
  clean_signals() {
    local key value blocked=x ignored=x
    while read -r key value; do
      case $key in
      SigBlk:) blocked=$((16#$value)) ;;
      SigIgn:) ignored=$((16#$value & ~internal)) ;;
      esac
    done < "$2"
    [[ $blocked == 0 && $ignored == 0 ]] ||
      fail "$1: signals ignored or blocked" "$(cat "$2" 2>/dev/null)"
  }
  ended "signals ignored and blocked, launch" "exit 0" "$work/handler" "${settings[@]}" -- \
    "${emulator[@]}" "$vellomir"
  recorded "signals ignored and blocked: xdg-open" "$work/handler/xdg-open" "$site"
  clean_signals "signals ignored and blocked: what xdg-open inherited" \
    "$work/handler/xdg-open.signals"
  rm -f "$work/notice/zenity.args" "$work/notice/zenity.args.done"
  ended "signals ignored and blocked, nothing started" "exit 1" "$work/notice" \
    "${settings[@]}" --broken-stderr -- "${emulator[@]}" "$vellomir"
  recorded "signals ignored and blocked: notice" "$work/notice/zenity" --info --title=Vellomir \
    --no-markup "--text=没能打开浏览器。请自己在浏览器里打开："$'\n'"$site"
  clean_signals "signals ignored and blocked: what the notice tool inherited" \
    "$work/notice/zenity.signals"
  ;;

*)
  echo "usage: $0 launch VELLOMIR SITE VERSION | badsite VELLOMIR_BADSITE | inherited VELLOMIR SITE" >&2
  exit 2
  ;;
esac

finish "posix e2e $1"
