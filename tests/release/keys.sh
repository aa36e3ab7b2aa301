# shellcheck shell=bash disable=SC2034 # the names it sets are for the scripts sourcing it
# Throwaway signing keys for the release checks (bash, sourced): a test CA
# and code-signing certificates, a SoftHSM2 token holding the key, a loopback
# time-stamping authority and a GnuPG home, all in one private folder.
#
#   keys_make DIR   makes them in DIR (new); sets `keys` and exports
#                   SOFTHSM2_CONF and GNUPGHOME, both private to DIR
#   tsa_start       starts the time-stamping authority; sets `tsa_url`
#   keys_stop       stops the authority and gpg-agent (call it on exit)
#
# In DIR: ca.pem (the CA), tsaca.pem (the time-stamping CA), signer.key and
# certificates from the CA for it: signer.pem (valid for 60 days), soon.pem (10 days),
# expired.pem, future.pem (not valid yet), server.pem (for TLS servers, not
# code), stranger.pem (another key's), each also as NAME.pfx with the
# password in `password`; the token (label vellomir-check) holds signer.key
# with signer.pem as `pkcs11:token=vellomir-check;object=codesign;type=private`,
# and ca.pem (chain.pem holds both),
# PIN in `pin`, a wrong one in `wrong-pin`. OpenPGP keys (fingerprints in
# openpgp-good, -expired, -certify-only), passphrase in `passphrase`, a wrong
# one in `wrong-passphrase`. pkcs11_flags.so wraps a module to report PIN
# flags (see pkcs11_flags.c).

keys_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
softhsm_module=/usr/lib/softhsm/libsofthsm2.so
spy_module=/usr/lib/x86_64-linux-gnu/pkcs11/pkcs11-spy.so
token_key_uri="pkcs11:token=vellomir-check;object=codesign;type=private"
tsa_pid=

# issue_cert NAME KEY DAYS EKU [FAKETIME]: NAME.pem for KEY from the test CA,
# made at FAKETIME's time if given.
issue_cert() {
  local name=$1 key=$2 days=$3 eku=$4 when=${5:-}
  local -a at=()
  [[ -z $when ]] || at=(faketime -f "$when")
  openssl req -new -key "$keys/$key" -subj "/CN=Vellomir release check $name" -out "$keys/$name.csr"
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=$eku" > "$keys/$name.ext"
  "${at[@]}" openssl x509 -req -in "$keys/$name.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" \
    -CAcreateserial -days "$days" -extfile "$keys/$name.ext" -out "$keys/$name.pem" 2> /dev/null
}

# make_ca NAME: a self-signed CA certificate and key.
make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Vellomir release check $1" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$keys/$1.key" -out "$keys/$1.pem" 2> /dev/null
}

make_certificates() {
  make_ca ca
  openssl genrsa -out "$keys/signer.key" 2048 2> /dev/null
  openssl genrsa -out "$keys/stranger.key" 2048 2> /dev/null
  issue_cert signer signer.key 60 codeSigning
  issue_cert soon signer.key 10 codeSigning
  issue_cert expired signer.key 30 codeSigning "-60d"
  issue_cert future signer.key 60 codeSigning "+30d"
  issue_cert server signer.key 60 serverAuth
  issue_cert stranger stranger.key 60 codeSigning
  openssl rand -hex 16 > "$keys/password"
  local name
  for name in signer soon expired future server; do
    openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/$name.pem" -certfile "$keys/ca.pem" \
      -out "$keys/$name.pfx" -passout "file:$keys/password"
  done
}

# The token: the signing key and its certificate, in a SoftHSM2 store of
# this folder's own.
make_token() {
  mkdir "$keys/tokens"
  printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
    "$keys/tokens" > "$keys/softhsm2.conf"
  export SOFTHSM2_CONF=$keys/softhsm2.conf
  openssl rand -hex 8 > "$keys/pin"
  printf '%s\n' "not-the-pin" > "$keys/wrong-pin"
  local pin
  pin=$(cat "$keys/pin")
  softhsm2-util --init-token --free --label vellomir-check --so-pin "$(openssl rand -hex 8)" \
    --pin "$pin" > /dev/null
  openssl pkcs8 -topk8 -nocrypt -in "$keys/signer.key" -out "$keys/signer.p8"
  softhsm2-util --import "$keys/signer.p8" --token vellomir-check --label codesign --id 01 \
    --pin "$pin" > /dev/null
  openssl x509 -in "$keys/signer.pem" -outform der -out "$keys/signer.der"
  pkcs11-tool --module "$softhsm_module" --token-label vellomir-check --login --pin "$pin" \
    --write-object "$keys/signer.der" --type cert --id 01 --label codesign > /dev/null 2>&1
  openssl x509 -in "$keys/ca.pem" -outform der -out "$keys/ca.der"
  pkcs11-tool --module "$softhsm_module" --token-label vellomir-check --login --pin "$pin" \
    --write-object "$keys/ca.der" --type cert --id 02 --label ca > /dev/null 2>&1
  cat "$keys/signer.pem" "$keys/ca.pem" > "$keys/chain.pem"
  gcc -shared -fPIC -o "$keys/pkcs11_flags.so" "$keys_here/pkcs11_flags.c" -ldl
}

# The time-stamping authority's CA, certificate and openssl ts settings.
make_tsa() {
  make_ca tsaca
  openssl genrsa -out "$keys/tsa.key" 2048 2> /dev/null
  openssl req -new -key "$keys/tsa.key" -subj "/CN=Vellomir release check TSA" -out "$keys/tsa.csr"
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=critical,timeStamping" > "$keys/tsa.ext"
  openssl x509 -req -in "$keys/tsa.csr" -CA "$keys/tsaca.pem" -CAkey "$keys/tsaca.key" \
    -CAcreateserial -days 3650 -extfile "$keys/tsa.ext" -out "$keys/tsa.pem" 2> /dev/null
  echo 01 > "$keys/tsa.serial"
  cat > "$keys/tsa.cnf" << EOF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $keys/tsa.serial
signer_cert = $keys/tsa.pem
certs = $keys/tsaca.pem
signer_key = $keys/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
}

# OpenPGP keys in a GnuPG home of their own, whose agent keeps no
# passphrase: each signature asks for it again, so a wrong one always shows.
make_openpgp() {
  export GNUPGHOME=$keys/gnupg
  mkdir -m 700 "$GNUPGHOME"
  printf '%s\n' "default-cache-ttl 0" "max-cache-ttl 0" "allow-loopback-pinentry" > "$GNUPGHOME/gpg-agent.conf"
  openssl rand -hex 16 > "$keys/passphrase"
  printf '%s\n' "not-the-passphrase" > "$keys/wrong-passphrase"
  local -a gen=(gpg --batch --quiet --logger-file "$keys/gpg.log" --pinentry-mode loopback
    --passphrase-file "$keys/passphrase" --quick-gen-key)
  "${gen[@]}" "Vellomir release check <good@example.org>" rsa2048 sign 1y
  "${gen[@]}" "Vellomir release check <certify-only@example.org>" rsa2048 cert 1y
  # Made 60 days ago, valid for one: the agent that made it keeps the fake
  # time, so it is stopped at once.
  faketime -f "-60d" "${gen[@]}" "Vellomir release check <expired@example.org>" rsa2048 sign 1d
  gpgconf --kill gpg-agent
  local name
  for name in good certify-only expired; do
    gpg --batch --with-colons --list-keys "<$name@example.org>" | awk -F: '$1 == "fpr" { print $10; exit }' \
      > "$keys/openpgp-$name"
  done
}

keys_make() {
  keys=$1
  mkdir -m 700 "$keys"
  make_certificates
  make_token
  make_tsa
  make_openpgp
}

# tsa_start: the authority on 127.0.0.1; tsa_url answers timestamps, and
# ${tsa_url}not-a-tsa answers with a web page.
tsa_start() {
  rm -f "$keys/tsa.port"
  python3 "$keys_here/tsa.py" "$keys/tsa.cnf" "$keys/tsa.port" &
  tsa_pid=$!
  while [[ ! -s $keys/tsa.port ]]; do
    kill -0 "$tsa_pid" 2> /dev/null || { echo "the time-stamping authority did not start" >&2; return 1; }
    sleep 0.1
  done
  tsa_url=http://127.0.0.1:$(cat "$keys/tsa.port")/
}

keys_stop() {
  if [[ -n $tsa_pid ]]; then
    kill "$tsa_pid" 2> /dev/null || true
    wait "$tsa_pid" 2> /dev/null || true
    tsa_pid=
  fi
  [[ -z ${GNUPGHOME:-} || ! -d $GNUPGHOME ]] || gpgconf --kill gpg-agent 2> /dev/null || true
}
