#!/bin/bash
# The release's x86-64 Debian package on real Debian systems: minimal roots
# of Debian 11 (glibc 2.31, AppStream 0.14) and Debian 13 (glibc 2.41,
# AppStream 1.0), made by debootstrap once and kept in the cache folder
# (debian-roots/). In a fresh copy of each:
#
#   - the package installs as the README says for apt before 1.1: dpkg -i,
#     then apt-get -f install;
#   - the launcher runs on that system's C library (--version);
#   - appstreamcli get, which reads what a software centre reads, shows the
#     Chinese name, summary and description under zh_CN.UTF-8, and the
#     English ones under C.UTF-8;
#   - every icon is in a folder that the system's hicolor theme lists;
#   - dpkg --purge leaves nothing of it.
#
#   debian-roots.sh DIST VERSION SITE
#
# Ends with "debian roots: ok" or the number of failures; exits 1 on any.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
(($# == 3)) || { echo "usage: debian-roots.sh DIST VERSION SITE" >&2; exit 2; }
dist=$1 version=$2 site=$3
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
deb=$dist/$(output_name deb "$version")
[[ -f $deb ]] || { echo "debian roots: no $deb" >&2; exit 1; }
# shellcheck source=../lib.sh
. "$here/../lib.sh"
((EUID == 0)) || { echo "debian roots: debootstrap and chroot need root" >&2; exit 1; }

# The systems: suite, and what the check expects of it.
suites=("bullseye Debian 11" "trixie Debian 13")
# What each root holds beyond the minimal system: the tools read here, the
# package's one dependency, and the hicolor theme's index.
root_packages=appstream,locales,xdg-utils,hicolor-icon-theme
mirror=http://deb.debian.org/debian
cache=$("$root/scripts/cache-dir" debian-roots)

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-debian-roots.XXXXXX")
partials=()
cleanup() {
  local folder
  for folder in "${partials[@]}" "$work"/root-*; do
    [[ -d $folder ]] || continue
    # debootstrap mounts these inside a root it makes, and an interrupted
    # one may leave them there.
    umount -R "$folder/proc" "$folder/sys" 2> /dev/null || true
    rm -rf --one-file-system -- "$folder"
  done
  rm -rf --one-file-system -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# cached_root SUITE: `cached`, the cached root's folder, made first when
# missing: in a folder of its own beside it, renamed into place only once
# whole.
cached_root() {
  local suite=$1 key folder partial
  key=$(printf '%s\n' "$suite" "$root_packages" "$mirror" zh_CN.UTF-8 | sha256sum | cut -c1-16)
  folder=$cache/$suite-$key
  cached=$folder
  if [[ ! -d $folder ]]; then
    mkdir -p "$cache"
    partial=$(mktemp -d "$cache/.partial-$suite.XXXXXX")
    partials+=("$partial")
    if ! debootstrap --variant=minbase --include="$root_packages" "$suite" "$partial" "$mirror" \
      > "$work/debootstrap-$suite.log" 2>&1; then
      tail -n 20 "$work/debootstrap-$suite.log" >&2
      echo "debian roots: debootstrap $suite failed" >&2
      return 1
    fi
    sed -i 's/^# *\(zh_CN\.UTF-8 UTF-8\)/\1/' "$partial/etc/locale.gen"
    chroot "$partial" locale-gen > "$work/locale-gen-$suite.log" 2>&1 ||
      { cat "$work/locale-gen-$suite.log" >&2; return 1; }
    rm -rf "${partial:?}"/var/cache/apt/archives/*.deb
    # Another run may have made it meanwhile: then that one stays.
    mv -T "$partial" "$folder" 2> /dev/null || rm -rf --one-file-system -- "$partial"
  fi
}

# in_root ROOT COMMAND...: the command in the root, with a clean environment.
in_root() {
  local dir=$1
  shift
  chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"
}

# What the metainfo says, per language: "LANG summary|TEXT" and
# "LANG p|TEXT" lines, and the name, all without white space (appstreamcli
# wraps lines as it likes).
metainfo_texts() {
  python3 - "$1" << 'PY'
import re, sys, xml.etree.ElementTree as ET
lang = "{http://www.w3.org/XML/1998/namespace}lang"
c = ET.parse(sys.argv[1]).getroot()
for tag in ("name", "summary", "description/p"):
    for e in c.findall(tag):
        what = {"p": "description paragraph"}.get(tag.split("/")[-1], tag.split("/")[-1])
        print(e.get(lang, "C"), what + "|" + re.sub(r"\s+", "", e.text))
PY
}

# drop_appstream_caches ROOT: what appstreamcli keeps of what it read, in
# the system's cache and root's.
drop_appstream_caches() {
  rm -rf "$1/var/cache/swcatalog/cache" "$1/var/cache/app-info/cache" "$1/root/.cache/appstream"
}

# check_suite SUITE NAME: the package in a fresh copy of that system's root.
check_suite() {
  local suite=$1 name=$2 cached dir listing_before texts release lang want shown missing folder theme
  echo "== $name ($suite)"
  cached_root "$suite" || { fail "$name: no root"; return; }
  dir=$work/root-$suite
  cp -a "$cached" "$dir"
  cp "$deb" "$dir/tmp/vellomir.deb"
  # Everything but dpkg's and apt's records and logs, which an install and
  # a purge rightly change, and the caches that appstreamcli keeps.
  listing() {
    (cd "$dir" && find . -xdev \( -path ./var/lib/dpkg -o -path ./var/log -o -path ./var/cache -o -path ./tmp \
      -o -path ./var/lib/apt -o -path ./root/.cache \) -prune -o -print | sort)
  }
  listing_before=$(listing)

  if ! in_root "$dir" dpkg -i /tmp/vellomir.deb > "$work/out" 2>&1; then
    fail "$name: dpkg -i" "$(cat "$work/out")"
    return
  fi
  in_root "$dir" apt-get -f install -y > "$work/out" 2>&1 || fail "$name: apt-get -f install" "$(cat "$work/out")"
  equal "$name: the package's state" "install ok installed" \
    "$(in_root "$dir" dpkg-query -W -f '${Status}' vellomir 2>&1)"

  run_program in_root "$dir" vellomir --version
  equal "$name: vellomir --version" "0|Vellomir $version"$'\n'"$site|" "$rc|$(cat "$work/out")|$(cat "$work/err")"

  # As a software centre reads it, in each language; AppStream 1.0 caches
  # what it read, so each reading starts without one.
  texts=$(metainfo_texts "$dir/usr/share/metainfo/app.vellomir.Vellomir.metainfo.xml")
  release=$(in_root "$dir" appstreamcli --version | sed -n 's/^AppStream[^0-9]*//p')
  echo "    AppStream $release"
  for lang in zh_CN C; do
    drop_appstream_caches "$dir"
    in_root "$dir" LANG="$lang.UTF-8" appstreamcli get --details app.vellomir.Vellomir > "$work/shown" 2>&1 ||
      fail "$name: appstreamcli get under $lang.UTF-8" "$(cat "$work/shown")"
    shown=$(tr -d ' \t\n' < "$work/shown")
    # zh_CN: the texts translated; C: the English ones.
    want=$(awk -v lang="$lang" '$1 == lang { sub(/^[^ ]* /, ""); print }' <<< "$texts")
    [[ -n $want ]] || fail "$name: the metainfo has no texts for $lang"
    missing=$(while IFS='|' read -r what text; do
      [[ $shown == *"$text"* ]] || printf '%s "%s"\n' "$what" "$text"
    done <<< "$want")
    [[ -z $missing ]] || fail "$name: under $lang.UTF-8, appstreamcli $release does not show these texts" \
      "$missing" "it shows:" "$(cat "$work/shown")"
  done

  # Desktops look for icons only in the folders the theme's index lists.
  theme=$(sed -n 's/^Directories=//p' "$dir/usr/share/icons/hicolor/index.theme" | tr ',' '\n')
  [[ -n $theme ]] || fail "$name: no Directories in the hicolor theme's index"
  while read -r folder; do
    grep -qxF "$folder" <<< "$theme" || fail "$name: an icon in $folder, which the hicolor theme does not list"
  done < <(in_root "$dir" dpkg -L vellomir | sed -n 's|^/usr/share/icons/hicolor/\(.*\)/vellomir\.png$|\1|p')

  in_root "$dir" dpkg --purge vellomir > "$work/out" 2>&1 || fail "$name: dpkg --purge" "$(cat "$work/out")"
  equal "$name: left behind by dpkg --purge" "" "$(comm -3 <(echo "$listing_before") <(listing))"
  rm -rf --one-file-system -- "$dir"
}

for row in "${suites[@]}"; do
  read -r suite name <<< "$row"
  check_suite "$suite" "$name"
done

finish "debian roots"
