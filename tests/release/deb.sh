#!/bin/bash
# Checks of the release's Debian packages, for x86-64 and ARM64, and through
# rpm.sh of its rpms:
#
#   - lintian finds no error, without overrides; the control fields name
#     this package, version, architecture and site;
#   - every entry is owned by root and stamped with the release's time; the
#     files and modes are the expected ones; the ARM64 package's are the
#     x86-64 one's, byte for byte, but the program;
#   - the program is one for the processor the package names, runs (the
#     ARM64 one under qemu-user) and is hardened (hardening-check);
#   - the desktop entry validates, starts the launcher by name, and puts it
#     in the menu's Network category, as the AppStream metadata does; the
#     metadata validates and names this release; the manual page names its
#     version and date;
#   - the launcher is linked dynamically against the C library alone, no
#     newer than the oldest the release supports (cmake/zig-linux.cmake), and
#     depends on libc6 at least as new as the symbols it uses;
#   - its icons are the Windows icon's images, at the same sizes;
#   - `cmake --install` of the native build installs the same files; the
#     package scripts run by hand on that install make the release's very
#     packages (build-deb, build-rpm), leaving the install as it was;
#   - each rpm holds the same files and installs (rpm.sh).
#
#   deb.sh DIST VERSION SITE EPOCH NATIVE_BUILD
#
# DIST holds the release's .debs, .rpms and vellomir.exe; NATIVE_BUILD is the
# release's native (x86-64) build folder. Ends with "deb: ok" or the number of
# failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
(($# == 5)) || { echo "usage: deb.sh DIST VERSION SITE EPOCH NATIVE_BUILD" >&2; exit 2; }
dist=$1 version=$2 site=$3 epoch=$4 native=$5
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
deb=$dist/$(output_name deb "$version")
rpm=$(output_name rpm "$version")
exe=$dist/$(output_name exe "$version")
# The package scripts of the very tree the release was built from.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$native/CMakeCache.txt")
packaging=$source_dir/desktop/weblauncher/packaging
[[ -f $deb && -f $dist/$rpm && -f $exe ]] || { echo "deb: no $deb, $dist/$rpm or $exe" >&2; exit 1; }
# The oldest C library the programs may need, as the toolchain file builds for.
glibc_floor=$(sed -n 's/^set(VELLOMIR_GLIBC \([0-9.]*\)).*/\1/p' "$source_dir/cmake/zig-linux.cmake")
[[ -n $glibc_floor ]] || { echo "deb: no VELLOMIR_GLIBC in $source_dir/cmake/zig-linux.cmake" >&2; exit 1; }
[[ -d $packaging ]] || { echo "deb: no package scripts at $packaging (from $native/CMakeCache.txt)" >&2; exit 1; }
# The libraries a released program may need, as the package scripts name them.
# shellcheck source=desktop/weblauncher/packaging/package-lib.sh
. "$packaging/package-lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-deb-check.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
. "$here/../lib.sh"

# The processors: the Debian package's kind and architecture, the rpm's kind
# and architecture, and the machine readelf names in the program.
arches=(
  "deb      amd64 rpm      x86_64  Advanced Micro Devices X86-64"
  "debarm64 arm64 rpmarm64 aarch64 AArch64"
)

# check_deb DEB ARCH MACHINE: the package for that processor, unpacked into
# $work/pkg-ARCH.
check_deb() {
  local deb=$1 arch=$2 machine=$3 pkg=$work/pkg-$2 out status name want
  echo "== the Debian package for $arch"
  # Warnings and notes are shown, errors fail.
  set +e
  out=$(lintian --fail-on error --display-info "$deb" 2>&1)
  status=$?
  set -e
  out=$(grep -v 'running with root privileges' <<< "$out" || true)
  [[ -z $out ]] || printf '%s\n' "$out" | sed 's/^/    lintian: /'
  ((status == 0)) || fail "$arch: lintian finds errors" "$out"
  while read -r name want; do
    equal "$arch: control field $name" "$want" "$(dpkg-deb -f "$deb" "$name")"
  done << EOF
Package vellomir
Version $version
Architecture $arch
Section web
Priority optional
Homepage $site
EOF
  # dpkg before 1.17.6 (Ubuntu 14.04) reads a gzip control member only.
  equal "$arch: the package's members" "debian-binary control.tar.gz data.tar.xz" "$(ar t "$deb" | paste -sd' ')"
  for name in Maintainer Description Installed-Size; do
    [[ -n $(dpkg-deb -f "$deb" "$name") ]] || fail "$arch: control field $name is missing"
  done

  # Every entry: type, mode, owner, and time; all owned by root and stamped
  # with the commit's time.
  python3 - "$deb" "$epoch" > "$work/entries" << 'PY'
import subprocess, sys, tarfile, io
data = subprocess.run(["dpkg-deb", "--fsys-tarfile", sys.argv[1]], check=True,
                      capture_output=True).stdout
epoch = int(sys.argv[2])
for m in tarfile.open(fileobj=io.BytesIO(data)):
    kind = "d" if m.isdir() else "f" if m.isfile() else "other"
    stamp = "ok" if m.mtime == epoch else f"mtime {m.mtime}"
    print(f"{kind} {m.mode:04o} {m.uname}:{m.gname}:{m.uid}:{m.gid} {stamp} {m.name.lstrip('./')}")
PY
  equal "$arch: directories: 0755 root, commit time" "" \
    "$(awk '$1 == "d" && ($2 != "0755" || $3 != "root:root:0:0" || $4 != "ok")' "$work/entries")"
  equal "$arch: the package's files and modes" "$expected_files" \
    "$(awk '$1 != "d" { print $1, $2, $5 }' "$work/entries" | sort)"
  equal "$arch: files: owned by root, commit time" "" \
    "$(awk '$1 != "d" && ($3 != "root:root:0:0" || $4 != "ok")' "$work/entries")"
  dpkg-deb -x "$deb" "$pkg"

  # The program: built for the package's processor, started here (an ARM64
  # one by qemu-user), hardened as Debian builds its own programs (fortified
  # calls aside: the launcher makes none whose buffer size the compiler
  # knows, so none is there to find).
  local launcher=$pkg/usr/bin/vellomir lib glibc libc6 depends
  local -a run=()
  [[ $arch == amd64 ]] || run=("${arm64_runner[@]}")
  equal "$arch: the program's processor" "$machine" "$(readelf -h "$launcher" | sed -n 's/^ *Machine: *//p')"
  run_program "${run[@]}" "$launcher" --version
  equal "$arch: the packaged launcher's --version" "0|Vellomir $version"$'\n'"$site|" \
    "$rc|$(cat "$work/out")|$(cat "$work/err")"
  check "$arch: hardening-check" hardening-check --nofortify --nocfprotection "$launcher"

  # Linked dynamically against the C library alone, no newer than the
  # release's floor, and a dependency on libc6 at least as new as the newest
  # symbol version the program uses: all read by this check's own reading
  # of the program, not by the package scripts' helpers that wrote Depends.
  readelf -l "$launcher" | grep -qF 'program interpreter' ||
    fail "$arch: the packaged launcher has no program interpreter: not linked dynamically"
  "$here/elf_needs.py" "$launcher" > "$work/needs-$arch" || fail "$arch: the launcher's needs cannot be read"
  for lib in $(sed -n 's/^needs //p' "$work/needs-$arch"); do
    grep -qxF "$lib" <<< "$(glibc_libraries)" || fail "$arch: the packaged launcher needs $lib, which is not the C library's"
  done
  glibc=$(sed -n 's/^version [^ ]* GLIBC_\([0-9.]*\)$/\1/p' "$work/needs-$arch" | sort -V | tail -n 1)
  [[ -n $glibc ]] || fail "$arch: the launcher asks for no GLIBC_ symbol version"
  dpkg --compare-versions "${glibc:-0}" le "$glibc_floor" ||
    fail "$arch: the packaged launcher needs GLIBC_$glibc, newer than the oldest supported, $glibc_floor"
  depends=$(dpkg-deb -f "$deb" Depends)
  libc6=$(sed -n 's/.*libc6 (>= \([^)]*\)).*/\1/p' <<< "$depends")
  dpkg --compare-versions "${libc6:-0}" ge "${glibc:-0}" ||
    fail "$arch: Depends asks for libc6 $libc6, the launcher uses GLIBC_$glibc" "Depends: $depends"
  grep -qE '(^|, )xdg-utils(,|$)' <<< "$depends" || fail "$arch: Depends lacks xdg-utils" "Depends: $depends"
  # What shows the notice when nothing can be opened: apt installs it.
  equal "$arch: Recommends" "zenity | kdialog" "$(dpkg-deb -f "$deb" Recommends)"
  echo "    the launcher needs glibc $glibc ($(sed -n 's/^needs //p' "$work/needs-$arch" | paste -sd' ')); Depends: $depends"
}

icons=
# The Windows icon's sizes that the hicolor theme lists (debian-roots.sh
# holds them to the theme's index on real systems).
for n in 16 24 32 48 64 256; do icons+="f 0644 usr/share/icons/hicolor/${n}x$n/apps/vellomir.png"$'\n'; done
expected_files=$(sort << EOF
f 0755 usr/bin/vellomir
f 0644 usr/share/applications/vellomir.desktop
f 0644 usr/share/doc/vellomir/changelog.gz
f 0644 usr/share/doc/vellomir/copyright
f 0644 usr/share/man/man1/vellomir.1.gz
f 0644 usr/share/metainfo/app.vellomir.Vellomir.metainfo.xml
${icons%$'\n'}
EOF
)
for row in "${arches[@]}"; do
  read -r kind arch _ _ machine <<< "$row"
  check_deb "$dist/$(output_name "$kind" "$version")" "$arch" "$machine"
done
# Both packages hold the same files but the program.
pkg=$work/pkg-amd64
equal "what differs between the ARM64 and the x86-64 package's files" "usr/bin/vellomir" \
  "$(diff -rq "$pkg" "$work/pkg-arm64" 2>&1 | sed "s|^Files $pkg/\([^ ]*\) and .* differ$|\1|")"

entry=$pkg/usr/share/applications/vellomir.desktop
check "desktop-file-validate" desktop-file-validate "$entry"
# Started by its bare name, found on PATH; the comments say what Linux does.
for line in Type=Application Name=Vellomir Exec=vellomir Icon=vellomir \
  "Comment=Open Vellomir in your default web browser" "Comment[zh_CN]=在默认的网页浏览器中打开 Vellomir"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line" "$(cat "$entry")"
done
# The menu shows it under Network, where the software centre files it too.
equal "the desktop entry's menu categories" "Network;" "$(sed -n 's/^Categories=//p' "$entry")"
# The manual page names this release: its version and its date.
date=$(date -u -d "@$epoch" +%Y-%m-%d)
footer=$(zcat "$pkg/usr/share/man/man1/vellomir.1.gz" | groff -man -Tutf8 -P-c 2> "$work/err" | tail -n 1)
[[ $footer =~ ^"Vellomir $version"\ +"$date"\ +"VELLOMIR(1)"$ ]] ||
  fail "the manual page's footer should name version $version and date $date" "$footer" "$(cat "$work/err")"

# The software-centre entry: valid, and about this package.
metainfo=$pkg/usr/share/metainfo/app.vellomir.Vellomir.metainfo.xml
check "appstreamcli validate --no-net" appstreamcli validate --no-net "$metainfo"
appstreamcli validate --no-net --pedantic "$metainfo" 2>&1 | grep -E '^[EWIP]:' | sed 's/^/    appstream --pedantic: /' || true
python3 - "$metainfo" > "$work/metainfo" << 'PY'
import sys, xml.etree.ElementTree as ET
lang = "{http://www.w3.org/XML/1998/namespace}lang"
c = ET.parse(sys.argv[1]).getroot()
print("id", c.findtext("id"))
print("launchable", c.find("launchable").get("type"), c.findtext("launchable"))
print("icon", c.find("icon").get("type"), c.findtext("icon"))
print("homepage", c.findtext("url[@type='homepage']"))
print("content_rating", c.find("content_rating").get("type"))
print("categories", *[e.text for e in c.findall("categories/category")])
r = c.findall("releases/release")
print("releases", *[f"{x.get('version')}@{x.get('date')}" for x in r])
for tag in ("name", "summary", "description/p"):
    print(tag, *sorted({e.get(lang, "C") for e in c.findall(tag)}))
PY
equal "what the metainfo says" "id app.vellomir.Vellomir
launchable desktop-id vellomir.desktop
icon stock vellomir
homepage $site
content_rating oars-1.1
categories Network
releases $version@$date
name C zh-CN zh_CN
summary C zh-CN zh_CN
description/p C zh-CN zh_CN" "$(cat "$work/metainfo")"
zcat "$pkg/usr/share/doc/vellomir/changelog.gz" | head -n 1 | grep -qF "vellomir ($version)" ||
  fail "changelog.gz does not start with this version" "$(zcat "$pkg/usr/share/doc/vellomir/changelog.gz")"

# The icons: each PNG is as large as its folder says, and the same image as
# the Windows icon's of that size.
wrestool -x --type=14 --name=1 "$exe" > "$work/exe.ico"
mapfile -t ico_sizes < <(icotool -l "$work/exe.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p')
for png in "$pkg"/usr/share/icons/hicolor/*/apps/vellomir.png; do
  folder=$(basename "$(dirname "$(dirname "$png")")")
  width='' height=''
  read -r width height < <(python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "not a PNG"
print(*struct.unpack(">II", head[16:24]))' "$png") || true
  equal "PNG size in $folder" "$folder" "${width}x$height"
  found=
  for i in "${!ico_sizes[@]}"; do
    [[ ${ico_sizes[i]} == "$folder" ]] || continue
    found=1
    cmp -s <(convert "$work/exe.ico[$i]" -depth 8 rgba:-) <(convert "$png" -depth 8 rgba:-) ||
      fail "the $folder PNG is not the Windows icon's $folder image"
  done
  [[ -n $found ]] || fail "the $folder PNG has no image of that size in the Windows icon"
done

# A manual install and the package agree; the package adds only Debian's files.
DESTDIR=$work/manual cmake --install "$native" --strip > /dev/null
manual_files=$(cd "$work/manual" && find . -type f | sort)
package_files=$(cd "$pkg" && find . -type f | sort)
equal "package files beyond cmake --install" "./usr/share/doc/vellomir/changelog.gz" \
  "$(comm -13 <(echo "$manual_files") <(echo "$package_files") | tr '\n' ' ' | sed 's/ $//')"
for f in $manual_files; do
  cmp -s "$work/manual/$f" "$pkg/$f" || fail "cmake --install and the package differ in $f"
done

# The package scripts, run by hand on that install, make the release's very
# packages, and leave the install as it was.
listing() { find "$work/manual" -printf '%M %T@ %s %P\n' | sort; }
before=$(listing)
for made in "debian/build-deb|${deb##*/}" "rpm/build-rpm|$rpm"; do
  script=${made%%|*} file=${made#*|}
  if SOURCE_DATE_EPOCH=$epoch "$packaging/$script" "$work/manual" "$version" "$site" "$work/$file" \
    > "$work/out" 2>&1; then
    check "${script#*/} on a cmake --install makes the release's $file" cmp "$work/$file" "$dist/$file"
  else
    fail "${script#*/} on a cmake --install failed" "$(cat "$work/out")"
  fi
done
equal "the install after the package scripts" "$before" "$(listing)"

# Each rpm: the same files, its own requirements, installed into a scratch root.
for row in "${arches[@]}"; do
  read -r _ arch kind _ <<< "$row"
  "$here/rpm.sh" "$dist/$(output_name "$kind" "$version")" "$work/pkg-$arch" "$version" "$site" "$epoch" ||
    fail "the $arch rpm's checks (see above)"
done

finish deb
