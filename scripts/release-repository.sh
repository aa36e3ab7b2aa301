# shellcheck shell=bash disable=SC2154 # out, build, private, openpgp_key, SOURCE_DATE_EPOCH: scripts/release's
# The package repositories of a release (bash, sourced by scripts/release
# after release-signing.sh, whose OpenPGP key signs them). With
#   VELLOMIR_REPOSITORY_URL   the https address where dist/ is served
# and VELLOMIR_OPENPGP_KEY, dist/ also holds, beside the packages:
#   Packages, Packages.gz, Release   a flat apt repository (both processors), and
#   InRelease                        Release, clear-signed;
#   repodata/                        the rpm repository (createrepo_c), its
#                                    repomd.xml signed in repomd.xml.asc;
#   vellomir.sources                 what apt needs to use the repository
#                                    (deb822; the key at /etc/apt/keyrings/vellomir.asc)
#   vellomir.repo                    what dnf and zypper need (signatures of the
#                                    packages and of the index checked)
# Packages, Release and repodata's files depend only on the packages and
# SOURCE_DATE_EPOCH; InRelease and repomd.xml.asc hold their signing time.

repository_url=     # the address, ending in one slash, or nothing
apt_key_path=/etc/apt/keyrings/vellomir.asc

# check_repository: the address is one the repositories may be served from
# (site-rule.sh's rule), and there is a key to sign the indexes with.
check_repository() {
  local url=${VELLOMIR_REPOSITORY_URL:-} problem
  [[ -n $url ]] || return 0
  problem=$(repository_problem "$url")
  [[ -z $problem ]] || die "$problem"
  [[ -n $openpgp_key ]] ||
    die "VELLOMIR_REPOSITORY_URL needs VELLOMIR_OPENPGP_KEY: the repositories are published signed only"
  need_tools apt-ftparchive createrepo_c gzip gpgv
  repository_url=$(repository_address "$url")
}

# --- after the packages are final ---------------------------------------------------

# make_repositories: both repositories and the client files in $out.
make_repositories() {
  [[ -n $repository_url ]] || return 0
  say "making the apt and rpm repositories for $repository_url"
  apt_repository
  rpm_repository
  client_files
}

# The apt repository is flat (Suites: ./): Packages names the .deb beside it.
# Release is written outside the folder it describes, or it would list itself.
apt_repository() {
  local apt=$build/apt
  mkdir -p -- "$apt"
  step apt-packages sh -c 'cd "$1" && apt-ftparchive packages . > "$2"' sh "$out" "$apt/Packages"
  # apt-ftparchive leaves out a package it cannot read, and still succeeds.
  # apt chooses among the packages by their Architecture.
  local deb arch
  for deb in "$out"/*.deb; do
    read -r arch < <(dpkg-deb -f "$deb" Architecture)
    awk -v file="./${deb##*/}" -v arch="$arch" 'BEGIN { RS = "" }
      index($0 "\n", "\nFilename: " file "\n") && index($0 "\n", "\nArchitecture: " arch "\n") { found = 1 }
      END { exit !found }' "$apt/Packages" ||
      die "apt-ftparchive did not list ${deb##*/} for $arch (log: $build/logs/apt-packages.log)"
  done
  gzip -9nc < "$apt/Packages" > "$apt/Packages.gz"
  # Its date is the release's, not the time it is made.
  step apt-release sh -c 'apt-ftparchive "$@" > "$0"' "$build/Release" \
    -o APT::FTPArchive::Release::Origin=Vellomir -o APT::FTPArchive::Release::Label=Vellomir \
    -o "APT::FTPArchive::Release::Description=Vellomir, the launcher of the Vellomir web application" \
    -o "APT::FTPArchive::Release::Date=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%a, %d %b %Y %H:%M:%S UTC')" \
    release "$apt"
  grep -q '^SHA256:$' "$build/Release" || die "apt-ftparchive wrote no Release (log: $build/logs/apt-release.log)"
  mv -- "$apt/Packages" "$apt/Packages.gz" "$build/Release" "$out/"
  openpgp_sign "$out/Release" "$out/InRelease" --clearsign
}

# The rpm repository: repodata/ beside the rpms, one for each processor (dnf
# takes the one its system's basearch runs). primary.xml records an rpm's
# file time, so the files get the release's time first.
rpm_repository() {
  local rpm
  local -a include=()
  for rpm in "$out"/*.rpm; do
    touch -d "@$SOURCE_DATE_EPOCH" -- "$rpm"
    include+=(--includepkg "${rpm##*/}")
  done
  step createrepo createrepo_c --revision "$SOURCE_DATE_EPOCH" --set-timestamp-to-revision --no-database \
    --general-compress-type gz --workers 1 "${include[@]}" -- "$out"
  local primary
  primary=$(zcat -- "$out"/repodata/*-primary.xml.gz)
  for rpm in "$out"/*.rpm; do
    grep -qF "<location href=\"${rpm##*/}\"/>" <<< "$primary" ||
      die "createrepo_c did not list ${rpm##*/} (log: $build/logs/createrepo.log)"
  done
  openpgp_sign "$out/repodata/repomd.xml" "$out/repodata/repomd.xml.asc"
}

client_files() {
  cat > "$out/vellomir.sources" << EOF
Types: deb
URIs: $repository_url
Suites: ./
Signed-By: $apt_key_path
EOF
  cat > "$out/vellomir.repo" << EOF
[vellomir]
name=Vellomir
type=rpm-md
baseurl=$repository_url
enabled=1
gpgcheck=1
repo_gpgcheck=1
gpgkey=$repository_url$public_key_name
EOF
}

# publish_rank NAME: where NAME goes in publishing, so that no client meets
# an index before what it names: packages and other files (0), repodata's
# data (1), repomd.xml (2) and its signature (3), Packages (4), Release (5),
# InRelease (6).
publish_rank() {
  case $1 in
  repodata/repomd.xml) echo 2 ;;
  repodata/repomd.xml.asc) echo 3 ;;
  repodata/*) echo 1 ;;
  Packages | Packages.gz) echo 4 ;;
  Release) echo 5 ;;
  InRelease) echo 6 ;;
  *) echo 0 ;;
  esac
}
