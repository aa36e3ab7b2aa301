#!/bin/bash
# The release is reproducible: the checked-out commit, cloned into two folders
# of different names and lengths and released one after the other (the
# second under another umask, locale and time zone, and compiling everything
# itself, without the compiler cache the first may use), gives byte-identical dist/ files,
# none of which names the folder it was built in. Differences are explained:
# for the .exe the PE header field or section each differing byte is in, for
# the .deb the members, listings and files that differ, for the .rpm the
# header tags and files that differ, for the .msi the summary fields, tables
# and streams that differ, for the macOS zip the entries and files that
# differ.
#
#   reproducible.sh [--keep-clone DIR] [-DNAME=VALUE ...]
#
# The definitions go to scripts/release. With --keep-clone the first clone is
# made at DIR (a new folder) and left there, built and with its dist/, for
# further checks, and its release's output in DIR.log.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
keep=
if [[ ${1:-} == --keep-clone ]]; then
  keep=$2
  shift 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-repro.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
commit=$(git -C "$root" rev-parse HEAD)
a=${keep:-$work/a}
b=$work/second-clone-in-a-folder-with-a-longer-name/vellomir
# shellcheck source=../lib.sh
. "$(dirname "$0")/../lib.sh"

clone() {
  mkdir -p "$(dirname "$1")"
  git clone -q --no-checkout "$root" "$1"
  git -C "$1" checkout -q --detach "$commit"
}

release() {
  local dir=$1 log=$2
  shift 2
  local start=$SECONDS
  if ! "$dir/scripts/release" "$@" > "$log" 2>&1; then
    cat "$log" >&2
    echo "release in $dir failed" >&2
    exit 1
  fi
  echo "release in $dir: $((SECONDS - start)) s"
}

echo "== reproducible: release of $commit in two clones"
clone "$a"
clone "$b"
alog=$work/a.log
[[ -z $keep ]] || alog=$keep.log
release "$a" "$alog" "$@"
# Another umask, locale and time zone, and a later time: none may show. (The
# release sets its own umask, locale and zone; this shows that those hold. The
# locale is one every Debian has, so that it really is in force.)
(umask 077 && unset CMAKE_CXX_COMPILER_LAUNCHER && export CCACHE_DISABLE=1 &&
  LC_ALL=C.UTF-8 TZ=Pacific/Auckland release "$b" "$work/b.log" "$@")

# Names each differing byte range of two PE files by header field or section.
explain_exe() {
  cmp -l "$1" "$2" | python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
nsections, opt_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
opt = pe + 24
fields = [(pe + 8, 4, "COFF header TimeDateStamp"), (opt + 64, 4, "optional header CheckSum"),
          (opt + 112 + 4 * 8, 8, "certificate table entry (signature)"),
          (opt + 112 + 6 * 8, 8, "debug directory entry")]
regions = []
for i in range(nsections):
    s = pe + 24 + opt_size + 40 * i
    name = data[s:s + 8].rstrip(b"\0").decode(errors="replace")
    size, ptr = struct.unpack_from("<II", data, s + 16)
    if size:
        regions.append((ptr, size, "section " + name))
def where(off):
    for start, size, name in fields + regions:
        if start <= off < start + size:
            return name
    if off < (regions[0][0] if regions else len(data)):
        return "headers (other fields)"
    return "beyond the sections (overlay, e.g. a signature)"
counts = {}
for line in sys.stdin:
    off = int(line.split()[0]) - 1
    name = where(off)
    first, n = counts.get(name, (off, 0))
    counts[name] = (first, n + 1)
for name, (first, n) in sorted(counts.items(), key=lambda kv: kv[1][0]):
    print(f"{name}: {n} byte(s) differ, first at offset {first:#x}")
' "$1"
  local sa sb
  sa=$(stat -c %s "$1") sb=$(stat -c %s "$2")
  [[ $sa == "$sb" ]] || echo "sizes differ: $sa and $sb bytes"
}

# Lists what differs between two .deb files.
explain_deb() {
  if command -v diffoscope > /dev/null; then
    diffoscope --text - "$1" "$2" | head -n 200 || true
    return
  fi
  local d=$work/explain side member
  rm -rf "$d"
  for side in a b; do
    mkdir -p "$d/$side"
    (cd "$d/$side" && ar x "$([[ $side == a ]] && echo "$1" || echo "$2")")
    ar tv "$([[ $side == a ]] && echo "$1" || echo "$2")" > "$d/$side.members"
  done
  diff -u --label first --label second "$d/a.members" "$d/b.members" | sed 's/^/ar: /' || true
  for member in "$d"/a/*; do
    member=${member##*/}
    cmp -s "$d/a/$member" "$d/b/$member" && continue
    echo "member $member differs"
    case $member in
    *.tar*)
      for side in a b; do
        tar -tv --full-time -f "$d/$side/$member" > "$d/$side.$member.list"
        mkdir -p "$d/$side.$member.x"
        tar -x -f "$d/$side/$member" -C "$d/$side.$member.x"
      done
      diff -u --label first --label second "$d/a.$member.list" "$d/b.$member.list" | sed 's/^/  listing: /' || true
      diff -rq "$d/a.$member.x" "$d/b.$member.x" | sed "s|$d/||g; s/^/  /" || true
      ;;
    esac
  done
}

# Lists what differs between two .rpm files: the header tags (rpm's own
# XML dump of the header, signature digests included) and the payload's files.
explain_rpm() {
  local d=$work/explain-rpm side
  rm -rf "$d"
  for side in 1 2; do
    mkdir -p "$d/$side"
    HOME=$d rpm -qp --xml "${!side}" > "$d/$side.xml" 2> /dev/null
    (cd "$d/$side" && rpm2cpio "${!side}" | cpio -idm --quiet 2> /dev/null) ||
      echo "payload $side cannot be unpacked"
  done
  diff -u --label first --label second "$d/1.xml" "$d/2.xml" | sed 's/^/header: /' | head -n 100 || true
  diff -rq "$d/1" "$d/2" | sed "s|$d/||g; s/^/payload: /" || true
  local sa sb
  sa=$(stat -c %s "$1") sb=$(stat -c %s "$2")
  [[ $sa == "$sb" ]] || echo "sizes differ: $sa and $sb bytes"
}

# Lists what differs between two Windows Installer packages: summary
# fields (times, package code), tables, and streams (the cabinet).
explain_msi() {
  diff --label first --label second <(msiinfo suminfo "$1") <(msiinfo suminfo "$2") | sed 's/^/summary: /' || true
  local t s
  for t in $(msiinfo tables "$1"); do
    cmp -s <(msiinfo export "$1" "$t") <(msiinfo export "$2" "$t") ||
      diff --label first --label second <(msiinfo export "$1" "$t") <(msiinfo export "$2" "$t") | sed "s/^/table $t: /"
  done
  for s in $(msiinfo streams "$1"); do
    cmp -s <(msiinfo extract "$1" "$s") <(msiinfo extract "$2" "$s") || echo "stream $s differs"
  done
  [[ $(msiinfo streams "$1") == "$(msiinfo streams "$2")" ]] || echo "the packages hold other streams"
}

# Lists what differs between two zips: the entries (name, mode, time, size)
# and the files.
explain_zip() {
  local d=$work/explain-zip side
  rm -rf "$d"
  for side in 1 2; do
    python3 -c '
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print(i.filename, oct(i.external_attr >> 16), i.date_time, i.file_size, i.extra.hex())
' "${!side}" > "$d.$side.list"
    python3 -m zipfile -e "${!side}" "$d/$side"
  done
  diff -u --label first --label second "$d.1.list" "$d.2.list" | sed 's/^/entries: /' || true
  diff -rq "$d/1" "$d/2" | sed "s|$d/||g; s/^/files: /" || true
}

names_a=$(cd "$a/dist" && ls)
names_b=$(cd "$b/dist" && ls)
[[ $names_a == "$names_b" ]] ||
  fail "the two releases made different files" "first:  $(echo $names_a)" "second: $(echo $names_b)"
for name in $names_a; do
  [[ -f $b/dist/$name ]] || continue
  if cmp -s "$a/dist/$name" "$b/dist/$name"; then
    echo "identical: $name ($(stat -c %s "$a/dist/$name") bytes)"
    continue
  fi
  case $name in
  *.exe) fail "$name differs" "$(explain_exe "$a/dist/$name" "$b/dist/$name")" ;;
  *.deb) fail "$name differs" "$(explain_deb "$a/dist/$name" "$b/dist/$name")" ;;
  *.rpm) fail "$name differs" "$(explain_rpm "$a/dist/$name" "$b/dist/$name")" ;;
  *.msi) fail "$name differs" "$(explain_msi "$a/dist/$name" "$b/dist/$name")" ;;
  *.zip) fail "$name differs" "$(explain_zip "$a/dist/$name" "$b/dist/$name")" ;;
  *) fail "$name differs" "$(diff -u --label first --label second "$a/dist/$name" "$b/dist/$name" || true)" ;;
  esac
done

# No file may name the folder it was built in, not even inside the package.
mkdir -p "$work/unpacked"
for deb in "$a"/dist/*.deb; do dpkg-deb -R "$deb" "$work/unpacked/$(basename "$deb")"; done
for rpm in "$a"/dist/*.rpm; do
  mkdir -p "$work/unpacked/$(basename "$rpm")"
  HOME=$work rpm -qp --xml "$rpm" > "$work/unpacked/$(basename "$rpm").header.xml" 2> /dev/null
  (cd "$work/unpacked/$(basename "$rpm")" && rpm2cpio "$rpm" | cpio -idm --quiet)
done
for msi in "$a"/dist/*.msi; do msiextract -C "$work/unpacked/$(basename "$msi")" "$msi" > /dev/null; done
for zip in "$a"/dist/*.zip; do python3 -m zipfile -e "$zip" "$work/unpacked/$(basename "$zip")"; done
hits=$(grep -rlaF -e "$a" -e "$b" "$a/dist" "$work/unpacked" || true)
[[ -z $hits ]] || fail "files name a folder they were built in ($a or $b)" "$hits"

finish reproducible
