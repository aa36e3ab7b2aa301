#!/bin/bash
# Checks of scripts/release as its users meet it, on a clone of the
# checked-out commit, for a site and version other than the defaults:
#
#   - two releases in two clones are byte-identical (reproducible.sh);
#   - the Windows Installer package installs, starts, repairs, upgrades,
#     refuses a downgrade and uninstalls cleanly under Wine (installer.sh);
#   - dist/ holds the Windows launcher, the Debian package, the rpm and
#     SHA256SUMS; the Debian package and the rpm are what they should be
#     (deb.sh, which runs rpm.sh); the package scripts refuse an operator's
#     mistakes and stamp every entry with SOURCE_DATE_EPOCH, even a later
#     one (package-scripts.sh);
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
equal "files in dist/" "SHA256SUMS $rpm $msi vellomir.exe $deb" "$(cd "$unsigned" && echo *)"
check "sha256sum -c SHA256SUMS in dist/" sh -c "cd '$unsigned' && sha256sum -c --strict SHA256SUMS"
equal "SHA256SUMS covers every other file" "$(cd "$unsigned" && printf '%s\n' * | grep -vx SHA256SUMS)" \
  "$(awk '{ print $2 }' "$unsigned/SHA256SUMS" | sort)"
equal "the unsigned release says so in one line" 1 "$(grep -c 'NOT signed' "$clone.log" || true)"
check "executable checks of the unsigned vellomir.exe" "$exe_checks" "$unsigned/vellomir.exe"

echo "== the Windows Installer package under Wine"
"$here/installer.sh" "$unsigned" "$version" "$site" || fail "the installer checks failed (see above)"

echo "== the Debian package and the rpm"
"$here/deb.sh" "$unsigned" "$version" "$site" "$epoch" "$native_build" ||
  fail "the Debian package's or the rpm's checks (see above)"
"$here/package-scripts.sh" || fail "the package scripts' checks (see above)"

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
  check "sha256sum -c SHA256SUMS of the signed release" \
    sh -c "cd '$signed' && sha256sum -c --strict SHA256SUMS"
  equal "SHA256SUMS differ in the exe's and the .msi's lines only" "$msi vellomir.exe" \
    "$(diff "$unsigned/SHA256SUMS" "$signed/SHA256SUMS" | sed -n 's/^> [0-9a-f]*  //p' | sort | tr '\n' ' ' | sed 's/ $//')"
  equal "the signed release prints no 'not signed' line" 0 "$(grep -c 'NOT signed' "$log" || true)"
  equal "the signed release replaced the unsigned one, file for file" "SHA256SUMS $rpm $msi vellomir.exe $deb" \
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
    "SHA256SUMS $next_rpm $next_msi vellomir.exe $next_deb" "$(cd "$clone/dist" && echo *)"
  check "sha256sum -c SHA256SUMS of the new release" \
    sh -c "cd '$clone/dist' && sha256sum -c --strict SHA256SUMS"
fi

# --- the rest of the release checks ----------------------------------------------
for part in refusals interrupt concurrent; do
  echo "== $part.sh"
  "$here/$part.sh" || fail "$part.sh found failures (see above)"
done

finish release
