# shellcheck shell=bash
# Signing for scripts/release (bash, sourced by it after release-steps.sh,
# whose say, die, step and stoppable it uses, and package-lib.sh, whose
# need_tools). Everything the signatures need is opened and tried before
# the build, and every signature is verified before it leaves the build
# folder.
#
# Windows files (vellomir.exe, the .msi, the setup program and the
# uninstaller it writes), by one of two keys:
#   VELLOMIR_SIGN_PFX              a PKCS#12 file holding the key and certificate,
#   VELLOMIR_SIGN_PASSWORD_FILE    with its password on the file's first line;
# or a key on a token (a USB token, an HSM, a cloud key service):
#   VELLOMIR_SIGN_PKCS11_MODULE    the token's PKCS#11 module (a .so file)
#   VELLOMIR_SIGN_PKCS11_KEY       the key, as a pkcs11: URI (RFC 7512), e.g.
#                                  pkcs11:token=Vellomir;object=codesign;type=private
#   VELLOMIR_SIGN_PKCS11_PIN_FILE  the PIN on the file's first line
#   VELLOMIR_SIGN_PKCS11_CERTS     the certificate and its chain (PEM); without
#                                  it, the certificates on the token
# and, for either:
#   VELLOMIR_SIGN_TIMESTAMP_URLS   RFC 3161 time-stamping servers, separated by
#                                  spaces, tried in this order
#   VELLOMIR_SIGN_TIMESTAMP_CA     the certificates their answers chain to
#                                  (PEM; default: the system's)
# Linux files (the rpm's own signature, SHA256SUMS.asc, and the repositories'
# indexes, see scripts/release-repository.sh):
#   VELLOMIR_OPENPGP_KEY           the OpenPGP key's fingerprint, in GNUPGHOME
#   VELLOMIR_OPENPGP_PASSPHRASE_FILE  its passphrase on the file's first line
#                                  (without it, gpg-agent must have it)
# Every file named may be a pipe: it is read once, into a private copy.

signing_here=$(cd "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
system_cas=/etc/ssl/certs/ca-certificates.crt
windows_key=       # pkcs12, pkcs11 or nothing
windows_key_name=  # the key file or URI, as the operator named it
windows_signing=() # osslsigncode's key arguments
timestamp_urls=()
timestamp_ca=
openpgp_key=       # the fingerprint, or nothing
openpgp_passphrase= # the passphrase's private copy, or nothing (the agent has it)
openpgp_signing=()  # the command openpgp_command made

# private_copy FILE NAME: the first line of FILE (less a CR) into the private
# folder, as NAME; prints its path. Secrets pass through files only.
private_copy() {
  local line=
  IFS= read -r line < "$1" || true # the last line may lack its line end
  (umask 077 && printf '%s\n' "${line%$'\r'}" > "$signing_folder/$2")
  printf '%s\n' "$signing_folder/$2"
}

# secret_hint COPY NOUN: why a secret that looks right may be wrong: what
# an editor adds.
secret_hint() {
  local first
  first=$(head -c 3 "$1" | od -An -tx1 | tr -d ' \n')
  case $first in
  efbbbf* | fffe* | feff*) printf '; the file begins with a byte-order mark, which counts as part of the %s: save it without one' "$2" ;;
  esac
  [[ $(head -n 1 "$1") != *' ' ]] || printf '; the %s ends in a space, which counts as part of it' "$2"
}

# readable_file WHAT PATH: refused unless PATH can be read (a pipe may).
readable_file() {
  [[ -n $2 && -r $2 && ! -d $2 ]] || die "no readable $1: ${2:-(empty name)}"
}

# --- before the build -------------------------------------------------------------

# open_signing_keys FOLDER LOGS: every signing setting checked, every key
# opened and the time-stamping servers asked, before anything is built;
# FOLDER is where the secrets' copies go (only the release may enter it, and
# it removes it when it ends), LOGS where the signing programs' logs go.
signing_folder=
signing_logs=
open_signing_keys() {
  local p12=0 p11=0 name
  signing_folder=$1 signing_logs=$2
  for name in VELLOMIR_SIGN_PFX VELLOMIR_SIGN_PASSWORD_FILE; do [[ -z ${!name:-} ]] || p12=1; done
  for name in VELLOMIR_SIGN_PKCS11_MODULE VELLOMIR_SIGN_PKCS11_KEY VELLOMIR_SIGN_PKCS11_PIN_FILE \
    VELLOMIR_SIGN_PKCS11_CERTS; do [[ -z ${!name:-} ]] || p11=1; done
  ((p12 + p11 < 2)) || die "VELLOMIR_SIGN_PFX and VELLOMIR_SIGN_PASSWORD_FILE (a key in a file) and" \
    "VELLOMIR_SIGN_PKCS11_* (a key on a token) are two ways to sign: give one"
  if [[ -n ${VELLOMIR_SIGN_TIMESTAMP_URLS:-}${VELLOMIR_SIGN_TIMESTAMP_CA:-} ]] && ((p12 + p11 == 0)); then
    die "VELLOMIR_SIGN_TIMESTAMP_* time-stamp the Windows signatures: give a key to sign with too"
  fi
  ((p12 == 0)) || open_pkcs12_key
  ((p11 == 0)) || open_pkcs11_key
  [[ -z $windows_key ]] || check_signing_certificate "$signing_folder/signer.pem"
  [[ -z $windows_key ]] || check_certificate_chain
  [[ -z $windows_key ]] || check_timestamp_servers
  open_openpgp_key
}

# open_pkcs12_key: the key file opens with the password; its certificate and
# chain go into the private folder.
open_pkcs12_key() {
  local pfx=${VELLOMIR_SIGN_PFX:-} given=${VELLOMIR_SIGN_PASSWORD_FILE:-} password legacy=()
  [[ -n $pfx && -n $given ]] ||
    die "signing needs both VELLOMIR_SIGN_PFX (the PKCS#12 file) and VELLOMIR_SIGN_PASSWORD_FILE"
  [[ -f $pfx && -r $pfx ]] || die "no readable signing key file: $pfx"
  readable_file "password file" "$given"
  need_tools osslsigncode openssl
  pfx=$(realpath -- "$pfx")
  password=$(private_copy "$given" password)
  # Opening the key proves the password; a key with no password opens with
  # an empty one. Keys exported by older tools may need OpenSSL's legacy
  # algorithms.
  open_key() {
    openssl pkcs12 "$@" -in "$pfx" -noout -info -passin "file:$password" > /dev/null 2> "$signing_folder/check"
  }
  if ! open_key; then
    grep -qi unsupported "$signing_folder/check" && open_key -legacy && legacy=(-legacy) || {
      grep -q 'invalid password' "$signing_folder/check" &&
        die "the password in $given does not open the signing key $pfx (wrong password$(secret_hint "$password" password))"
      die "$pfx is not a PKCS#12 file holding a signing key and its certificate"
    }
  fi
  grep -qi 'key *bag' "$signing_folder/check" || die "$pfx holds no private key to sign with"
  grep -qi 'certificate bag' "$signing_folder/check" || die "$pfx holds no certificate to sign with"
  openssl pkcs12 "${legacy[@]}" -in "$pfx" -passin "file:$password" -nokeys -clcerts 2> /dev/null |
    openssl x509 > "$signing_folder/signer.pem" 2> /dev/null || die "$pfx holds no certificate for its key"
  { cat "$signing_folder/signer.pem"
    openssl pkcs12 "${legacy[@]}" -in "$pfx" -passin "file:$password" -nokeys -cacerts 2> /dev/null |
      sed -n '/^-----BEGIN/,/^-----END/p'; } > "$signing_folder/chain.pem"
  windows_key=pkcs12
  windows_signing=(-pkcs12 "$pfx" -readpass "$password")
  windows_key_name=$pfx
}

# open_pkcs11_key: one login with the PIN (pkcs11_key.py), then the
# certificate whose key made its test signature.
open_pkcs11_key() {
  local module=${VELLOMIR_SIGN_PKCS11_MODULE:-} uri=${VELLOMIR_SIGN_PKCS11_KEY:-}
  local given=${VELLOMIR_SIGN_PKCS11_PIN_FILE:-} certs=${VELLOMIR_SIGN_PKCS11_CERTS:-} pin chain cert
  [[ -n $module && -n $uri && -n $given ]] ||
    die "a key on a token needs VELLOMIR_SIGN_PKCS11_MODULE, VELLOMIR_SIGN_PKCS11_KEY and VELLOMIR_SIGN_PKCS11_PIN_FILE"
  [[ -f $module && -r $module ]] || die "no PKCS#11 module at $module"
  readable_file "PIN file" "$given"
  [[ -z $certs ]] || readable_file "certificate file" "$certs"
  need_tools osslsigncode openssl python3
  openssl engine pkcs11 -t > /dev/null 2>&1 ||
    die "OpenSSL's pkcs11 engine (libengine-pkcs11-openssl), which signs with a token, is missing: run scripts/install-deps"
  module=$(realpath -- "$module")
  pin=$(private_copy "$given" pin)
  head -c 64 /dev/urandom > "$signing_folder/challenge"
  stoppable "$signing_folder/check" python3 "$signing_here/pkcs11_key.py" "$module" "$uri" "$pin" "$signing_folder" ||
    die "$(tail -n 1 "$signing_folder/check")"
  chain=$signing_folder/token-certs.pem
  if [[ -n $certs ]]; then
    chain=$signing_folder/given-certs.pem
    sed -n '/^-----BEGIN CERTIFICATE-----/,/^-----END CERTIFICATE-----/p' "$certs" > "$chain"
    [[ -s $chain ]] || die "$certs holds no certificate (PEM)"
  fi
  [[ -s $chain ]] || die "the token holds no certificate for the key: give it in VELLOMIR_SIGN_PKCS11_CERTS"
  # The signer is the certificate whose public key verifies what the key on
  # the token signed; the rest of the chain follows it.
  mkdir "$signing_folder/split"
  awk -v dir="$signing_folder/split" '/^-----BEGIN/ { n++ } { print > (dir "/" n ".pem") }' "$chain"
  for cert in "$signing_folder"/split/*.pem; do
    openssl x509 -in "$cert" -pubkey -noout > "$signing_folder/pubkey.pem" 2> /dev/null || continue
    if openssl dgst -sha256 -verify "$signing_folder/pubkey.pem" -signature "$signing_folder/signature" \
      "$signing_folder/challenge" > /dev/null 2>&1; then
      openssl x509 -in "$cert" > "$signing_folder/signer.pem"
      break
    fi
  done
  [[ -s $signing_folder/signer.pem ]] ||
    die "no certificate in ${certs:-the token} is the certificate of the key $uri on the token"
  { cat "$signing_folder/signer.pem"
    for cert in "$signing_folder"/split/*.pem; do
      cmp -s <(openssl x509 -in "$cert" -outform der) <(openssl x509 -in "$signing_folder/signer.pem" -outform der) ||
        openssl x509 -in "$cert"
    done; } > "$signing_folder/chain.pem"
  windows_key=pkcs11
  windows_signing=(-pkcs11module "$module" -key "$uri" -certs "$signing_folder/chain.pem" -readpass "$pin")
  windows_key_name=$uri
}

# check_signing_certificate PEM: valid now, for code signing; a warning when
# it expires within 30 days (signatures without a timestamp stop verifying then).
check_signing_certificate() {
  local cert=$1 now start end subject eku usage
  now=$(date +%s)
  subject=$(openssl x509 -in "$cert" -noout -subject -nameopt oneline | sed 's/^subject= *//')
  start=$(date -d "$(openssl x509 -in "$cert" -noout -startdate | cut -d= -f2)" +%s)
  end=$(date -d "$(openssl x509 -in "$cert" -noout -enddate | cut -d= -f2)" +%s)
  ((now >= start)) ||
    die "the signing certificate ($subject) is not valid yet: not before $(date -u -d "@$start" '+%F %T UTC')"
  ((now < end)) ||
    die "the signing certificate ($subject) has expired: $(date -u -d "@$end" '+%F %T UTC')"
  eku=$(openssl x509 -in "$cert" -noout -ext extendedKeyUsage 2> /dev/null | sed 1d | tr -s ' ' | sed 's/^ //')
  [[ $eku == *"Code Signing"* ]] ||
    die "the signing certificate ($subject) is not for code signing (extended key usage: ${eku:-none})"
  usage=$(openssl x509 -in "$cert" -noout -ext keyUsage 2> /dev/null | sed 1d)
  [[ -z $usage || $usage == *"Digital Signature"* ]] ||
    die "the signing certificate ($subject) may not make signatures (key usage:$usage)"
  if ((end - now < 30 * 86400)); then
    say "warning: the signing certificate ($subject) expires in $(((end - now + 86399) / 86400)) days," \
      "on $(date -u -d "@$end" '+%F %T UTC')"
  fi
}

# check_certificate_chain: the signing certificate leads, through the chain
# given, to a certificate the chain or the system trusts; the signatures are
# verified against the same once made.
check_certificate_chain() {
  cat "$signing_folder/chain.pem" > "$signing_folder/trust.pem"
  [[ ! -r $system_cas ]] || cat "$system_cas" >> "$signing_folder/trust.pem"
  openssl verify -CAfile "$signing_folder/trust.pem" "$signing_folder/signer.pem" > "$signing_folder/verify" 2>&1 ||
    die "the signing certificate does not lead to a trusted root through the chain given" \
      "($(grep -m1 -o 'error [0-9]*.*' "$signing_folder/verify")): give the whole chain with the certificate"
}

# check_timestamp_servers: each server answers a real request with a
# timestamp that verifies against the time-stamping CAs.
check_timestamp_servers() {
  local url reply
  read -r -a timestamp_urls <<< "${VELLOMIR_SIGN_TIMESTAMP_URLS:-}"
  timestamp_ca=${VELLOMIR_SIGN_TIMESTAMP_CA:-$system_cas}
  if ((${#timestamp_urls[@]} == 0)); then
    [[ -z ${VELLOMIR_SIGN_TIMESTAMP_CA:-} ]] ||
      die "VELLOMIR_SIGN_TIMESTAMP_CA is given without VELLOMIR_SIGN_TIMESTAMP_URLS"
    say "warning: no time-stamping server (VELLOMIR_SIGN_TIMESTAMP_URLS): the Windows signatures stop" \
      "verifying when the signing certificate expires, $(date -u -d "$(openssl x509 -in "$signing_folder/signer.pem" \
        -noout -enddate | cut -d= -f2)" '+%F %T UTC')"
    return 0
  fi
  readable_file "file of time-stamping CA certificates" "$timestamp_ca"
  need_tools curl
  local given_ca=$timestamp_ca
  cp -- "$given_ca" "$signing_folder/timestamp-ca.pem"
  timestamp_ca=$signing_folder/timestamp-ca.pem
  head -c 64 /dev/urandom > "$signing_folder/timestamped"
  openssl ts -query -data "$signing_folder/timestamped" -sha256 -cert -out "$signing_folder/query.tsq" 2> /dev/null
  for url in "${timestamp_urls[@]}"; do
    [[ $url =~ ^https?://[^/] ]] || die "a time-stamping server's address begins with http:// or https://, not: $url"
    reply=$signing_folder/reply.tsr
    rm -f -- "$reply"
    stoppable "$signing_folder/curl" curl -sS --fail --max-time 60 -H 'Content-Type: application/timestamp-query' \
      --data-binary "@$signing_folder/query.tsq" -o "$reply" -- "$url" ||
      die "the time-stamping server $url does not answer: $(tail -n 1 "$signing_folder/curl")"
    openssl ts -reply -in "$reply" -text 2> /dev/null | grep -qx 'Status: Granted.' ||
      die "the time-stamping server $url answers with something that is not a timestamp"
    openssl ts -verify -queryfile "$signing_folder/query.tsq" -in "$reply" -CAfile "$timestamp_ca" > /dev/null 2>&1 ||
      die "the timestamp from $url does not verify against $given_ca" \
        "(the time-stamping authority's CA certificates: set VELLOMIR_SIGN_TIMESTAMP_CA)"
  done
}

# open_openpgp_key: the key is there, valid, able to sign, and signs with
# the passphrase given; its public key goes into the private folder.
open_openpgp_key() {
  local given=${VELLOMIR_OPENPGP_PASSPHRASE_FILE:-} fpr listing validity expires capabilities home
  if [[ -z ${VELLOMIR_OPENPGP_KEY:-} ]]; then
    [[ -z $given ]] || die "VELLOMIR_OPENPGP_PASSPHRASE_FILE is given without VELLOMIR_OPENPGP_KEY"
    return 0
  fi
  fpr=${VELLOMIR_OPENPGP_KEY//[[:space:]]/}
  fpr=${fpr#0x}
  fpr=${fpr^^}
  [[ $fpr =~ ^([0-9A-F]{40}|[0-9A-F]{64})$ ]] ||
    die "VELLOMIR_OPENPGP_KEY is the key's full fingerprint (40 hexadecimal digits), not: $VELLOMIR_OPENPGP_KEY"
  need_tools gpg gpgv rpmsign rpmkeys
  home=${GNUPGHOME:-$HOME/.gnupg}
  listing=$(gpg --batch --no-tty --with-colons --fixed-list-mode --list-secret-keys -- "$fpr" 2> /dev/null) ||
    die "no secret OpenPGP key $fpr in $home"
  [[ $(awk -F: '$1 == "fpr" { print $10; exit }' <<< "$listing") == "$fpr" ]] ||
    die "$fpr is a subkey's fingerprint: give the primary key's, $(awk -F: '$1 == "fpr" { print $10; exit }' <<< "$listing")"
  IFS=: read -r _ validity _ _ _ _ expires _ _ _ _ capabilities _ < <(grep -m1 '^sec:' <<< "$listing")
  case $validity in
  e) die "the OpenPGP key $fpr has expired ($(date -u -d "@$expires" +%F))" ;;
  r) die "the OpenPGP key $fpr is revoked" ;;
  d | i | n) die "the OpenPGP key $fpr is not usable (validity $validity)" ;;
  esac
  [[ $capabilities == *S* ]] || die "the OpenPGP key $fpr cannot sign (it has no valid signing key)"
  if [[ -n $expires ]] && ((expires - $(date +%s) < 30 * 86400)); then
    say "warning: the OpenPGP key $fpr expires on $(date -u -d "@$expires" +%F)"
  fi
  if [[ -n $given ]]; then
    readable_file "passphrase file" "$given"
    openpgp_passphrase=$(private_copy "$given" passphrase)
  fi
  openpgp_key=$fpr
  # A signature made now proves the passphrase (or the agent's copy of it).
  printf 'vellomir release key check\n' > "$signing_folder/openpgp-check"
  openpgp_command "$signing_folder/openpgp-check" "$signing_folder/openpgp-check.sig"
  if ! stoppable "$signing_folder/gpg" "${openpgp_signing[@]}"; then
    if grep -qiE 'bad passphrase|no passphrase given' "$signing_folder/gpg"; then
      die "the passphrase${given:+ in $given} does not unlock the OpenPGP key $fpr (wrong passphrase${openpgp_passphrase:+$(secret_hint "$openpgp_passphrase" passphrase)})"
    fi
    if [[ -z $given ]]; then
      die "the OpenPGP key $fpr does not sign without VELLOMIR_OPENPGP_PASSPHRASE_FILE: gpg-agent has" \
        "no passphrase for it, or cannot ask ($(grep -v '^gpg: using' "$signing_folder/gpg" | tail -n 1))"
    fi
    die "the OpenPGP key $fpr cannot sign: $(grep -v '^gpg: using' "$signing_folder/gpg" | tail -n 1)"
  fi
  gpg --batch --armor --export-options export-minimal --export -- "$fpr" > "$signing_folder/public-key.asc"
  gpg --batch --dearmor < "$signing_folder/public-key.asc" > "$signing_folder/openpgp-keyring.gpg"
}

# openpgp_command FILE SIGNATURE [--clearsign]: openpgp_signing is the
# command that makes FILE's detached, armoured signature (or FILE
# clear-signed).
openpgp_command() {
  local passphrase=() kind=(--armor --detach-sign)
  [[ -z $openpgp_passphrase ]] || passphrase=(--pinentry-mode loopback --passphrase-file "$openpgp_passphrase")
  [[ ${3:-} != --clearsign ]] || kind=(--clearsign)
  openpgp_signing=(gpg --batch --no-tty --yes "${passphrase[@]}" --local-user "$openpgp_key"
    "${kind[@]}" --output "$2" -- "$1")
}

# --- the signatures --------------------------------------------------------------

# windows_signature: how the Windows files are signed, in words.
windows_signature() {
  if [[ -z $windows_key ]]; then
    echo "not signed"
  elif ((${#timestamp_urls[@]} > 0)); then
    echo "Authenticode, key $windows_key_name, timestamped by ${timestamp_urls[*]}"
  else
    echo "Authenticode, key $windows_key_name, not timestamped"
  fi
}

# sign_windows_file FILE: signed (with timestamps if asked), verified, then
# in place of the unsigned file. The password or PIN travels in its file only.
sign_windows_file() {
  local file=$1 name=${1##*/} url ts=()
  for url in "${timestamp_urls[@]}"; do ts+=(-ts "$url"); done
  say "signing $name (SHA-256) with $windows_key_name${ts:+, timestamped}"
  rm -f -- "$file.signed"
  step "sign-$name" osslsigncode sign "${windows_signing[@]}" "${ts[@]}" -h sha256 -n Vellomir \
    -in "$file" -out "$file.signed"
  verify_windows_file "$file.signed" "$name"
  mv -f -- "$file.signed" "$file"
}

# verify_windows_file FILE NAME: the signature verifies against the chain it
# was made with, and its timestamp against the time-stamping CAs.
verify_windows_file() {
  local log=$signing_logs/verify-$2.log args=()
  ((${#timestamp_urls[@]} == 0)) || args=(-TSA-CAfile "$timestamp_ca")
  osslsigncode verify -CAfile "$signing_folder/trust.pem" "${args[@]}" -in "$1" > "$log" 2>&1 &&
    grep -q '^Signature verification: ok' "$log" ||
    die "the signature of $2 does not verify against its own certificate chain (log: $log)"
  ((${#timestamp_urls[@]} == 0)) || grep -q '^Timestamp Server Signature verification: ok' "$log" ||
    die "the timestamp of $2 does not verify (log: $log)"
}

# sign_rpm FILE: the rpm's own OpenPGP signature, verified with the public
# key alone in a private rpm database.
sign_rpm() {
  local rpm=$1 name=${1##*/} macros=()
  [[ -n $openpgp_key ]] || return 0
  # Debian's rpm looks for gpg2. rpm splits the extra arguments at spaces
  # and honours quotes.
  macros=(--define "__gpg $(command -v gpg)" --define "_gpg_name $openpgp_key")
  [[ -z $openpgp_passphrase ]] || macros+=(--define
    "_gpg_sign_cmd_extra_args --batch --pinentry-mode loopback --passphrase-file '$openpgp_passphrase'")
  say "signing $name with the OpenPGP key $openpgp_key"
  step "sign-$name" rpmsign --addsign "${macros[@]}" -- "$rpm"
  # The public key is imported once, for every rpm of the release.
  [[ -d $signing_folder/rpmdb ]] || { mkdir -p -- "$signing_folder/rpmdb" &&
    rpmkeys --dbpath "$signing_folder/rpmdb" --import "$signing_folder/public-key.asc"; } ||
    die "cannot import the OpenPGP public key to check $name with"
  rpmkeys --dbpath "$signing_folder/rpmdb" --define '_pkgverify_level signature' -K -- "$rpm" \
    > "$signing_logs/verify-$name.log" 2>&1 ||
    die "the signature of $name does not verify (log: $signing_logs/verify-$name.log)"
}

# public_key_as FILE: the OpenPGP public key, for users to check with.
public_key_as() {
  cp -- "$signing_folder/public-key.asc" "$1"
}

# openpgp_sign FILE SIGNATURE [--clearsign]: signed as openpgp_command says,
# then verified with gpgv and the public key alone (a clear-signed file must
# also hold FILE exactly).
openpgp_sign() {
  local name=${1##*/}
  openpgp_command "$@"
  stoppable "$signing_logs/sign-$name.log" "${openpgp_signing[@]}" ||
    die "gpg could not sign $name (log: $signing_logs/sign-$name.log)"
  if [[ ${3:-} == --clearsign ]]; then
    gpgv --keyring "$signing_folder/openpgp-keyring.gpg" --output "$signing_folder/$name.signed" -- "$2" \
      > "$signing_logs/verify-$name.log" 2>&1 && cmp -s -- "$signing_folder/$name.signed" "$1"
  else
    gpgv --keyring "$signing_folder/openpgp-keyring.gpg" -- "$2" "$1" > "$signing_logs/verify-$name.log" 2>&1
  fi || die "the signature of $name does not verify (log: $signing_logs/verify-$name.log)"
}
