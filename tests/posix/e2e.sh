#!/bin/sh
# End-to-end checks of the built launcher on Linux, with fake xdg-open and
# zenity programs standing in for the desktop.
#
#   e2e_posix.sh launch VELLOMIR SITE
#   e2e_posix.sh badsite VELLOMIR_BADSITE
set -eu

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

# A fake program recording its arguments, each ended by a NUL, then marking
# itself done. Shell built-ins only: it must run under a PATH of one folder.
fake() {
  mkdir -p "$(dirname "$1")"
  cat > "$1" <<EOF
#!/bin/sh
for a in "\$@"; do printf '%s\\0' "\$a"; done > '$2'
: > '$2.done'
EOF
  chmod 755 "$1"
}

# Compares file $1 with the bytes printed by `printf "$2" ...`.
same() {
  what=$1 file=$2
  shift 2
  printf "$@" > "$work/expected"
  if ! cmp -s "$work/expected" "$file"; then
    fail "$what: got [$(cat "$file" 2>/dev/null | od -c | head -5)]" \
      "want [$(od -c < "$work/expected" | head -5)]"
  fi
}

wait_for() {
  i=0
  while [ ! -e "$1" ] && [ $i -lt 600 ]; do
    sleep 0.1
    i=$((i + 1))
  done
}

# Runs the launcher as "$@" with PATH=$path, keeping status, stdout, stderr.
launch() {
  set +e
  PATH=$path "$@" > "$work/out" 2> "$work/err"
  status=$?
  set -e
}

case $1 in
launch)
  vellomir=$2 site=$3

  # The system URL handler gets the site as its only argument.
  fake "$work/handler/xdg-open" "$work/handler.args"
  path="$work/handler:$PATH"
  launch "$vellomir"
  [ "$status" = 0 ] || fail "with xdg-open: status $status"
  wait_for "$work/handler.args.done"
  same "xdg-open arguments" "$work/handler.args" '%s\0' "$site"
  same "with xdg-open: stdout" "$work/out" ''
  same "with xdg-open: stderr" "$work/err" ''

  # Without one: a line on standard error, then the notice.
  fake "$work/notice/zenity" "$work/notice.args"
  path="$work/notice"
  launch "$vellomir"
  [ "$status" = 1 ] || fail "without xdg-open: status $status"
  same "without xdg-open: stderr" "$work/err" \
    'Vellomir: xdg-open %s: fork/exec xdg-open: No such file or directory\n' "$site"
  same "without xdg-open: stdout" "$work/out" ''
  same "without xdg-open: notice" "$work/notice.args" '%s\0' --info --title=Vellomir \
    --no-markup "--text=没能打开浏览器。请自己在浏览器里打开：
$site"

  # Printing runs nothing at all.
  rm -f "$work/handler.args" "$work/handler.args.done"
  path="$work/handler"
  for flag in --dry-run -dry-run; do
    launch "$vellomir" "$flag"
    [ "$status" = 0 ] || fail "$flag: status $status"
    same "$flag: stdout" "$work/out" 'xdg-open %s\n' "$site"
    same "$flag: stderr" "$work/err" ''
  done
  for flag in --version -version; do
    launch "$vellomir" ignored "$flag"
    [ "$status" = 0 ] || fail "$flag: status $status"
    same "$flag: stdout" "$work/out" 'Vellomir 1.0.1\n%s\n' "$site"
    same "$flag: stderr" "$work/err" ''
  done
  [ ! -e "$work/handler.args" ] || fail "printing started xdg-open"
  ;;

badsite)
  vellomir=$2
  refusal='Vellomir: the site address has a character that does not belong in one\n'

  fake "$work/notice/zenity" "$work/notice.args"
  path="$work/notice"
  for flag in --version --dry-run; do
    launch "$vellomir" "$flag"
    [ "$status" = 2 ] || fail "$flag: status $status"
    same "$flag: stdout" "$work/out" ''
    same "$flag: stderr" "$work/err" "$refusal"
  done
  [ ! -e "$work/notice.args" ] || fail "a notice was shown for a printing flag"

  launch "$vellomir"
  [ "$status" = 2 ] || fail "plain run: status $status"
  same "plain run: stdout" "$work/out" ''
  same "plain run: stderr" "$work/err" "$refusal"
  same "plain run: notice" "$work/notice.args" '%s\0' --info --title=Vellomir --no-markup \
    '--text=这个 Vellomir 桌面版没有装好（网址设置有误）。请重新下载。'
  ;;

*)
  echo "usage: $0 launch VELLOMIR SITE | badsite VELLOMIR_BADSITE" >&2
  exit 2
  ;;
esac

[ "$failures" = 0 ] || exit 1
echo "all checks passed"
