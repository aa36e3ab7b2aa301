# shellcheck shell=bash
# The package repositories of a release (bash, sourced by scripts/release
# after release-steps.sh, whose say, die and step it uses, and
# release-signing.sh, whose openpgp_sign signs the indexes). With
#   VELLOMIR_REPOSITORY_URL   the https address where dist/ is served
# and VELLOMIR_OPENPGP_KEY, dist/ also holds, beside the packages, a flat
# apt repository (both processors) with its Release clear-signed, the rpm
# repository (createrepo_c) with its repomd.xml signed, and the files apt,
# dnf and zypper need to use them; the caller names each file.
# The indexes depend only on the packages and SOURCE_DATE_EPOCH; the
# signatures hold their signing time.

repository_url=     # the address, ending in one slash, or nothing
apt_key_path=/etc/apt/keyrings/vellomir.asc

# check_repository KEY: the address is one the repositories may be served
# from (site-rule.sh's rule), and there is a KEY (the OpenPGP key's
# fingerprint, or nothing) to sign the indexes with.
check_repository() {
  local url=${VELLOMIR_REPOSITORY_URL:-} problem
  [[ -n $url ]] || return 0
  problem=$(repository_problem "$url")
  [[ -z $problem ]] || die "$problem"
  [[ -n $1 ]] ||
    die "VELLOMIR_REPOSITORY_URL needs VELLOMIR_OPENPGP_KEY: the repositories are published signed only"
  need_tools apt-ftparchive createrepo_c gzip gpgv
  repository_url=$(repository_address "$url")
}

# --- after the packages are final ---------------------------------------------------

# apt_repository FOLDER WORK LOGS PACKAGES PACKAGES_GZ RELEASE IN_RELEASE:
# the apt repository of the .deb files in FOLDER, there. It is flat
# (Suites: ./): PACKAGES names the .deb beside it. RELEASE is written in
# WORK, outside the folder it describes, or it would list itself; the
# steps' logs are in LOGS.
apt_repository() {
  local out=$1 work=$2 logs=$3 packages=$4 packages_gz=$5 release=$6 in_release=$7
  local apt=$work/apt
  say "making the apt and rpm repositories for $repository_url"
  mkdir -p -- "$apt"
  step apt-packages sh -c 'cd "$1" && apt-ftparchive packages . > "$2"' sh "$out" "$apt/$packages"
  # apt-ftparchive leaves out a package it cannot read, and still succeeds.
  # apt chooses among the packages by their Architecture.
  local deb arch
  for deb in "$out"/*.deb; do
    read -r arch < <(dpkg-deb -f "$deb" Architecture)
    awk -v file="./${deb##*/}" -v arch="$arch" 'BEGIN { RS = "" }
      index($0 "\n", "\nFilename: " file "\n") && index($0 "\n", "\nArchitecture: " arch "\n") { found = 1 }
      END { exit !found }' "$apt/$packages" ||
      die "apt-ftparchive did not list ${deb##*/} for $arch (log: $logs/apt-packages.log)"
  done
  gzip -9nc < "$apt/$packages" > "$apt/$packages_gz"
  # Its date is the release's, not the time it is made.
  step apt-release sh -c 'apt-ftparchive "$@" > "$0"' "$work/$release" \
    -o APT::FTPArchive::Release::Origin=Vellomir -o APT::FTPArchive::Release::Label=Vellomir \
    -o "APT::FTPArchive::Release::Description=Vellomir, the launcher of the Vellomir web application" \
    -o "APT::FTPArchive::Release::Date=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%a, %d %b %Y %H:%M:%S UTC')" \
    release "$apt"
  grep -q '^SHA256:$' "$work/$release" || die "apt-ftparchive wrote no $release (log: $logs/apt-release.log)"
  mv -- "$apt/$packages" "$apt/$packages_gz" "$work/$release" "$out/"
  openpgp_sign "$out/$release" "$out/$in_release" --clearsign
}

# rpm_repository FOLDER LOGS REPOMD REPOMD_SIGNATURE PRIMARY: the rpm
# repository of the rpms in FOLDER, there (createrepo_c names the repodata/
# files but REPOMD, the index, whose signature is REPOMD_SIGNATURE; PRIMARY
# is the list of packages, its hash written <sha256>), one for each
# processor: dnf takes the one its system's basearch runs. primary.xml
# records an rpm's file time, so the files get the release's time first.
rpm_repository() {
  local out=$1 logs=$2 repomd=$3 repomd_signature=$4 primary=$5 rpm
  local -a include=()
  for rpm in "$out"/*.rpm; do
    touch -d "@$SOURCE_DATE_EPOCH" -- "$rpm"
    include+=(--includepkg "${rpm##*/}")
  done
  step createrepo createrepo_c --revision "$SOURCE_DATE_EPOCH" --set-timestamp-to-revision --no-database \
    --general-compress-type gz --workers 1 "${include[@]}" -- "$out"
  [[ -f $out/$repomd ]] || die "createrepo_c wrote no $repomd (log: $logs/createrepo.log)"
  local listed
  listed=$(zcat -- "$out/${primary%%<sha256>*}"*"${primary#*<sha256>}")
  for rpm in "$out"/*.rpm; do
    grep -qF "<location href=\"${rpm##*/}\"/>" <<< "$listed" ||
      die "createrepo_c did not list ${rpm##*/} (log: $logs/createrepo.log)"
  done
  openpgp_sign "$out/$repomd" "$out/$repomd_signature"
}

# client_files SOURCES REPO KEY: what apt (SOURCES, deb822) and dnf and
# zypper (REPO) need to use the repositories, whose public key is the file
# named KEY beside them.
client_files() {
  cat > "$1" << EOF
Types: deb
URIs: $repository_url
Suites: ./
Signed-By: $apt_key_path
EOF
  cat > "$2" << EOF
[vellomir]
name=Vellomir
type=rpm-md
baseurl=$repository_url
enabled=1
gpgcheck=1
repo_gpgcheck=1
gpgkey=$repository_url$3
EOF
}
