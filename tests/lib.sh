# Shared by the Wine end-to-end scripts (sourced, not run).

failures=0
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
    fail "$1" "expected: [$(printf '%s' "$2" | show)]" "actual:   [$(show < "$3")]"
  fi
}

# The launcher's display form of one word: quoted only when empty or holding
# a space, tab or double quote; backslashes kept single.
display_word() {
  local w=$1
  if [[ -n $w && $w != *[$' \t"']* ]]; then
    printf '%s' "$w"
  else
    printf '"%s"' "${w//\"/\\\"}"
  fi
}

# Ends the script: status 1 after any failure.
finish() {
  if ((failures > 0)); then
    echo "$1: $failures failure(s)" >&2
    exit 1
  fi
  echo "$1: ok"
}
