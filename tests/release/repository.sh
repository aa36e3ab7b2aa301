#!/bin/bash
# Checks of the release's apt and rpm repositories, as users meet them: dist/
# served on 127.0.0.1, apt and dnf each with a configuration and a scratch
# root of their own, set up from the client files in dist/ (their https
# address, and the key's place for apt, rewritten to the loopback server's
# and the scratch root's):
#
#   - release N (made by signing.sh) installs through apt and through dnf,
#     the x86-64 packages and, in scratch roots of their own with apt's and
#     dnf's architecture set to ARM64, the ARM64 ones (their launcher run
#     under qemu-user): each package manager takes its processor's package;
#   - release N+1, made in the clone while dist/ holds N, publishes its
#     packages before the indexes naming them, repodata's data before
#     repomd.xml, repomd.xml before its signature, the apt indexes last of
#     all (InRelease after Release), then SHA256SUMS, and removes N's stale
#     files only after that; dist/ then holds N+1 alone;
#   - a changed package, a changed index (forged to name a changed package)
#     and an index signed by another key are each refused, with a non-zero
#     status, by `apt-get update && apt-get upgrade` in apt's strict error
#     mode and by `dnf upgrade` (skip_if_unavailable off; the signature
#     checks are the client file's own), and N stays installed;
#   - then `apt-get update && apt-get upgrade` and `dnf upgrade` bring N+1,
#     to both processors' roots;
#   - nothing of the machine's own apt, dpkg, dnf or rpm state or logs changes.
#
#   repository.sh CLONE FIRST_DIST NEXT_VERSION SITE KEYS
#
# FIRST_DIST is release N, made in CLONE with VELLOMIR_REPOSITORY_URL and the
# OpenPGP key of KEYS (keys.sh; GNUPGHOME is its GnuPG home).
# Ends with "repository: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

(($# == 5)) || { echo "usage: repository.sh CLONE FIRST_DIST NEXT_VERSION SITE KEYS" >&2; exit 2; }
clone=$(cd "$1" && pwd) first=$(cd "$2" && pwd) next=$3 site=$4 keys=$5
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
dist=$clone/dist
# The files of the repositories, whatever the version.
packages=$(output_name packages '') packages_gz=$(output_name packagesgz '') release=$(output_name release '')
in_release=$(output_name inrelease '') repomd=$(output_name repomd '') repomd_signature=$(output_name repomdsig '')
primary=$(output_name primary '') sources=$(output_name sources '') repo=$(output_name repo '')
public_key=$(output_name key '') sums=$(output_name sums '') sums_signature=$(output_name sumssig '')
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-repository.XXXXXX")
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2> /dev/null || true
    wait "$server_pid" 2> /dev/null || true
  fi
  [[ ! -d $work/stranger ]] || GNUPGHOME=$work/stranger gpgconf --kill gpg-agent 2> /dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# rpm's and dnf's settings of the caller's are not read (Debian's rpm keeps
# its database in HOME, inside a scratch root too).
export HOME=$work/home
mkdir -p "$HOME"

repository_url=$(sed -n 's/^URIs: //p' "$first/$sources")
[[ $repository_url == https://*/ ]] || { echo "repository: no repository in $first" >&2; exit 1; }
first_version=$(sed -n 's/^Version: //p' "$first/$packages" | sort -u)

# --- the machine's own state ---------------------------------------------------------
# What apt, dpkg, dnf and rpm keep on the machine: names, sizes and times
# (any write changes a time), and the package database's contents.
machine_state() {
  local path
  for path in /var/lib/apt /var/lib/dpkg /var/cache/apt /var/log/apt /var/log/dpkg.log /var/lib/dnf \
    /var/cache/dnf /var/log/dnf.log /var/log/dnf.rpm.log /var/log/dnf.librepo.log /var/log/hawkey.log \
    /var/lib/rpm /root/.rpmdb /etc/apt /etc/yum.repos.d /etc/dnf; do
    [[ -e $path ]] || { echo "absent $path"; continue; }
    find "$path" -printf '%p %y %s %T@\n' | sort
  done
  sha256sum /var/lib/dpkg/status
}
machine_before=$(machine_state)

# --- the loopback host -----------------------------------------------------------------
# It serves $work/served, a link pointed at the dist/ (or the changed copy)
# under test.
ln -s "$dist" "$work/served"
serve() { ln -sfn "$1" "$work/served"; }
python3 "$here/serve.py" "$work/served" "$work/port" &
server_pid=$!
while [[ ! -s $work/port ]]; do
  kill -0 "$server_pid" 2> /dev/null || { echo "repository: the web server did not start" >&2; exit 1; }
  sleep 0.1
done
url=http://127.0.0.1:$(cat "$work/port")/

# client_file NAME: dist's NAME with the repository's address as served here.
client_file() { sed "s|$repository_url|$url|g" "$dist/$1"; }

# use ARCH: the scratch roots of apt and dnf below are those for that
# processor (amd64 or arm64, as Debian names it): `arch`, `rpm_arch`, the
# package kinds, and what runs the launcher installed there.
native_arch=$(dpkg --print-architecture)
use() {
  arch=$1
  aptroot=$work/aptroot-$1 dnfroot=$work/dnfroot-$1
  run=()
  if [[ $1 == amd64 ]]; then
    rpm_arch=x86_64 deb_kind=deb rpm_kind=rpm
  else
    rpm_arch=aarch64 deb_kind=debarm64 rpm_kind=rpmarm64
  fi
  [[ $1 == "$native_arch" ]] || run=("${arm64_runner[@]}")
}

# --- apt ----------------------------------------------------------------------------
# A scratch root whose dpkg database holds stand-ins for the packages the
# launcher depends on; apt's configuration reads nothing of the machine's,
# and takes the root's processor as its own.
apt_setup() {
  local name
  mkdir -p "$aptroot"/etc/apt/{sources.list.d,keyrings,apt.conf.d,preferences.d,trusted.gpg.d} \
    "$aptroot"/var/lib/apt/lists/partial "$aptroot"/var/cache/apt/archives/partial "$aptroot"/var/log/apt \
    "$aptroot"/var/lib/dpkg/{info,updates,triggers}
  : > "$aptroot/var/lib/dpkg/available"
  for name in $(dpkg-deb -f "$dist/$(output_name "$deb_kind" "$first_version")" Depends | tr ',' '\n' |
    sed 's/|.*//; s/(.*)//' | tr -d ' '); do
    printf '%s\n' "Package: $name" "Status: install ok installed" "Priority: optional" "Section: libs" \
      "Maintainer: Vellomir checks <checks@example.org>" "Architecture: $arch" "Version: 999" \
      "Description: stands in for the system's $name" ""
  done > "$aptroot/var/lib/dpkg/status"
  [[ $arch == "$native_arch" ]] ||
    dpkg --admindir="$aptroot/var/lib/dpkg" --add-architecture "$arch"
  cat > "$aptroot.conf" << EOF
Dir::Etc::Main "/dev/null";
Dir::Etc::Parts "$aptroot/etc/apt/apt.conf.d";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$aptroot/etc/apt/sources.list.d";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$aptroot/etc/apt/preferences.d";
Dir::Etc::Trusted "/dev/null";
Dir::Etc::TrustedParts "$aptroot/etc/apt/trusted.gpg.d";
Dir::State "$aptroot/var/lib/apt";
Dir::State::status "$aptroot/var/lib/dpkg/status";
Dir::Cache "$aptroot/var/cache/apt";
Dir::Log "$aptroot/var/log/apt";
APT::Sandbox::User "root";
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
DPkg::Options { "--root=$aptroot"; "--admindir=$aptroot/var/lib/dpkg"; "--log=$aptroot/var/log/dpkg.log"; };
EOF
  # As the README tells users: the key where the sources file says, the
  # sources file in sources.list.d.
  curl -fsS -o "$aptroot/etc/apt/keyrings/vellomir.asc" "$url$public_key"
  client_file "$sources" | sed "s|/etc/apt/keyrings/|$aptroot/etc/apt/keyrings/|" \
    > "$aptroot/etc/apt/sources.list.d/$sources"
}
apt_get() { APT_CONFIG=$aptroot.conf apt-get -q -y -o APT::Update::Error-Mode=any "$@"; }
apt_upgrade() { apt_get update && apt_get upgrade; }
apt_installed() {
  dpkg-query --admindir="$aptroot/var/lib/dpkg" -W -f '${Version} ${Status}' vellomir 2> /dev/null || true
  printf ' %s' "$("${run[@]}" "$aptroot/usr/bin/vellomir" --version 2> /dev/null | head -n 1)"
}

# --- dnf ----------------------------------------------------------------------------
# A scratch root whose rpm database holds a stand-in providing what the
# launcher requires; dnf's configuration is the repository's client file
# after a [main] of this check's own, which turns no signature check on: dnf
# checks neither packages nor indexes unless the client file asks.
dnf_setup() {
  local rpm
  rpm=$dist/$(output_name "$rpm_kind" "$first_version")
  mkdir -p "$dnfroot" "$work/repos.d" "$dnfroot-rpmbuild"
  { printf '%s\n' "Name: vellomir-check-base" "Version: 1" "Release: 1" "Summary: stands in for the system" \
      "License: none" "BuildArch: noarch"
    rpm -qp --requires "$rpm" 2> /dev/null | grep -v '^rpmlib(' | sed 's/^/Provides: /'
    printf '%s\n' "%description" "Stands in for the system's libraries." "%files"; } > "$work/base.rpm.in"
  rpmbuild -bb --quiet --define "_topdir $dnfroot-rpmbuild" "$work/base.rpm.in" > /dev/null 2>&1
  rpm --root "$dnfroot" --initdb 2> /dev/null
  rpm --root "$dnfroot" -i --nodeps "$dnfroot"-rpmbuild/RPMS/noarch/vellomir-check-base-*.rpm 2> /dev/null
  { printf '%s\n' "[main]" "skip_if_unavailable=False" \
      "reposdir=$work/repos.d" "cachedir=/var/cache/dnf" "logdir=/var/log" "persistdir=/var/lib/dnf" \
      "install_weak_deps=False" ""
    client_file "$repo"; } > "$dnfroot.conf"
}
dnf_run() {
  dnf -y -q --config="$dnfroot.conf" --installroot="$dnfroot" --releasever=12 --noplugins --refresh \
    --forcearch="$rpm_arch" "$@"
}
dnf_upgrade() { dnf_run upgrade vellomir; }
dnf_installed() {
  rpm --root "$dnfroot" -q --qf '%{VERSION}' vellomir 2> /dev/null || true
  printf ' %s' "$("${run[@]}" "$dnfroot/usr/bin/vellomir" --version 2> /dev/null | head -n 1)"
}

# tried LOG COMMAND...: runs COMMAND with its output in LOG; status in $rc.
tried() {
  local log=$1
  shift
  set +e
  "$@" > "$log" 2>&1
  rc=$?
  set -e
}

# --- release N ------------------------------------------------------------------------
rm -rf "$dist"
cp -a "$first" "$dist"
# installed ARCH: the install of release N for that processor, through both.
installed() {
  use "$1"
  echo "== release $first_version for $arch through apt and dnf"
  apt_setup
  tried "$work/apt.log" apt_get update
  ((rc == 0)) && tried "$work/apt.log" apt_get install vellomir
  equal "$arch: apt-get install of release $first_version: status" 0 "$rc"
  ((rc == 0)) || cat "$work/apt.log"
  equal "$arch: installed through apt" "$first_version install ok installed Vellomir $first_version" "$(apt_installed)"
  equal "$arch: the package apt installed" "$arch" \
    "$(dpkg-query --admindir="$aptroot/var/lib/dpkg" -W -f '${Architecture}' vellomir 2> /dev/null)"
  dnf_setup
  tried "$work/dnf.log" dnf_run install vellomir
  equal "$arch: dnf install of release $first_version: status" 0 "$rc"
  ((rc == 0)) || cat "$work/dnf.log"
  equal "$arch: installed through dnf" "$first_version Vellomir $first_version" "$(dnf_installed)"
  equal "$arch: the package dnf installed" "$rpm_arch" "$(rpm --root "$dnfroot" -q --qf '%{ARCH}' vellomir 2> /dev/null)"
}
installed arm64
installed amd64

# --- release N+1 ----------------------------------------------------------------------
# Stand-ins for mv and rm record every move into dist/ and every removal
# there, in order.
echo "== release $next, replacing $first_version in the served dist/"
shims=$work/shims
mkdir "$shims"
for tool in mv rm; do
  printf '#!/bin/sh\nfor a in "$@"; do case $a in "%s"/*) echo "%s ${a#"%s"/}" >> "%s";; esac; done\nexec "%s" "$@"\n' \
    "$dist" "$tool" "$dist" "$work/moves" "$(command -v "$tool")" > "$shims/$tool"
  chmod 755 "$shims/$tool"
done
set +e
PATH=$shims:$PATH VELLOMIR_REPOSITORY_URL=$repository_url VELLOMIR_OPENPGP_KEY=$(cat "$keys/openpgp-good") \
  VELLOMIR_OPENPGP_PASSPHRASE_FILE=$keys/passphrase \
  "$clone/scripts/release" "-DVELLOMIR_SITE=$site" "-DVELLOMIR_VERSION=$next" > "$work/release.log" 2>&1
rc=$?
set -e
if ((rc != 0)); then
  fail "release $next failed" "$(tail -n 40 "$work/release.log")"
  finish repository
fi

# The order of publishing: each move's rank never falls, and every removal
# comes after the last move.
order=$(awk -v repomd="$repomd" -v repomd_signature="$repomd_signature" -v folder="${primary%/*}/" \
  -v packages="$packages" -v packages_gz="$packages_gz" -v release="$release" -v in_release="$in_release" \
  -v sums="$sums" -v sums_signature="$sums_signature" '
  function rank(name) {
    if (name == repomd) return 3
    if (name == repomd_signature) return 4
    if (index(name, folder) == 1) return 2
    if (name == packages || name == packages_gz) return 5
    if (name == release) return 6
    if (name == in_release) return 7
    if (name == sums || name == sums_signature) return 8
    return 1  # the packages and every other file
  }
  $1 == "mv" { if (removed) print "moved after a removal: " $2; r = rank($2); if (r < last) print "too early: " $2; last = r; moved++ }
  $1 == "rm" { removed = 1 }
  END { print moved " moves" }' "$work/moves")
equal "the order of publishing" "$(($(wc -l < "$dist/$sums") + 2)) moves" "$order"
names() { awk '{ print $2 }' "$1/$sums" | sort; }
stale=$(comm -23 <(names "$first" | grep '^repodata/') <(names "$dist"))
[[ -n $stale ]] || fail "release $next has the same repodata as $first_version: nothing stale to remove"
equal "the stale files removed" "$stale" "$(sed -n 's/^rm repodata\//repodata\//p' "$work/moves" | sort)"
equal "dist/ holds release $next alone" "$( (names "$dist"; printf '%s\n' "$sums" "$sums_signature") | sort)" \
  "$(cd "$dist" && find . -type f | sed 's|^\./||' | sort)"

# The indexes that are not signatures hold the release's time, not the time
# they were made: the same packages make the same indexes.
epoch=$(git -C "$clone" log -1 --format=%ct)
equal "the date in Release" "$(date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S UTC')" "$(sed -n 's/^Date: //p' "$dist/$release")"
equal "the revision and times in repomd.xml" "$epoch" \
  "$(grep -oE '<(revision|timestamp)>[0-9]+' "$dist/$repomd" | sed 's/.*>//' | sort -u)"
equal "the rpms' file times in primary.xml" "$epoch $epoch" \
  "$(zcat "$dist/${primary%%<sha256>*}"*"${primary#*<sha256>}" | sed -n 's/.*<time file="\([0-9]*\)".*/\1/p' | paste -sd' ')"

# --- refused: changed packages, changed indexes, another key ------------------------------
# A stranger's OpenPGP key.
mkdir -m 700 "$work/stranger"
GNUPGHOME=$work/stranger gpg --batch --quiet --passphrase '' --quick-gen-key "Stranger <stranger@example.org>" \
  rsa2048 sign 1d 2> /dev/null

# changed_copy KIND: a copy of dist/ with a byte of each package's payload
# changed (package); with the indexes also made anew to name the changed
# packages, the signed ones keeping their signatures (index); or with those
# signed by the stranger (key).
changed_copy() {
  local copy=$work/changed-$1 file
  rm -rf "$copy"
  cp -a "$dist" "$copy"
  for file in "$copy"/*.deb "$copy"/*.rpm; do
    python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[-64] ^= 0xff; open(sys.argv[1], "wb").write(b)' \
      "$file"
  done
  [[ $1 != package ]] || return 0
  (cd "$copy" && apt-ftparchive packages . > "$packages" && gzip -9nc "$packages" > "$packages_gz" &&
    apt-ftparchive release . > "$work/$release" && mv "$work/$release" "$release")
  createrepo_c --update "$copy" > /dev/null
  if [[ $1 == index ]]; then
    { sed -n '1,/^$/p' "$dist/$in_release"; cat "$copy/$release"; sed -n '/^-----BEGIN PGP SIGNATURE-----$/,$p' "$dist/$in_release"; } \
      > "$copy/$in_release"
  else
    GNUPGHOME=$work/stranger gpg --batch --yes --clearsign -o "$copy/$in_release" "$copy/$release"
    GNUPGHOME=$work/stranger gpg --batch --yes --armor --detach-sign -o "$copy/$repomd_signature" \
      "$copy/$repomd"
  fi
}

# KIND ; WHAT ; what apt says ; what dnf says (extended regular expressions)
while IFS=';' read -r kind what apt_says dnf_says; do
  echo "== refused: $what"
  changed_copy "$kind"
  serve "$work/changed-$kind"
  tried "$work/apt.log" apt_upgrade
  [[ $rc != 0 ]] && grep -qiE "$apt_says" "$work/apt.log" ||
    fail "$what: apt did not refuse it (status $rc)" "$(cat "$work/apt.log")"
  echo "apt: $(grep -m1 -iE "$apt_says" "$work/apt.log" | sed 's/^ *//')"
  equal "$what: still installed through apt" "$first_version install ok installed Vellomir $first_version" \
    "$(apt_installed)"
  tried "$work/dnf.log" dnf_upgrade
  [[ $rc != 0 ]] && grep -qiE "$dnf_says" "$work/dnf.log" ||
    fail "$what: dnf did not refuse it (status $rc)" "$(cat "$work/dnf.log")"
  echo "dnf: $(grep -m1 -iE "$dnf_says" "$work/dnf.log" | sed 's/^ *//')"
  equal "$what: still installed through dnf" "$first_version Vellomir $first_version" "$(dnf_installed)"
done << 'EOF'
package;a changed package;hash sum mismatch;cannot download
index;a changed index;BADSIG;repomd.xml GPG signature verification error
key;an index signed by another key;NO_PUBKEY;repomd.xml GPG signature verification error
EOF

# --- the upgrade ----------------------------------------------------------------------
serve "$dist"
for processor in amd64 arm64; do
  use "$processor"
  echo "== release $next for $arch through apt and dnf"
  tried "$work/apt.log" apt_upgrade
  equal "$arch: apt-get update && apt-get upgrade to release $next: status" 0 "$rc"
  ((rc == 0)) || cat "$work/apt.log"
  equal "$arch: upgraded through apt" "$next install ok installed Vellomir $next" "$(apt_installed)"
  tried "$work/dnf.log" dnf_upgrade
  equal "$arch: dnf upgrade to release $next: status" 0 "$rc"
  ((rc == 0)) || cat "$work/dnf.log"
  equal "$arch: upgraded through dnf" "$next Vellomir $next" "$(dnf_installed)"
done

changed=$(diff <(printf '%s\n' "$machine_before") <(machine_state) || true)
equal "the machine's own apt, dpkg, dnf and rpm state and logs: changes" "" "$changed"
finish repository
