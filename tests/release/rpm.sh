#!/bin/bash
# Checks of the release's rpm, beside the Debian package of the same release:
#
#   - rpmlint, with the package's settings (packaging/rpm/rpmlint.toml),
#     finds no warning and no error but the missing signature (this is a
#     release made without an OpenPGP key; signing.sh checks a signed rpm);
#     each program has its manual page;
#   - its header names this version, release 1, the processor its file name
#     says (x86_64 or aarch64), the site and the
#     fixed build host, stamped with the commit's time, and the licence as
#     the AppStream metadata and the copyright file spell it;
#   - its requirements are the ones rpmbuild found in the program (read
#     here on its own): every library it links and every symbol version it
#     uses, and xdg-utils; none that rpm 4.11 refuses (RichDependencies);
#     zenity recommended, kdialog suggested, both plainly;
#   - it holds the Debian package's files but Debian's changelog, byte for
#     byte, owned by root, with the same modes and the commit's time;
#   - installed into a scratch root it verifies (rpm -V), the launcher there
#     runs (--version; an ARM64 one under qemu-user), and removing it leaves
#     nothing of it behind.
#
#   rpm.sh RPM DEB_TREE VERSION SITE EPOCH
#
# DEB_TREE is the Debian package unpacked (dpkg-deb -x). Ends with "rpm: ok"
# or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
(($# == 5)) || { echo "usage: rpm.sh RPM DEB_TREE VERSION SITE EPOCH" >&2; exit 2; }
rpm_file=$1 deb_tree=$2 version=$3 site=$4 epoch=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-rpm-check.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# No ~/.rpmmacros or rpmlint settings of the caller's.
export HOME=$work/home
mkdir -p "$HOME"

query() { rpm -qp --qf "$1" "$rpm_file" 2> /dev/null; }

echo "== the rpm"
set +e
rpmlint -c "$root/desktop/weblauncher/packaging/rpm/rpmlint.toml" "$rpm_file" > "$work/rpmlint" 2>&1
set -e
sed -n 's/^vellomir[^ ]*: /    rpmlint: /p' "$work/rpmlint"
findings=$(grep -E '^[^ ]+: [EW]: ' "$work/rpmlint" | grep -v ': E: no-signature$' || true)
equal "rpmlint's errors and warnings (other than the missing signature)" "" "$findings"
grep -qE ' [0-9]+ errors?, [0-9]+ warnings?' "$work/rpmlint" ||
  fail "rpmlint did not check the package" "$(cat "$work/rpmlint")"
# What the settings' filter leaves to this check: a manual page per program.
listed=$(rpm -qlp "$rpm_file" 2> /dev/null)
for program in $(sed -n 's|^/usr/bin/||p' <<< "$listed"); do
  grep -qx "/usr/share/man/man1/$program.1.gz" <<< "$listed" ||
    fail "the rpm has no manual page for /usr/bin/$program"
done

arch=${rpm_file%.rpm}
arch=${arch##*.}
equal "the rpm's header" \
  "vellomir|$version|1|$arch|$site|reproducible|$epoch" \
  "$(query '%{NAME}|%{VERSION}|%{RELEASE}|%{ARCH}|%{URL}|%{BUILDHOST}|%{BUILDTIME}')"

# One spelling of the licence: the rpm's, the software-centre metadata's and
# the copyright file's.
metainfo_licence=$(sed -n 's|.*<project_license>\(.*\)</project_license>.*|\1|p' \
  "$deb_tree/usr/share/metainfo/app.vellomir.Vellomir.metainfo.xml")
copyright_licence=$(sed -n 's/^License: //p' "$deb_tree/usr/share/doc/vellomir/copyright")
equal "the licence as the rpm, the metainfo and the copyright file name it" \
  "LicenseRef-proprietary LicenseRef-proprietary LicenseRef-proprietary" \
  "$(query '%{LICENSE}') $metainfo_licence $copyright_licence"

# Requirements: what rpmbuild found in the program, checked against the
# program itself, by this check's own reading of it: each library it links,
# each symbol version it uses.
launcher=$deb_tree/usr/bin/vellomir
"$here/elf_needs.py" "$launcher" > "$work/needs" || fail "the launcher's needs cannot be read"
all_requires=$(rpm -qp --requires "$rpm_file" 2> /dev/null)
requires=$(grep -v '^rpmlib(' <<< "$all_requires" | sort -u)
expected=$( {
  echo xdg-utils
  awk '$1 == "needs" { print $2 "()(64bit)" } $1 == "version" { print $2 "(" $3 ")(64bit)" }' "$work/needs"
} | sort -u)
# rtld(GNU_HASH) says the program needs a loader that reads GNU hash tables.
equal "the rpm's requirements" "$expected" "$(grep -vx 'rtld(GNU_HASH)' <<< "$requires")"
glibc=$(sed -n 's/^version [^ ]* GLIBC_\([0-9.]*\)$/\1/p' "$work/needs" | sort -V | tail -n 1)
[[ -n $glibc ]] && grep -qF "libc.so.6(GLIBC_$glibc)" <<< "$requires" ||
  fail "the rpm does not require the newest GLIBC_ version the launcher uses, ${glibc:-none}" "$requires"
# rpm 4.11 (RHEL 7, SLE 12) refuses a package that needs boolean
# dependencies; a weak dependency it ignores is fine, a boolean one is not.
if grep -q '^rpmlib(RichDependencies)' <<< "$all_requires"; then
  fail "the rpm requires rpmlib(RichDependencies), which rpm 4.11 refuses" "$(grep '^rpmlib(' <<< "$all_requires")"
fi
weak=$(rpm -qp --recommends --suggests --supplements --enhances "$rpm_file" 2> /dev/null)
if grep -q '(' <<< "$weak"; then fail "a boolean weak dependency" "$weak"; fi
# What shows the notice when nothing can be opened: dnf and zypper install
# what is recommended.
equal "the rpm's weak dependencies" "zenity kdialog" \
  "$(query '[%{RECOMMENDNAME} ][%{SUGGESTNAME} ]' | sed 's/ $//')"
newest() { grep -o "($1_[0-9.]*)" <<< "$requires" | tr -d '()' | sort -V | tail -n 1; }
echo "    requires at most: $(newest GLIBC)"

# The same files as the Debian package, but Debian's own changelog.
query '[%{FILEMODES:perms} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILEMTIMES} %{FILENAMES}\n]' |
  sort -k4 > "$work/entries"
deb_files=$(cd "$deb_tree" && find . -type f ! -path ./usr/share/doc/vellomir/changelog.gz -printf '/%P\n' | sort)
equal "the rpm's files: the Debian package's but its changelog" "$deb_files" \
  "$(awk '$1 !~ /^d/ { print $4 }' "$work/entries")"
equal "the rpm's entries: owned by root, the commit's time" "" \
  "$(awk -v t="$epoch" '$2 != "root:root" || $3 != t' "$work/entries")"
modes=$(cd "$deb_tree" && find . -type f ! -path ./usr/share/doc/vellomir/changelog.gz -printf '%M /%P\n' | sort -k2)
equal "the rpm's file modes: the Debian package's" "$modes" \
  "$(awk '$1 !~ /^d/ { print $1, $4 }' "$work/entries")"
# Its only folder is its own; the others belong to the system.
equal "folders the rpm owns" "drwxr-xr-x /usr/share/doc/vellomir" \
  "$(awk '$1 ~ /^d/ { print $1, $4 }' "$work/entries")"

# Installed as a user would, into a root of its own, without checking the
# requirements (this Debian system keeps no rpm database of its libraries).
scratch=$work/root
mkdir "$scratch"
rpm_root() { rpm --root "$scratch" --dbpath /var/lib/rpm "$@"; }
# An ARM64 rpm is installed here as on an ARM64 system, the processor aside.
foreign=()
[[ $arch == "$(uname -m)" ]] || foreign=(--ignorearch)
if rpm_root --nodeps "${foreign[@]}" -i "$rpm_file" > "$work/install" 2>&1; then
  # Debian's rpm reminds every user of alien; that is all it may say.
  equal "rpm -i says nothing but Debian's reminder" "" \
    "$(grep -v -e 'use Alien instead' -e 'assuming you know what you are doing' "$work/install" || true)"
  while read -r f; do
    cmp -s "$deb_tree$f" "$scratch$f" || fail "the rpm's $f differs from the Debian package's"
  done <<< "$deb_files"
  rpm_root -V --nodeps vellomir > "$work/verify" 2>&1 || fail "rpm -V of the installed package" "$(cat "$work/verify")"
  run=()
  [[ $arch == "$(uname -m)" ]] || run=("${arm64_runner[@]}")
  run_program "${run[@]}" "$scratch/usr/bin/vellomir" --version
  equal "the installed launcher's --version" "0|Vellomir $version"$'\n'"$site|" \
    "$rc|$(cat "$work/out")|$(cat "$work/err")"
  if rpm_root --nodeps -e vellomir > "$work/erase" 2>&1; then
    equal "left behind after rpm -e (besides rpm's database)" "" \
      "$(cd "$scratch" && find . -mindepth 1 ! -type d ! -path './var/lib/rpm/*' | sort)"
  else
    fail "rpm -e vellomir" "$(cat "$work/erase")"
  fi
else
  fail "rpm -i into a scratch root" "$(cat "$work/install")"
fi

finish rpm
