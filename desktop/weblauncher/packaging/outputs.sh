# shellcheck shell=bash
# The plan of a release: the files it puts in dist/, the one place that
# names them (bash, sourced by scripts/release, the package scripts and the
# release checks). A new output is a row here plus the phase that makes it.
#
# One row per output, its fields in the order output_fields names them:
#   kind       the name the scripts look the row up by
#   file       the file's name; @VERSION@ is the release's version; a Linux
#              package names its processor as its packaging system does; a
#              repodata file holds the SHA-256 of its contents (<sha256>)
#   phase      the phase of scripts/release (phase_NAME) that makes it; the
#              phases run in the order the rows first name them, each given
#              the folder to write in and its files of the plan, in row order
#   signature  authenticode (signed in place with the Windows key, when
#              given), rpm (the rpm's own OpenPGP signature, with the
#              OpenPGP key), openpgp (the file is an OpenPGP signature, or
#              clear-signed), none
#   condition  always; openpgp (with an OpenPGP key); repository (with
#              VELLOMIR_REPOSITORY_URL, which needs the key)
#   rank       the order of publishing, lowest first: no client may meet an
#              index before the files it names
#   polled     yes for the indexes that clients ask for again and again
output_fields=(kind file phase signature condition rank polled)
release_outputs=(
  "exe        vellomir.exe                        launchers           authenticode always     0 no"
  "deb        vellomir_@VERSION@_amd64.deb        linux_x86_64        none         always     0 no"
  "debarm64   vellomir_@VERSION@_arm64.deb        linux_aarch64       none         always     0 no"
  "rpm        vellomir-@VERSION@-1.x86_64.rpm     linux_x86_64        rpm          always     0 no"
  "rpmarm64   vellomir-@VERSION@-1.aarch64.rpm    linux_aarch64       rpm          always     0 no"
  "app        Vellomir-@VERSION@-macos.zip        macos_app           none         always     0 no"
  "msi        vellomir-@VERSION@-x64.msi          windows_installers  authenticode always     0 no"
  "msimachine vellomir-@VERSION@-x64-machine.msi  windows_installers  authenticode always     0 no"
  "setup      vellomir-@VERSION@-setup.exe        setup_program       authenticode always     0 no"
  "packages   Packages                            apt_repository      none         repository 4 yes"
  "packagesgz Packages.gz                         apt_repository      none         repository 4 yes"
  "release    Release                             apt_repository      none         repository 5 yes"
  "inrelease  InRelease                           apt_repository      openpgp      repository 6 yes"
  "repomd     repodata/repomd.xml                 rpm_repository      none         repository 2 yes"
  "repomdsig  repodata/repomd.xml.asc             rpm_repository      openpgp      repository 3 yes"
  "primary    repodata/<sha256>-primary.xml.gz    rpm_repository      none         repository 1 no"
  "filelists  repodata/<sha256>-filelists.xml.gz  rpm_repository      none         repository 1 no"
  "other      repodata/<sha256>-other.xml.gz      rpm_repository      none         repository 1 no"
  "sources    vellomir.sources                    client_files        none         repository 0 no"
  "repo       vellomir.repo                       client_files        none         repository 0 no"
  "sbom       vellomir-@VERSION@.cdx.json         sbom                none         always     0 no"
  "key        vellomir-release-key.asc            public_key          none         openpgp    0 no"
  "provenance vellomir-@VERSION@.intoto.json      provenance          none         openpgp    0 no"
  "provsig    vellomir-@VERSION@.intoto.json.asc  provenance          openpgp      openpgp    0 no"
  "sums       SHA256SUMS                          checksums           none         always     7 no"
  "sumssig    SHA256SUMS.asc                      checksums_signature openpgp      openpgp    8 no"
)

# output_field_index FIELD: where FIELD is in a row (from 0).
output_field_index() {
  local i
  for i in "${!output_fields[@]}"; do
    [[ ${output_fields[i]} != "$1" ]] || { printf '%s\n' "$i"; return 0; }
  done
  printf 'outputs.sh: no field %s\n' "$1" >&2
  return 1
}

# output_rows FIELD...: every row's KIND and those fields, one row a line,
# in the table's order.
output_rows() {
  local row field
  local -a fields indexes=()
  for field in "$@"; do indexes+=("$(output_field_index "$field")") || return 1; done
  for row in "${release_outputs[@]}"; do
    read -r -a fields <<< "$row"
    printf '%s' "${fields[0]}"
    for field in "${indexes[@]}"; do printf ' %s' "${fields[field]}"; done
    printf '\n'
  done
}

# output_field KIND FIELD: that field of the row of KIND.
output_field() {
  local kind value
  while read -r kind value; do
    [[ $kind == "$1" ]] || continue
    printf '%s\n' "$value"
    return 0
  done < <(output_rows "$2")
  printf 'outputs.sh: no output of kind %s\n' "$1" >&2
  return 1
}

# output_name KIND VERSION: the file of that kind for that version.
output_name() {
  local name
  name=$(output_field "$1" file) || return 1
  printf '%s\n' "${name//@VERSION@/$2}"
}

# output_kinds CONDITION...: the plan, the kinds made when each CONDITION
# holds ("always" is implied), in the table's order.
output_kinds() {
  local kind condition
  while read -r kind condition; do
    [[ $condition == always || " $* " == *" $condition "* ]] && printf '%s\n' "$kind"
  done < <(output_rows condition)
  return 0
}

# output_phases KIND...: the phases that make those kinds, each once, in the
# order they first appear.
output_phases() {
  local kind phase
  local -A seen=()
  for kind in "$@"; do
    phase=$(output_field "$kind" phase) || return 1
    [[ -n ${seen[$phase]:-} ]] || printf '%s\n' "$phase"
    seen[$phase]=1
  done
}

# output_kind_of NAME VERSION: the kind of the file NAME (a path below
# dist/) of a release of VERSION; fails for a file no row names.
output_kind_of() {
  local kind file name before after middle
  while read -r kind file; do
    name=${file//@VERSION@/$2}
    if [[ $name == *'<sha256>'* ]]; then
      before=${name%%<sha256>*} after=${name#*<sha256>}
      [[ $1 == "$before"*"$after" ]] || continue
      middle=${1#"$before"}
      middle=${middle%"$after"}
      [[ $middle =~ ^[0-9a-f]{64}$ ]] || continue
    else
      [[ $1 == "$name" ]] || continue
    fi
    printf '%s\n' "$kind"
    return 0
  done < <(output_rows file)
  return 1
}

# release_files VERSION CONDITION...: every file of such a release, one a
# line, sorted as `ls` sorts them in the C locale.
release_files() {
  local version=$1 kind
  shift
  for kind in $(output_kinds "$@"); do output_name "$kind" "$version"; done | LC_ALL=C sort
}

# longest_output_name VERSION: the longest name of a file of a release (its
# last part: a folder's name aside).
longest_output_name() {
  local kind file name longest=
  while read -r kind file; do
    name=${file//@VERSION@/$1}
    name=${name##*/}
    ((${#name} <= ${#longest})) || longest=$name
  done < <(output_rows file)
  printf '%s\n' "$longest"
}

# output_folders: the folders below dist/ that the table's files are in, one
# a line.
output_folders() {
  local kind file
  while read -r kind file; do
    [[ $file != */* ]] || printf '%s\n' "${file%/*}"
  done < <(output_rows file) | LC_ALL=C sort -u
}
