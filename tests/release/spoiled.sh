#!/bin/bash
# A signature that comes out wrong is never shipped: stand-ins for the
# signing programs spoil the signature of one file at a time (made with
# another key, cut short, without its timestamp, or changed after signing:
# a cut is a PE signature's, at the file's end; the end of an .msi may be
# free space),
# and the release, signing with every kind of key at once, refuses it: the
# reason in a line naming the file, then the line saying dist/ is as it
# was, status 1, and dist/ (holding a previous release) unchanged byte for
# byte.
#
#   spoiled.sh CLONE VERSION
#
# CLONE is a clone of the commit under test (its dist/ is replaced).
# Ends with "spoiled: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

(($# == 2)) || { echo "usage: spoiled.sh CLONE VERSION" >&2; exit 2; }
clone=$(cd "$1" && pwd) version=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
dist=$clone/dist
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-spoiled.XXXXXX")
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# shellcheck source=keys.sh
. "$here/keys.sh"
cleanup() {
  keys_stop
  rm -rf -- "$work"
}
trap cleanup EXIT
export HOME=$work/home
mkdir -p "$HOME"

keys_make "$work/keys"
tsa_start
k=$keys
# Another signer altogether: a certificate no one vouches for, and an
# OpenPGP key the release's public key is not.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vellomir spoiled check stranger" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/stranger.key" -out "$work/stranger.pem" 2> /dev/null
gpg --batch --quiet --pinentry-mode loopback --passphrase-file "$k/passphrase" \
  --quick-gen-key "Stranger <stranger@example.org>" rsa2048 sign 1d 2> /dev/null
stranger_fpr=$(gpg --batch --with-colons --list-keys "<stranger@example.org>" | awk -F: '$1 == "fpr" { print $10; exit }')

# The stand-ins: the real program, but for the file VELLOMIR_CHECK_SPOIL
# names (NAME:HOW), whose signature comes out spoiled as HOW says.
shims=$work/shims
mkdir "$shims"
for tool in osslsigncode gpg rpmsign; do
  cat > "$shims/$tool" << EOF
#!/bin/bash
real=$(command -v "$tool") stranger_key=$work/stranger.key stranger_pem=$work/stranger.pem
stranger_fpr=$stranger_fpr tool=$tool
$(cat << 'BODY'
target=${VELLOMIR_CHECK_SPOIL%%:*} how=${VELLOMIR_CHECK_SPOIL#*:}
args=("$@") out= file=${args[-1]}
for ((i = 0; i < ${#args[@]} - 1; i++)); do
  case ${args[i]} in -out | --output) out=${args[i + 1]} ;; -in) file=${args[i + 1]} ;; esac
done
[[ ${file##*/} == "$target" ]] || exec "$real" "$@"
spoiled=()
case $tool:$how in
osslsigncode:stranger | osslsigncode:untimestamped)
  # Another key and certificate, or no timestamp server.
  for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
    -pkcs12 | -readpass | -pkcs11module | -key | -certs)
      [[ $how == stranger ]] && i=$((i + 1)) && continue ;;
    -ts) [[ $how == untimestamped ]] && i=$((i + 1)) && continue ;;
    esac
    spoiled+=("${args[i]}")
  done
  [[ $how != stranger ]] || spoiled=("${spoiled[0]}" -certs "$stranger_pem" -key "$stranger_key" "${spoiled[@]:1}")
  exec "$real" "${spoiled[@]}" ;;
gpg:stranger | rpmsign:stranger)
  for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
    --local-user) spoiled+=(--local-user "$stranger_fpr") && i=$((i + 1)) && continue ;;
    "_gpg_name "*) spoiled+=("_gpg_name $stranger_fpr") && continue ;;
    esac
    spoiled+=("${args[i]}")
  done
  exec "$real" "${spoiled[@]}" ;;
osslsigncode:cut)
  # The signature, at the file's end, loses its last bytes.
  "$real" "$@" || exit
  truncate -s -64 "$out" ;;
gpg:changed)
  # One letter of the signature itself changed.
  "$real" "$@" || exit
  python3 -c '
import sys
lines = open(sys.argv[1], "rb").read().split(b"\n")
start = lines.index(b"-----BEGIN PGP SIGNATURE-----")
body = lines.index(b"", start) + 1
line = bytearray(lines[body])
line[len(line) // 2] ^= 1
lines[body] = bytes(line)
open(sys.argv[1], "wb").write(b"\n".join(lines))' "$out" ;;
*) echo "stand-in $tool: no way to spoil by $how" >&2; exit 99 ;;
esac
BODY
)
EOF
  chmod 755 "$shims/$tool"
done

settings=(VELLOMIR_SIGN_PFX="$k/signer.pfx" VELLOMIR_SIGN_PASSWORD_FILE="$k/password"
  VELLOMIR_SIGN_TIMESTAMP_URLS="$tsa_url" VELLOMIR_SIGN_TIMESTAMP_CA="$k/tsaca.pem"
  VELLOMIR_OPENPGP_KEY="$(cat "$k/openpgp-good")" VELLOMIR_OPENPGP_PASSPHRASE_FILE="$k/passphrase"
  VELLOMIR_REPOSITORY_URL=https://downloads.example.org/vellomir/)
msi=$(output_name msi "$version") msi_machine=$(output_name msimachine "$version") setup=$(output_name setup "$version") rpm=$(output_name rpm "$version")
exe=$(output_name exe "$version") release=$(output_name release "$version") repomd=$(output_name repomd "$version") sums=$(output_name sums "$version")

# FILE | HOW | the release's reason
while IFS='|' read -r -u 3 file how reason; do
  what="$file, its signature $how"
  previous_release
  before=$(snapshot)
  run_program env PATH="$shims:$PATH" VELLOMIR_CHECK_SPOIL="$file:$how" "${settings[@]}" \
    "$clone/scripts/release" -DVELLOMIR_SITE=https://example.org/app/ "-DVELLOMIR_VERSION=$version"
  equal "$what: status" 1 "$rc"
  equal "$what: the release's lines on stderr" \
    "release: $reason"$'\n'"release: failed; dist/ is as it was before the release started" \
    "$(grep '^release: ' "$work/err" | sed 's/ (log: [^)]*)$//')"
  equal "$what: dist/ afterwards" "$before" "$(snapshot)"
  echo "refused: $what"
done 3<< EOF
$exe|stranger|the signature of $exe does not verify against its own certificate chain
uninstall.exe|cut|the signature of uninstall.exe does not verify against its own certificate chain
$msi|stranger|the signature of $msi does not verify against its own certificate chain
$msi_machine|untimestamped|the timestamp of $msi_machine does not verify
$setup|untimestamped|the timestamp of $setup does not verify
$rpm|stranger|the signature of $rpm does not verify
$release|changed|the signature of $release does not verify
${repomd##*/}|stranger|the signature of ${repomd##*/} does not verify
$sums|changed|the signature of $sums does not verify
EOF

finish spoiled
