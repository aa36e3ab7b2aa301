#!/bin/bash
# Checks of the release's signatures, made with throwaway keys (keys.sh) in a
# clone that has made an unsigned release:
#
#   - the PIN is tried once: with a wrong PIN the token sees one login
#     (counted by opensc's pkcs11-spy) and nothing is built; a token that
#     reports its PIN on the final try sees none;
#   - a key in a PKCS#12 file (the password through a pipe): vellomir.exe,
#     the .msi, the setup program and the uninstaller it writes (installed
#     under Wine) verify against the chain and not against another
#     certificate; the exe still passes the executable checks, runs under
#     Wine, and is the unsigned one again without its signature; the .msi
#     holds the signed exe; the password shows nowhere; the Linux packages
#     are the unsigned release's; without timestamps, neither file verifies
#     once the certificate has expired;
#   - a key on a SoftHSM2 token (its certificates from the token, the PIN
#     through a pipe), two loopback time-stamping servers, and an OpenPGP key
#     (the passphrase through a pipe): the exe, the .msi, the setup program
#     and its uninstaller verify against the chain, also after the
#     certificate has expired, by their timestamps;
#     the rpm's signature verifies at signature level against the public key
#     in dist/, whose fingerprint the release prints, and rpmlint finds no
#     error; SHA256SUMS.asc verifies with gpgv, and fails for changed sums,
#     as sha256sum -c does for a changed file; the SBOM names the signed
#     files (sbom.sh) and the provenance verifies as users check it
#     (provenance.sh); every unsigned file is the
#     unsigned release's, the rpm's header and payload included; the PIN and
#     passphrase show nowhere and their copies are gone;
#   - with VELLOMIR_REPOSITORY_URL too, dist/ holds the apt and rpm
#     repositories and their client files, which repository.sh checks
#     through apt and dnf;
#   - a key with an empty password signs too, and a later release replaces
#     every file of the one before, the repositories' included.
#
#   signing.sh CLONE UNSIGNED_DIST VERSION SITE
#
# Ends with "signing: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

clone=$(cd "$1" && pwd) unsigned=$(cd "$2" && pwd) version=$3 site=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe_checks=$root/tests/windows/exe-checks.sh
wine_prefix=$root/scripts/wine-prefix
settings=("-DVELLOMIR_SITE=$site" "-DVELLOMIR_VERSION=$version")
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
deb=$(output_name deb "$version") deb_arm64=$(output_name debarm64 "$version")
rpm=$(output_name rpm "$version") rpm_arm64=$(output_name rpmarm64 "$version")
msi=$(output_name msi "$version")
msi_machine=$(output_name msimachine "$version")
setup=$(output_name setup "$version")
app=$(output_name app "$version")
sums=$(output_name sums "$version") sums_signature=$(output_name sumssig "$version")
public_key=$(output_name key "$version") exe=$(output_name exe "$version")
dist=$clone/dist

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-signing.XXXXXX")
prefix=$work/wineprefix
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# shellcheck source=keys.sh
. "$here/keys.sh"
cleanup() {
  keys_stop
  if [[ -d $prefix ]]; then VELLOMIR_WINEPREFIX=$prefix "$wine_run" --server -k 2> /dev/null || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT
# No ~/.rpmmacros or rpmlint settings of the caller's.
export HOME=$work/home
mkdir -p "$HOME"

# check_not WHAT COMMAND...: the command fails.
check_not() {
  local what=$1
  shift
  ! "$@" > /dev/null 2>&1 || fail "$what"
}

# Runs scripts/release in the clone: status in $rc, all output in $log.
log=$work/release.log
release() {
  set +e
  "$clone/scripts/release" "$@" > "$log" 2>&1
  rc=$?
  set -e
}

keys_make "$work/keys"
tsa_start
k=$keys
later=$(($(date -d "$(openssl x509 -in "$k/signer.pem" -noout -enddate | cut -d= -f2)" +%s) + 86400))

# Every program that sees a secret, through a stand-in recording its
# arguments and environment.
shim=$work/shim
mkdir "$shim"
for tool in osslsigncode gpg rpmsign; do
  printf '#!/bin/sh\n{ printf "%%s\\n" "$@"; env; } >> "%s/record"\nexec "%s" "$@"\n' \
    "$shim" "$(command -v "$tool")" > "$shim/$tool"
  chmod 755 "$shim/$tool"
done
mkdir "$work/tmp"

# secrets_nowhere WHAT SECRET...: no secret in the release's output, the
# stand-ins' records or a log, and the release's private folder gone.
secrets_nowhere() {
  local what=$1 hits
  shift
  hits=$(grep -rlF "${@/#/-e}" "$log" "$shim/record" "$clone/build/release/logs" || true)
  equal "$what: a secret in the output, a signing program's arguments or environment, or a log" "" "$hits"
  equal "$what: the release's private files are gone" "" "$(ls -A "$work/tmp")"
}

# verify_later FILE: verifies, with its timestamp, after the signing
# certificate has expired. The timestamp's own line is what tells: the
# verifier says "Succeeded" even when the timestamp's chain failed.
verify_later() {
  osslsigncode verify -CAfile "$k/ca.pem" -TSA-CAfile "$k/tsaca.pem" -time "$later" -in "$1" > "$work/verify" 2>&1 &&
    grep -q '^Timestamp Server Signature verification: ok' "$work/verify" || { cat "$work/verify"; return 1; }
}

# written_uninstaller SETUP: the uninstaller the setup program writes, in
# $work/uninstall.exe: installed silently into the Wine prefix (made when
# missing), copied out, then uninstalled.
written_uninstaller() {
  local installed
  rm -f -- "$work/uninstall.exe"
  [[ -d $prefix ]] || "$wine_prefix" "$prefix"
  # winemenubuilder would copy the shortcut into the desktop menus of
  # whoever runs the check.
  export VELLOMIR_WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  "$wine_run" "$(win "$1")" /S || { fail "the signed setup program did not install"; return; }
  installed=$(echo "$prefix"/drive_c/users/*/AppData/Local/Programs/Vellomir/uninstall.exe)
  cp -- "$installed" "$work/uninstall.exe" || { fail "the signed setup program wrote no uninstaller"; return; }
  "$wine_run" "$(win "$installed")" /S || fail "the signed setup program's uninstaller failed"
  "$wine_run" --server -w
}

# --- the PIN, tried once --------------------------------------------------------------
echo "== the PIN is tried once"
# logins SETTING...: a release through pkcs11-spy; $logins is the number
# of logins the token saw, $rc the release's status.
logins() {
  rm -rf "$clone/build/release" "$work/spy.log"
  set +e
  PKCS11SPY=$softhsm_module PKCS11SPY_OUTPUT=$work/spy.log VELLOMIR_SIGN_PKCS11_KEY=$token_key_uri \
    VELLOMIR_SIGN_PKCS11_MODULE=$spy_module env "$@" "$clone/scripts/release" "${settings[@]}" > "$log" 2>&1
  rc=$?
  set -e
  logins=$(grep -cE '^[0-9]+: C_Login' "$work/spy.log" 2> /dev/null || true)
}
kept=$(cd "$dist" && find . -type f -exec sha256sum {} + | sort)
logins VELLOMIR_SIGN_PKCS11_PIN_FILE="$k/wrong-pin"
equal "wrong PIN: logins seen by the token" 1 "$logins"
((rc == 1)) && grep -q '^release: .*wrong PIN' "$log" || fail "wrong PIN: not refused" "$(cat "$log")"
[[ ! -e $clone/build/release ]] || fail "wrong PIN: something was built"
equal "wrong PIN: dist/ afterwards" "$kept" "$(cd "$dist" && find . -type f -exec sha256sum {} + | sort)"
logins VELLOMIR_SIGN_PKCS11_PIN_FILE="$k/pin" VELLOMIR_SIGN_PKCS11_MODULE="$k/pkcs11_flags.so" \
  VELLOMIR_CHECK_REAL_MODULE="$spy_module" VELLOMIR_CHECK_TOKEN_FLAGS=0x20000
equal "PIN on its final try: logins seen by the token" 0 "$logins"
((rc == 1)) && grep -q '^release: .*final try' "$log" || fail "PIN on its final try: not refused" "$(cat "$log")"

# --- a key in a PKCS#12 file, no timestamps ------------------------------------------------
echo "== signed with a key in a file, no timestamps"
password=$(cat "$k/password")
rm -f "$shim/record"
TMPDIR=$work/tmp PATH=$shim:$PATH VELLOMIR_SIGN_PFX=$k/signer.pfx VELLOMIR_SIGN_PASSWORD_FILE=<(cat "$k/password") \
  release "${settings[@]}"
if ((rc != 0)); then
  fail "the release signed with a key in a file failed" "$(cat "$log")"
else
  [[ -s $shim/record ]] || fail "osslsigncode was not run through the stand-in"
  secrets_nowhere "key in a file" "$password"
  written_uninstaller "$dist/$setup"
  for file in "$exe" "$msi" "$msi_machine" "$setup" "$work/uninstall.exe"; do
    [[ $file == /* ]] || file=$dist/$file
    check "osslsigncode verify ${file##*/} against the chain" osslsigncode verify -CAfile "$k/ca.pem" -in "$file"
    check_not "the signature of ${file##*/} also verifies against another certificate" \
      osslsigncode verify -CAfile "$k/stranger.pem" -in "$file"
    check_not "${file##*/} without a timestamp verifies after the certificate has expired" verify_later "$file"
  done
  mkdir "$work/signed-msi"
  msiextract -C "$work/signed-msi" "$dist/$msi" > /dev/null
  check "the signed .msi holds the signed vellomir.exe" \
    cmp "$work/signed-msi/Programs/Vellomir/vellomir.exe" "$dist/$exe"
  mkdir "$work/signed-msi-machine"
  msiextract -C "$work/signed-msi-machine" "$dist/$msi_machine" > /dev/null
  check "the signed per-machine .msi holds the signed vellomir.exe" \
    cmp "$work/signed-msi-machine/Vellomir/vellomir.exe" "$dist/$exe"
  check "executable checks of the signed vellomir.exe" "$exe_checks" "$dist/$exe"
  osslsigncode remove-signature -in "$dist/$exe" -out "$work/unsigned-again.exe" > /dev/null
  check "without its signature, the signed exe is the unsigned one" \
    cmp "$work/unsigned-again.exe" "$unsigned/$exe"
  for file in "$deb" "$deb_arm64"; do
    check "$file is the same, signed or not" cmp "$dist/$file" "$unsigned/$file"
  done
  for file in "$rpm" "$rpm_arm64"; do
    check "$file is the same, signed or not (no OpenPGP key)" cmp "$dist/$file" "$unsigned/$file"
  done
  check "the macOS app is the same, signed or not" cmp "$dist/$app" "$unsigned/$app"
  check "sha256sum -c $sums of the signed release" sh -c "cd '$dist' && sha256sum -c --strict $sums"
  equal "$sums differ in the exe's, the .msis', the setup program's and the SBOM's lines only" \
    "$(printf '%s\n' "$setup" "$msi" "$msi_machine" "$exe" "$(output_name sbom "$version")" | sort | tr '\n' ' ' | sed 's/ $//')" \
    "$(diff "$unsigned/$sums" "$dist/$sums" | sed -n 's/^> [0-9a-f]*  //p' | sort | tr '\n' ' ' | sed 's/ $//')"
  equal "the signed release prints no 'not signed' line" 0 "$(grep -c 'NOT signed' "$log" || true)"
  equal "the signed release replaced the unsigned one, file for file" "$(dist_files "$unsigned")" "$(dist_files "$dist")"
  equal "modes of the unsigned and signed vellomir.exe, the package and $sums" \
    "755 755 644 644" "$(stat -c %a "$unsigned/$exe" "$dist/$exe" "$dist/$deb" \
      "$dist/$sums" | tr '\n' ' ' | sed 's/ $//')"

  echo "== the signed vellomir.exe under Wine"
  "$wine_prefix" "$prefix"
  VELLOMIR_WINEPREFIX=$prefix run_program "$wine_run" "$dist/$exe" --version
  equal "signed vellomir.exe --version under Wine" "0|Vellomir $version"$'\n'"$site|" \
    "$rc|$(cat "$work/out")|$(cat "$work/err")"
  VELLOMIR_WINEPREFIX=$prefix "$wine_run" --server -k 2> /dev/null || true
fi

# --- a key on a token, timestamps, OpenPGP --------------------------------------------------
echo "== signed with a key on a token, timestamped, and with an OpenPGP key"
pin=$(cat "$k/pin") passphrase=$(cat "$k/passphrase") fpr=$(cat "$k/openpgp-good")
second_tsa=${tsa_url}second
# token_release [--plan]: the release (or its plan) with all these keys.
token_release() {
  TMPDIR=$work/tmp PATH=$shim:$PATH VELLOMIR_SIGN_PKCS11_MODULE=$softhsm_module \
    VELLOMIR_SIGN_PKCS11_KEY=$token_key_uri VELLOMIR_SIGN_PKCS11_PIN_FILE=<(cat "$k/pin") \
    VELLOMIR_SIGN_TIMESTAMP_URLS="$tsa_url $second_tsa" VELLOMIR_SIGN_TIMESTAMP_CA=$k/tsaca.pem \
    VELLOMIR_OPENPGP_KEY=$fpr VELLOMIR_OPENPGP_PASSPHRASE_FILE=<(cat "$k/passphrase") \
    VELLOMIR_REPOSITORY_URL=https://downloads.example.org/vellomir \
    release "$@" "${settings[@]}"
}
token_release --plan
cp "$log" "$work/plan.log"
equal "the plan of the release with all keys: status" 0 "$rc"
grep -qxF "  $setup  (made by $(output_field setup phase); Authenticode, key $token_key_uri, timestamped by $tsa_url $second_tsa; so is the uninstaller it writes)" \
  "$log" || fail "the plan does not say how the setup program is signed" "$(cat "$log")"
rm -f "$shim/record"
token_release
if ((rc != 0)); then
  fail "the release signed with a key on a token failed" "$(cat "$log")"
else
  secrets_nowhere "key on a token" "$pin" "$passphrase"
  equal "the files in dist/, as the table of outputs names them" "$(release_files "$version" openpgp repository)" \
    "$(dist_files "$dist")"
  equal "the files in dist/, as the plan named them" "$(planned_files "$work/plan.log")" "$(dist_files "$dist")"
  cp -a "$dist" "$work/repository-release"
  [[ $(cat "$shim/record") == *$'-ts\n'"$tsa_url"$'\n-ts\n'"$second_tsa"$'\n'* ]] ||
    fail "osslsigncode was not given both time-stamping servers, in order"
  written_uninstaller "$dist/$setup"
  for file in "$exe" "$msi" "$msi_machine" "$setup" "$work/uninstall.exe"; do
    [[ $file == /* ]] || file=$dist/$file
    check "osslsigncode verify ${file##*/} against the chain" \
      osslsigncode verify -CAfile "$k/ca.pem" -TSA-CAfile "$k/tsaca.pem" -in "$file"
    check "${file##*/} verifies after the certificate has expired, by its timestamp" verify_later "$file"
  done
  check "osslsigncode remove-signature of the timestamped exe" \
    osslsigncode remove-signature -in "$dist/$exe" -out "$work/unsigned-timestamped.exe"
  check "without its signature and timestamp, the exe is the unsigned one" \
    cmp "$work/unsigned-timestamped.exe" "$unsigned/$exe"
  for file in "$deb" "$deb_arm64"; do
    check "$file is the same, signed or not" cmp "$dist/$file" "$unsigned/$file"
  done

  # The fingerprint the release prints is the key's in dist/.
  shown=$(gpg --batch --with-colons --import-options show-only --import "$dist/$public_key" 2> /dev/null |
    awk -F: '$1 == "fpr" { print $10; exit }')
  equal "the public key in dist/" "$fpr" "$shown"
  grep -qF "OpenPGP key $fpr" "$log" || fail "the release does not print the fingerprint" "$(cat "$log")"
  grep -qxF "release: signed: the Windows files: Authenticode, key $token_key_uri, timestamped by $tsa_url $second_tsa; the rpms, $sums and the provenance: OpenPGP key $fpr" \
    "$log" || fail "the release's last line does not say exactly what is signed" "$(tail -n 3 "$log")"

  # The rpm: signed by that key, at signature level, with nothing but it.
  rpmdb=$work/rpmdb
  mkdir "$rpmdb"
  rpmkeys --dbpath "$rpmdb" --import "$dist/$public_key"
  rpm_k() { rpmkeys --dbpath "$rpmdb" --define '_pkgverify_level signature' -K "$1"; }
  # The signature is in the rpm's signature header; all after it is the
  # unsigned rpm's.
  signed_part() {
    python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
count, size = struct.unpack(">II", data[96 + 8:96 + 16])
end = 96 + 16 + 16 * count + size
sys.stdout.buffer.write(data[end + (-end % 8):])' "$1"
  }
  # rpmlint checks the signature against rpm's database: the private one,
  # as a user's after importing the key.
  printf '%%_dbpath %s\n' "$rpmdb" > "$HOME/.rpmmacros"
  printf 'CompressExtension = "gz"\n' > "$work/rpmlint.toml"
  for file in "$rpm" "$rpm_arm64"; do
    check "rpm -K of the signed $file, at signature level" rpm_k "$dist/$file"
    check_not "rpm -K of the unsigned $file, at signature level" rpm_k "$unsigned/$file"
    check "the signed $file's header and payload are the unsigned one's" \
      cmp <(signed_part "$dist/$file") <(signed_part "$unsigned/$file")
    set +e
    rpmlint -c "$work/rpmlint.toml" "$dist/$file" > "$work/rpmlint" 2>&1
    set -e
    equal "rpmlint errors of the signed $file" "" "$(grep -E '^[^ ]+: E: ' "$work/rpmlint" || true)"
    grep -qE ' 0 errors, [0-9]+ warnings?' "$work/rpmlint" ||
      fail "rpmlint did not check the signed $file" "$(cat "$work/rpmlint")"
  done

  # SHA256SUMS.asc, as a user checks it: gpgv with the key alone.
  gpg --batch --dearmor < "$dist/$public_key" > "$work/release-key.gpg"
  sums_ok() { gpgv --keyring "$work/release-key.gpg" "$1/$sums_signature" "$1/$sums"; }
  check "gpgv $sums_signature" sums_ok "$dist"
  check "sha256sum -c $sums" sh -c "cd '$dist' && sha256sum -c --strict $sums"
  cp -a "$dist" "$work/changed"
  printf 'x' >> "$work/changed/$exe"
  check "a changed file: the sums still verify" sums_ok "$work/changed"
  check_not "a changed file: sha256sum -c" sh -c "cd '$work/changed' && sha256sum -c --strict $sums"
  sed -i "s/^[0-9a-f]\{64\}  $exe\$/$(sha256sum < "$work/changed/$exe" | cut -c1-64)  $exe/" \
    "$work/changed/$sums"
  check "changed sums: sha256sum -c" sh -c "cd '$work/changed' && sha256sum -c --strict $sums"
  check_not "changed sums: gpgv $sums_signature" sums_ok "$work/changed"

  # The SBOM of the signed files, and the signed provenance.
  "$here/sbom.sh" "$dist" "$version" "$site" "$(git -C "$clone" rev-parse HEAD)" ||
    fail "the signed release's SBOM (see above)"
  "$here/provenance.sh" "$dist" "$version" "$site" "$(git -C "$clone" rev-parse HEAD)" ||
    fail "the signed release's provenance (see above)"
  if grep -qF -- "$token_key_uri" "$dist/$(output_name provenance "$version")"; then
    fail "the provenance names the operator's Windows key"
  fi
fi

# --- a key with an empty password, and a release replacing another -----------------------
echo "== a key with an empty password; another version replaces the release"
openssl pkcs12 -export -inkey "$k/signer.key" -in "$k/signer.pem" -certfile "$k/ca.pem" \
  -out "$k/open.pfx" -passout pass:
: > "$k/empty"
next=2.1.1
next_msi=$(output_name msi "$next") next_msi_machine=$(output_name msimachine "$next")
VELLOMIR_SIGN_PFX=$k/open.pfx VELLOMIR_SIGN_PASSWORD_FILE=$k/empty \
  release "-DVELLOMIR_SITE=$site" "-DVELLOMIR_VERSION=$next"
if ((rc != 0)); then
  fail "the release signed with a key without password failed" "$(cat "$log")"
else
  check "osslsigncode verify of the exe signed with a key without password" \
    osslsigncode verify -CAfile "$k/ca.pem" -in "$dist/$exe"
  for file in "$next_msi" "$next_msi_machine"; do
    check "osslsigncode verify of $file signed with a key without password" \
      osslsigncode verify -CAfile "$k/ca.pem" -in "$dist/$file"
  done
  equal "dist/ holds the new release only (the older files, OpenPGP ones included, are gone)" \
    "$(release_files "$next")" "$(dist_files "$dist")"
  check "sha256sum -c $sums of the new release" sh -c "cd '$dist' && sha256sum -c --strict $sums"
fi

# --- the repositories, through apt and dnf -------------------------------------------
if [[ -d $work/repository-release ]]; then
  echo "== the repositories (repository.sh)"
  "$here/repository.sh" "$clone" "$work/repository-release" 2.1.0 "$site" "$k" ||
    fail "the repository checks failed (see above)"
fi

finish signing
