#!/bin/bash
# Checks of scripts/release as its users meet it, on a clone of the
# checked-out commit, for a site and version other than the defaults:
#
#   - two releases in two clones are byte-identical (reproducible.sh);
#   - the Windows Installer package installs, starts, repairs, upgrades,
#     refuses a downgrade and uninstalls cleanly under Wine (installer.sh);
#   - dist/ holds the Windows launcher, the Debian package, the rpm and
#     SHA256SUMS; the Debian package passes lintian without overrides, links
#     the system's libraries and depends on their packages, installs what
#     `cmake --install` installs, and its icons are the Windows icon's images;
#     its desktop entry, AppStream metainfo and manual page validate and name
#     this release; the rpm holds the same files and installs (rpm.sh); the
#     package scripts run by hand make the same packages and refuse an
#     operator's mistakes (package-scripts.sh); the macOS zip passes
#     tests/macos/check.sh for this release's site, version and time;
#   - signed with a throwaway certificate, vellomir.exe verifies against it,
#     still passes the executable checks and runs under Wine, and differs from
#     the unsigned one by the signature alone; the password shows nowhere;
#     the .msi is signed too and holds the signed vellomir.exe;
#   - a key with an empty password signs too, and a later release replaces
#     the files of the one before; the executable's mode is the same signed
#     or not;
#   - the refusals (refusals.sh), interrupts (interrupt.sh) and two releases
#     at once (concurrent.sh).
#
# Ends with "release: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
# The Windows executable's file checks (PE32+, GUI, imports, icon group).
exe_checks=$root/tests/windows/exe-checks.sh
wine_prefix=$root/scripts/wine-prefix

site=https://example.org/app/
version=2.1.0~rc1
settings=("-DVELLOMIR_SITE=$site" "-DVELLOMIR_VERSION=$version")
arch=$(dpkg --print-architecture)
deb=vellomir_${version}_$arch.deb
rpm=vellomir-$version-1.x86_64.rpm
msi=vellomir-$version-x64.msi
app=Vellomir-$version-macos.zip

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-release-check.XXXXXX")
clone=$work/clone
prefix=$work/wineprefix
cleanup() {
  if [[ -d $prefix ]]; then VELLOMIR_WINEPREFIX=$prefix "$wine_run" --server -k 2> /dev/null || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT

. "$here/../lib.sh"

# Runs scripts/release in the clone: status in $rc, all output in $log.
log=$work/release.log
release() {
  set +e
  "$clone/scripts/release" "$@" > "$log" 2>&1
  rc=$?
  set -e
}

# --- reproducible, and the unsigned release ------------------------------------
"$here/reproducible.sh" --keep-clone "$clone" "${settings[@]}" ||
  fail "two releases of the same commit differ (see above)"
[[ -d $clone/dist ]] || { fail "no release was made"; finish release; }
epoch=$(git -C "$clone" log -1 --format=%ct)
unsigned=$work/unsigned
cp -a "$clone/dist" "$unsigned"
native_build=$clone/build/release/native

echo "== dist/ of the unsigned release"
equal "files in dist/" "SHA256SUMS $app $rpm $msi vellomir.exe $deb" "$(cd "$unsigned" && echo *)"
check "sha256sum -c SHA256SUMS in dist/" sh -c "cd '$unsigned' && sha256sum -c --strict SHA256SUMS"
equal "SHA256SUMS covers every other file" "$(cd "$unsigned" && ls | grep -vx SHA256SUMS)" \
  "$(awk '{ print $2 }' "$unsigned/SHA256SUMS" | sort)"
equal "the unsigned release says so in one line" 1 "$(grep -c 'NOT signed' "$clone.log" || true)"
check "executable checks of the unsigned vellomir.exe" "$exe_checks" "$unsigned/vellomir.exe"
check "the macOS app in dist/ (tests/macos/check.sh)" \
  "$root/tests/macos/check.sh" "$unsigned/$app" "$site" "$version" "$epoch"

echo "== the Windows Installer package under Wine"
"$here/installer.sh" "$unsigned" "$version" "$site" || fail "the installer checks failed (see above)"

echo "== the Debian package"
# Warnings and notes are shown, errors fail.
set +e
out=$(lintian --fail-on error --display-info "$unsigned/$deb" 2>&1)
status=$?
set -e
out=$(grep -v 'running with root privileges' <<< "$out" || true)
[[ -z $out ]] || printf '%s\n' "$out" | sed 's/^/    lintian: /'
((status == 0)) || fail "lintian finds errors" "$out"
field() { dpkg-deb -f "$unsigned/$deb" "$1"; }
while read -r name want; do
  equal "control field $name" "$want" "$(field "$name")"
done << EOF
Package vellomir
Version $version
Architecture $arch
Section web
Priority optional
Homepage $site
EOF
for name in Maintainer Description Installed-Size; do
  [[ -n $(field "$name") ]] || fail "control field $name is missing"
done

# Every entry: type, mode, owner, and time; all owned by root and stamped
# with the commit's time.
python3 - "$unsigned/$deb" "$epoch" > "$work/entries" << 'PY'
import subprocess, sys, tarfile, io
data = subprocess.run(["dpkg-deb", "--fsys-tarfile", sys.argv[1]], check=True,
                      capture_output=True).stdout
epoch = int(sys.argv[2])
for m in tarfile.open(fileobj=io.BytesIO(data)):
    kind = "d" if m.isdir() else "f" if m.isfile() else "other"
    stamp = "ok" if m.mtime == epoch else f"mtime {m.mtime}"
    print(f"{kind} {m.mode:04o} {m.uname}:{m.gname}:{m.uid}:{m.gid} {stamp} {m.name.lstrip('./')}")
PY
equal "directories: 0755 root, commit time" "" \
  "$(awk '$1 == "d" && ($2 != "0755" || $3 != "root:root:0:0" || $4 != "ok")' "$work/entries")"
icons=
for n in 16 20 24 32 40 48 64 256; do icons+="f 0644 usr/share/icons/hicolor/${n}x$n/apps/vellomir.png"$'\n'; done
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
equal "the package's files and modes" "$expected_files" \
  "$(awk '$1 != "d" { print $1, $2, $5 }' "$work/entries" | sort)"
equal "files: owned by root, commit time" "" \
  "$(awk '$1 != "d" && ($3 != "root:root:0:0" || $4 != "ok")' "$work/entries")"

pkg=$work/pkg
dpkg-deb -x "$unsigned/$deb" "$pkg"
entry=$pkg/usr/share/applications/vellomir.desktop
check "desktop-file-validate" desktop-file-validate "$entry"
# Started by its bare name, found on PATH; the comments say what Linux does.
for line in Type=Application Name=Vellomir Exec=vellomir Icon=vellomir \
  "Comment=Open Vellomir in your default web browser" "Comment[zh_CN]=在默认的网页浏览器中打开 Vellomir"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line" "$(cat "$entry")"
done
run_program "$pkg/usr/bin/vellomir" --version
equal "the packaged launcher's --version" "0|Vellomir $version"$'\n'"$site|" \
  "$rc|$(cat "$work/out")|$(cat "$work/err")"

# Linked dynamically, as Debian's own programs are: the system's C and C++
# libraries, and a dependency on each package that holds one of them, at
# least as new as the newest symbol version the program uses.
launcher=$pkg/usr/bin/vellomir
readelf -l "$launcher" | grep -qF 'program interpreter' ||
  fail "the packaged launcher has no program interpreter: not linked dynamically"
mapfile -t needed < <(readelf -d "$launcher" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in libc.so.6 libstdc++.so.6; do
  printf '%s\n' "${needed[@]}" | grep -qxF "$lib" ||
    fail "the packaged launcher does not link $lib" "needed: ${needed[*]}"
done
depends=$(field Depends)
for lib in "${needed[@]}"; do
  owner=$(dpkg -S "*/$lib" 2> /dev/null | sed -n "s/:$arch: .*//p" | sort -u)
  [[ -n $owner ]] || { fail "no installed package holds $lib"; continue; }
  sed 's/, /\n/g' <<< "$depends" | awk -v p="$owner" '$1 == p && $2 == "(>="' | grep -q . ||
    fail "Depends names $owner (holding $lib) without a version" "Depends: $depends"
done
glibc=$(objdump -T "$launcher" 2> /dev/null | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1 || true)
libc6=$(sed -n 's/.*libc6 (>= \([^)]*\)).*/\1/p' <<< "$depends")
dpkg --compare-versions "${libc6:-0}" ge "$glibc" ||
  fail "Depends asks for libc6 $libc6, the launcher uses GLIBC_$glibc" "Depends: $depends"
grep -qE '(^|, )xdg-utils(,|$)' <<< "$depends" || fail "Depends lacks xdg-utils" "Depends: $depends"
echo "    the launcher needs glibc $glibc; Depends: $depends"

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
releases $version@$date
name C zh_CN
summary C zh_CN
description/p C zh_CN" "$(cat "$work/metainfo")"
zcat "$pkg/usr/share/doc/vellomir/changelog.gz" | head -n 1 | grep -qF "vellomir ($version)" ||
  fail "changelog.gz does not start with this version" "$(zcat "$pkg/usr/share/doc/vellomir/changelog.gz")"

# The icons: each PNG is as large as its folder says, the sizes are the
# Windows icon group's, and the pixels are the same images.
wrestool -x --type=14 --name=1 "$unsigned/vellomir.exe" > "$work/exe.ico"
mapfile -t ico_sizes < <(icotool -l "$work/exe.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p')
png_sizes=()
for png in "$pkg"/usr/share/icons/hicolor/*/apps/vellomir.png; do
  folder=$(basename "$(dirname "$(dirname "$png")")")
  width= height=
  read -r width height < <(python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "not a PNG"
print(*struct.unpack(">II", head[16:24]))' "$png") || true
  equal "PNG size in $folder" "$folder" "${width}x$height"
  png_sizes+=("${width}x$height")
done
equal "icon sizes: package and Windows icon" "$(printf '%s\n' "${ico_sizes[@]}" | sort -n)" \
  "$(printf '%s\n' "${png_sizes[@]}" | sort -n)"
for i in "${!ico_sizes[@]}"; do
  s=${ico_sizes[i]}
  png=$pkg/usr/share/icons/hicolor/$s/apps/vellomir.png
  [[ -f $png ]] || continue
  cmp -s <(convert "$work/exe.ico[$i]" -depth 8 rgba:-) <(convert "$png" -depth 8 rgba:-) ||
    fail "the $s PNG is not the Windows icon's $s image"
done

# A manual install and the package agree; the package adds only Debian's files.
DESTDIR=$work/manual cmake --install "$native_build" --strip > /dev/null
manual_files=$(cd "$work/manual" && find . -type f | sort)
package_files=$(cd "$pkg" && find . -type f | sort)
equal "package files beyond cmake --install" "./usr/share/doc/vellomir/changelog.gz" \
  "$(comm -13 <(echo "$manual_files") <(echo "$package_files") | tr '\n' ' ' | sed 's/ $//')"
for f in $manual_files; do
  cmp -s "$work/manual/$f" "$pkg/$f" || fail "cmake --install and the package differ in $f"
done

# The package scripts, run by hand on that install, make the release's very
# packages, and leave the install as it was.
packaging=$clone/desktop/weblauncher/packaging
listing() { find "$work/manual" -printf '%M %T@ %s %P\n' | sort; }
before=$(listing)
for made in "debian/build-deb|$deb" "rpm/build-rpm|$rpm"; do
  script=${made%%|*} file=${made#*|}
  if SOURCE_DATE_EPOCH=$epoch "$packaging/$script" "$work/manual" "$version" "$site" "$work/$file" \
    > "$work/out" 2>&1; then
    check "${script#*/} on a cmake --install makes the release's $file" cmp "$work/$file" "$unsigned/$file"
  else
    fail "${script#*/} on a cmake --install failed" "$(cat "$work/out")"
  fi
done
equal "the install after the package scripts" "$before" "$(listing)"
"$here/package-scripts.sh" || fail "the package scripts' refusals (see above)"

# The rpm: the same files, its own requirements, installed into a scratch root.
"$here/rpm.sh" "$unsigned/$rpm" "$pkg" "$version" "$site" "$epoch" ||
  fail "the rpm's checks (see above)"

# --- signed --------------------------------------------------------------------
echo "== signed release"
keys=$work/keys
mkdir -m 700 "$keys"
password=$(openssl rand -hex 16)
printf '%s\n' "$password" > "$keys/password"
# make_cert NAME: a self-signed code-signing certificate and its key.
make_cert() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vellomir release check $1" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -addext "basicConstraints=critical,CA:FALSE" \
    -keyout "$keys/$1.key" -out "$keys/$1.pem" 2> /dev/null
}
make_cert signer
make_cert stranger
openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" \
  -out "$keys/signer.pfx" -passout "file:$keys/password"

# osslsigncode through a stand-in that records its arguments and environment.
shim=$work/shim
mkdir "$shim"
printf '#!/bin/sh\n{ printf "%%s\\n" "$@"; env; } >> "%s/record"\nexec "%s" "$@"\n' \
  "$shim" "$(command -v osslsigncode)" > "$shim/osslsigncode"
chmod 755 "$shim/osslsigncode"
# The password comes through a pipe, as from a password manager; the wrong
# password below comes from a plain file.
mkdir "$work/tmp"
TMPDIR=$work/tmp PATH=$shim:$PATH VELLOMIR_SIGN_PFX=$keys/signer.pfx VELLOMIR_SIGN_PASSWORD_FILE=<(cat "$keys/password") \
  release "${settings[@]}"
signed=$clone/dist
if ((rc != 0)); then
  fail "the signed release failed" "$(cat "$log")"
else
  [[ -s $shim/record ]] || fail "osslsigncode was not run through the stand-in"
  hits=$(grep -rlF -e "$password" "$log" "$shim/record" "$clone/build/release/logs" || true)
  equal "the password in the output, osslsigncode's arguments or environment, or a log" "" "$hits"
  equal "the signed release's temporary files (the password's copy) are gone" "" "$(ls -A "$work/tmp")"
  for file in vellomir.exe "$msi"; do
    check "osslsigncode verify $file with the signing certificate as root" \
      osslsigncode verify -CAfile "$keys/signer.pem" -in "$signed/$file"
    ! osslsigncode verify -CAfile "$keys/stranger.pem" -in "$signed/$file" > "$work/out" 2>&1 ||
      fail "the signature of $file also verifies against an unrelated certificate"
  done
  mkdir "$work/signed-msi"
  msiextract -C "$work/signed-msi" "$signed/$msi" > /dev/null
  check "the signed .msi holds the signed vellomir.exe" \
    cmp "$work/signed-msi/Programs/Vellomir/vellomir.exe" "$signed/vellomir.exe"
  check "executable checks of the signed vellomir.exe" "$exe_checks" "$signed/vellomir.exe"
  osslsigncode remove-signature -in "$signed/vellomir.exe" -out "$work/unsigned-again.exe" > /dev/null
  check "without its signature, the signed exe is the unsigned one" \
    cmp "$work/unsigned-again.exe" "$unsigned/vellomir.exe"
  check "the package is the same, signed or not" cmp "$signed/$deb" "$unsigned/$deb"
  check "the rpm is the same, signed or not" cmp "$signed/$rpm" "$unsigned/$rpm"
  check "the macOS app is the same, signed or not" cmp "$signed/$app" "$unsigned/$app"
  check "sha256sum -c SHA256SUMS of the signed release" \
    sh -c "cd '$signed' && sha256sum -c --strict SHA256SUMS"
  equal "SHA256SUMS differ in the exe's and the .msi's lines only" "$msi vellomir.exe" \
    "$(diff "$unsigned/SHA256SUMS" "$signed/SHA256SUMS" | sed -n 's/^> [0-9a-f]*  //p' | sort | tr '\n' ' ' | sed 's/ $//')"
  equal "the signed release prints no 'not signed' line" 0 "$(grep -c 'NOT signed' "$log" || true)"
  equal "the signed release replaced the unsigned one, file for file" "SHA256SUMS $app $rpm $msi vellomir.exe $deb" \
    "$(cd "$signed" && echo *)"
  equal "modes of the unsigned and signed vellomir.exe, the package and SHA256SUMS" \
    "755 755 644 644" "$(stat -c %a "$unsigned/vellomir.exe" "$signed/vellomir.exe" "$signed/$deb" \
      "$signed/SHA256SUMS" | tr '\n' ' ' | sed 's/ $//')"

  echo "== the signed vellomir.exe under Wine"
  "$wine_prefix" "$prefix"
  VELLOMIR_WINEPREFIX=$prefix run_program "$wine_run" "$signed/vellomir.exe" --version
  equal "signed vellomir.exe --version under Wine" "0|Vellomir $version"$'\n'"$site|" \
    "$rc|$(cat "$work/out")|$(cat "$work/err")"
  VELLOMIR_WINEPREFIX=$prefix "$wine_run" --server -k 2> /dev/null || true
fi

# --- a key with an empty password, and a release replacing another ---------------
echo "== a key with an empty password; another version replaces the release"
openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" \
  -out "$keys/open.pfx" -passout pass:
: > "$keys/empty"
next=2.1.1
next_deb=vellomir_${next}_$arch.deb
next_rpm=vellomir-$next-1.x86_64.rpm
next_msi=vellomir-$next-x64.msi
next_app=Vellomir-$next-macos.zip
VELLOMIR_SIGN_PFX=$keys/open.pfx VELLOMIR_SIGN_PASSWORD_FILE=$keys/empty \
  release "-DVELLOMIR_SITE=$site" "-DVELLOMIR_VERSION=$next"
if ((rc != 0)); then
  fail "the release signed with a key without password failed" "$(cat "$log")"
else
  check "osslsigncode verify of the exe signed with a key without password" \
    osslsigncode verify -CAfile "$keys/signer.pem" -in "$clone/dist/vellomir.exe"
  check "osslsigncode verify of the .msi signed with a key without password" \
    osslsigncode verify -CAfile "$keys/signer.pem" -in "$clone/dist/$next_msi"
  equal "dist/ holds the new release only (the older packages are gone)" \
    "SHA256SUMS $next_app $next_rpm $next_msi vellomir.exe $next_deb" "$(cd "$clone/dist" && echo *)"
  check "sha256sum -c SHA256SUMS of the new release" \
    sh -c "cd '$clone/dist' && sha256sum -c --strict SHA256SUMS"
fi

# --- the rest of the release checks ----------------------------------------------
for part in refusals interrupt concurrent; do
  echo "== $part.sh"
  "$here/$part.sh" || fail "$part.sh found failures (see above)"
done

finish release
