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
#   need_site SITE FOLDER      site-rule.sh's rule (which scripts/release shares)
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
#   program_arch PROGRAM       the Linux program's processor: "DEBARCH RPMARCH";
#                              a file that is none of linux_arches is refused
#   program_libraries PROGRAM  the shared libraries it needs, one a line
#   program_glibc PROGRAM      the newest GLIBC_ symbol version it needs
#   glibc_libraries            the libraries a released program may need: the
#                              GNU C Library's own, one a line
#   rpm_features_too_new RPM DBPATH  the rpmlib() features RPM needs that
#                              the oldest rpm it is for lacks, one a line

# shellcheck source=desktop/weblauncher/packaging/version-rule.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/version-rule.sh"
# shellcheck source=desktop/weblauncher/packaging/site-rule.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/site-rule.sh"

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

# The processors of the released Linux programs: the ELF machine number,
# then the name Debian and rpm give the processor.
linux_arches=("62 amd64 x86_64" "183 arm64 aarch64")

program_arch() {
  local head machine row number
  # A 64-bit little-endian ELF file: its machine is the half-word at 18.
  head=$(od -An -tx1 -N20 -- "$1" 2> /dev/null | tr -d ' \n')
  if [[ $head == 7f454c460201* ]]; then
    machine=$((16#${head:38:2}${head:36:2}))
    for row in "${linux_arches[@]}"; do
      read -r number _ <<< "$row"
      ((number != machine)) || { printf '%s\n' "${row#* }"; return 0; }
    done
  fi
  die "usr/bin/vellomir is not a Linux program for x86-64 or ARM64"
}

# The C library, its threads and dynamic-loading parts (empty since glibc
# 2.34, still named by programs built for older ones), and the dynamic
# loader, which also holds the ARM64 stack protector's guard value. Debian
# ships them all in libc6; rpm-based systems in glibc.
glibc_libraries() {
  printf '%s\n' libc.so.6 libpthread.so.0 libdl.so.2 ld-linux-x86-64.so.2 ld-linux-aarch64.so.1
}

program_libraries() {
  readelf -d -W -- "$1" 2> /dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'
}

program_glibc() {
  readelf -V -W -- "$1" 2> /dev/null | grep -o 'Name: GLIBC_[0-9.]*' | sed 's/Name: GLIBC_//' | sort -V | tail -n 1
}

# The rpmlib() features of rpm 4.11, the oldest rpm the packages are for
# (RHEL 7, SLE 12). It refuses a package that needs any other, such as
# rpmlib(RichDependencies), which a boolean dependency like (a or b) needs.
# shellcheck disable=SC2034  # named in build-rpm's refusal
oldest_rpm=4.11
oldest_rpm_features=(VersionedDependencies CompressedFileNames PayloadIsBzip2 PayloadIsXz PayloadIsLzma
  PayloadFilesHavePrefix ExplicitPackageProvide HeaderLoadSortsTags ScriptletInterpreterArgs
  PartialHardlinkSets ConcurrentAccess BuiltinLuaScripts FileDigests FileCaps ScriptletExpansion
  TildeInVersions)

rpm_features_too_new() {
  local requires name _
  if ! requires=$(rpm -qp --dbpath "$2" --requires -- "$1" 2> /dev/null); then
    echo "whatever its unreadable header says"
    return 0
  fi
  while read -r name _; do
    [[ $name =~ ^rpmlib\((.*)\)$ ]] || continue
    [[ " ${oldest_rpm_features[*]} " == *" ${BASH_REMATCH[1]} "* ]] || printf '%s\n' "$name"
  done <<< "$requires"
}
