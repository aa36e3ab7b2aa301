# shellcheck shell=bash
# What the package scripts beside this file (debian/build-deb, rpm/build-rpm,
# windows/build-msi, windows/build-setup, macos/build-app) do alike, and the
# rules for SOURCE_DATE_EPOCH and for tools that scripts/release shares with
# them. Sourced (bash); the checks end the script with `die`, which
# package_script defines and scripts/release has of its own.
#
#   package_script NAME USAGE  this script is NAME, taking USAGE: its messages
#                              begin "NAME: "; C locale, UTC, umask 022
#   need_arguments COUNT ARG...  exactly COUNT arguments, or the usage line
#   die_usage                  refuses with the usage line
#   need_version VERSION WHAT  version-rule.sh's rule: "cannot name WHAT: ..."
#   need_output OUTPUT A SUFFIX  OUTPUT is named *SUFFIX ("must be A SUFFIX
#                              file"), in a folder that exists, not a folder
#   epoch_problem VALUE        prints why VALUE cannot be SOURCE_DATE_EPOCH, or nothing
#   need_epoch                 SOURCE_DATE_EPOCH by that rule, then exported in
#                              plain decimal
#   need_tools TOOL...         each installed, or scripts/need-tools' line
#   make_work NAME             `work`: a new folder in TMPDIR, removed however
#                              the script ends (SIGINT, SIGTERM and SIGHUP end
#                              it with 130, 143 and 129)
#   put_in_place MADE OUTPUT   writes OUTPUT as a copy of MADE, whole or not at all

# shellcheck source=desktop/weblauncher/packaging/version-rule.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/version-rule.sh"

# Every time stamp is SOURCE_DATE_EPOCH, in whole seconds, within what every
# file made can hold.
earliest_epoch=315532800  # 1980-01-01: a zip's time cannot be earlier
latest_epoch=2147483647   # 2038-01-19: the latest 32-bit signed time (rpm, PE)

package_script() {
  script_name=$1 script_usage=$2
  die() { printf '%s: %s\n' "$script_name" "$*" >&2; exit 1; }
  export LC_ALL=C TZ=UTC
  umask 022
}

die_usage() { die "usage: $script_name $script_usage"; }

need_arguments() {
  local count=$1
  shift
  (($# == count)) || die_usage
}

need_version() {
  local problem
  problem=$(version_problem "$1")
  [[ -z $problem ]] || die "the version '$1' cannot name $2: $problem"
}

need_output() {
  local output=$1 suffix=$3
  [[ $output == *"$suffix" ]] || die "the output must be $2 $suffix file, not: $output"
  [[ -d $(dirname -- "$output") ]] || die "no folder for the output: $output"
  [[ ! -d $output ]] || die "the output is a folder: $output"
}

epoch_problem() {
  local value=$1 digits hint=
  if [[ -z $value ]]; then
    echo "SOURCE_DATE_EPOCH must be set: it is every time stamp made, in whole seconds since 1970"
  elif [[ ! $value =~ ^[0-9]+$ ]]; then
    echo "SOURCE_DATE_EPOCH must be whole seconds since 1970, not: $value"
  else
    # Zeros in front aside, a value of more digits than the latest is later
    # still: refused before any arithmetic could overflow on it.
    digits=${value#"${value%%[!0]*}"}
    if ((${#digits} > ${#latest_epoch})) || ((10#${digits:-0} > latest_epoch)); then
      ((${#digits} < 12)) || hint=" (milliseconds? it is whole seconds)"
      echo "SOURCE_DATE_EPOCH $value is after 2038-01-19, beyond what the packages can hold$hint"
    elif ((10#${digits:-0} < earliest_epoch)); then
      echo "SOURCE_DATE_EPOCH $value is before 1980-01-01, earlier than a zip can hold"
    fi
  fi
}

need_epoch() {
  local problem
  problem=$(epoch_problem "${SOURCE_DATE_EPOCH:-}")
  [[ -z $problem ]] || die "$problem"
  SOURCE_DATE_EPOCH=$((10#$SOURCE_DATE_EPOCH))
  export SOURCE_DATE_EPOCH
}

need_tools_program=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../../../scripts" && pwd)/need-tools
need_tools() {
  local missing
  missing=$("$need_tools_program" "$@" 2>&1) || die "$missing"
}

# The traps come first, so that no signal can leave the folder behind.
make_work() {
  trap 'rm -rf -- ${work:+"$work"} ${partial:+"$partial"}' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  local tmp=${TMPDIR:-/tmp}
  work=$(mktemp -d "$tmp/vellomir-$1.XXXXXX" 2> /dev/null) ||
    die "cannot make a folder in $tmp: set TMPDIR to a folder you can write to"
}

# Copied to a new name in OUTPUT's own folder, then renamed over OUTPUT: a
# rename within one file system is atomic, so a reader sees the previous
# OUTPUT or the new one whole, wherever TMPDIR is. The copy keeps MADE's
# mode and times; make_work's trap removes it if the script ends first.
put_in_place() {
  local made=$1 output=$2
  partial=$(mktemp -p "$(dirname -- "$output")" ".$script_name.XXXXXX" 2> /dev/null) ||
    die "cannot write in the output's folder: $(dirname -- "$output")"
  cp --preserve=mode,timestamps -- "$made" "$partial"
  mv -f -T -- "$partial" "$output"
  partial=
}
