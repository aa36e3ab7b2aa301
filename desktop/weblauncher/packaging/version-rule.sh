# shellcheck shell=bash
# The one rule for a release version, sourced by scripts/release and by the
# package scripts beside this file, so that a version is refused before any
# build rather than by the last package made.
#
#   version_problem VERSION   prints why no package can carry VERSION, or nothing
#   installer_version VERSION prints the Windows Installer's major.minor.build
#                             (its leading dotted numbers, missing ones 0),
#                             which the macOS app's Info.plist carries too

# The release's file names, which the version is part of.
# shellcheck source=desktop/weblauncher/packaging/outputs.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/outputs.sh"

# Windows Installer's fields: major.minor.build, at most 255.255.65535.
installer_limits=(255 255 65535)

installer_fields() {
  [[ $1 =~ ^([0-9]+)(\.([0-9]+))?(\.([0-9]+))? ]] || return 1
  printf '%s\n' "${BASH_REMATCH[1]}" "${BASH_REMATCH[3]:-0}" "${BASH_REMATCH[5]:-0}"
}

version_problem() {
  local v=$1 i name
  local -a fields
  if [[ ! $v =~ ^[0-9][A-Za-z0-9.+~]*$ ]]; then
    echo "it must start with a digit, then letters, digits, '.', '+' or '~' only (no '-', which an rpm version cannot hold), e.g. 2.1.0 or 2.1.0~rc1"
    return
  fi
  if ! dpkg --validate-version -- "$v" 2> /dev/null; then
    echo "dpkg does not take it as a version"
    return
  fi
  mapfile -t fields < <(installer_fields "$v")
  for i in 0 1 2; do
    # Written with more digits than the limit has (zeros in front included),
    # a field is refused before any arithmetic could overflow on it.
    if ((${#fields[i]} > ${#installer_limits[i]})) || ((10#${fields[i]} > installer_limits[i])); then
      echo "the Windows installer's version ${fields[0]}.${fields[1]}.${fields[2]} must stay within 255.255.65535 (its leading numbers, written with at most 3, 3 and 5 digits)"
      return
    fi
  done
  # The longest of the release's file names must fit a file system's 255 bytes.
  name=$(longest_output_name "$v")
  ((${#name} <= 255)) || echo "the file name $name is longer than 255 bytes"
}

installer_version() {
  local -a fields
  mapfile -t fields < <(installer_fields "$1")
  echo "$((10#${fields[0]})).$((10#${fields[1]})).$((10#${fields[2]}))"
}
