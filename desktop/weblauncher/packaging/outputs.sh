# shellcheck shell=bash
# The files a release puts in dist/, the one place that names them (bash,
# sourced by scripts/release, the package scripts and the release checks).
#
# One row per output: KIND, FILE, SIGNATURE, WHEN, POLLED.
#   FILE       @VERSION@ is the release's version; a Linux package names its
#              processor as its packaging system does; a repodata file holds
#              the SHA-256 of its contents (<sha256>)
#   SIGNATURE  authenticode (signed in place with the Windows key), rpm (the
#              rpm's own OpenPGP signature), openpgp (the file is an OpenPGP
#              signature, or clear-signed), none
#   WHEN       always; openpgp (with an OpenPGP key); repository (with
#              VELLOMIR_REPOSITORY_URL, which needs the key)
#   POLLED     yes for the indexes that clients ask for again and again
release_outputs=(
  "exe        vellomir.exe                         authenticode always     no"
  "deb        vellomir_@VERSION@_amd64.deb         none         always     no"
  "debarm64   vellomir_@VERSION@_arm64.deb         none         always     no"
  "rpm        vellomir-@VERSION@-1.x86_64.rpm      rpm          always     no"
  "rpmarm64   vellomir-@VERSION@-1.aarch64.rpm     rpm          always     no"
  "app        Vellomir-@VERSION@-macos.zip         none         always     no"
  "msi        vellomir-@VERSION@-x64.msi           authenticode always     no"
  "msimachine vellomir-@VERSION@-x64-machine.msi   authenticode always     no"
  "setup      vellomir-@VERSION@-setup.exe         authenticode always     no"
  "sbom       vellomir-@VERSION@.cdx.json          none         always     no"
  "provenance vellomir-@VERSION@.intoto.json       none         openpgp    no"
  "provsig    vellomir-@VERSION@.intoto.json.asc   openpgp      openpgp    no"
  "key        vellomir-release-key.asc             none         openpgp    no"
  "packages   Packages                             none         repository yes"
  "packagesgz Packages.gz                          none         repository yes"
  "release    Release                              none         repository yes"
  "inrelease  InRelease                            openpgp      repository yes"
  "repomd     repodata/repomd.xml                  none         repository yes"
  "repomdsig  repodata/repomd.xml.asc              openpgp      repository yes"
  "primary    repodata/<sha256>-primary.xml.gz     none         repository no"
  "filelists  repodata/<sha256>-filelists.xml.gz   none         repository no"
  "other      repodata/<sha256>-other.xml.gz       none         repository no"
  "sources    vellomir.sources                     none         repository no"
  "repo       vellomir.repo                        none         repository no"
  "sums       SHA256SUMS                           none         always     no"
  "sumssig    SHA256SUMS.asc                       openpgp      openpgp    no"
)

# output_field KIND COLUMN: the row's column (1 KIND … 5 POLLED).
output_field() {
  local row kind rest
  for row in "${release_outputs[@]}"; do
    read -r kind rest <<< "$row"
    [[ $kind == "$1" ]] || continue
    local -a columns
    read -r -a columns <<< "$row"
    printf '%s\n' "${columns[$2 - 1]}"
    return 0
  done
  printf 'outputs.sh: no output of kind %s\n' "$1" >&2
  return 1
}

# output_name KIND VERSION: the file of that kind for that version.
output_name() {
  local name
  name=$(output_field "$1" 2) || return 1
  printf '%s\n' "${name//@VERSION@/$2}"
}

# output_kinds WHEN...: the kinds made when each WHEN holds ("always" is
# implied), in the table's order.
output_kinds() {
  local row kind when
  local -a fields
  for row in "${release_outputs[@]}"; do
    read -r -a fields <<< "$row"
    kind=${fields[0]} when=${fields[3]}
    [[ $when == always || " $* " == *" $when "* ]] && printf '%s\n' "$kind"
  done
  return 0
}

# release_files VERSION WHEN...: every file of such a release, one a line,
# sorted as `ls` sorts them in the C locale.
release_files() {
  local version=$1 kind
  shift
  for kind in $(output_kinds "$@"); do output_name "$kind" "$version"; done | LC_ALL=C sort
}
