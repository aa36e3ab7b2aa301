#!/bin/bash
# Every operator mistake scripts/release can see before the build is refused
# before the build: one line beginning "release: ", status 1, dist/ (holding
# a previous release) unchanged byte for byte, no build folder made and no
# build tool run (the build tools are stand-ins on PATH that record being
# run; the site check's own small program, compiled from the launcher's
# site.cc, is the one compile allowed). Settings it must not refuse pass
# `scripts/release --plan`, which runs the same checks: status 0, the plan
# printed, nothing built, dist/ as it was.
#
# Ends with "refusals: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-refusals.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"

clone=$work/clone
clone_head "$root" "$clone"
dist=$clone/dist

# Stand-ins for every program that builds: each records its name, then runs
# the real one; the stand-in cmake stops the release at its first step
# instead, should one get that far.
mkdir "$work/tmp"
shims=$work/shims
record=$work/ran
mkdir "$shims"
for tool in cmake c++ g++ gcc cc x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix dpkg-deb \
  osslsigncode; do
  real=$(command -v "$tool") || continue
  stop=
  [[ $tool != cmake ]] || stop='echo "stand-in cmake: stopping the release here" >&2; exit 1'
  printf '#!/bin/sh\ncase "$*" in *site_verdict.cc*) ;; *) echo "%s $*" >> "%s" ;; esac\n%s\nexec "%s" "$@"\n' \
    "$tool" "$record" "$stop" "$real" > "$shims/$tool"
  chmod 755 "$shims/$tool"
done

# --- keys ------------------------------------------------------------------------
keys=$work/keys
mkdir -m 700 "$keys"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vellomir refusals" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$keys/signer.key" -out "$keys/signer.pem" 2> /dev/null
printf 'the-password\n' > "$keys/password"
printf 'the-password\r\n' > "$keys/password-crlf"
printf '\xef\xbb\xbfthe-password\r\n' > "$keys/password-bom"
printf 'the-password  \n' > "$keys/password-spaces"
printf 'not-the-password\n' > "$keys/wrong"
: > "$keys/empty"
openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" -out "$keys/signer.pfx" \
  -passout "file:$keys/password"
openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" -out "$keys/open.pfx" -passout pass:
openssl pkcs12 -export -nokeys -in "$keys/signer.pem" -out "$keys/certificate-only.pfx" \
  -passout "file:$keys/password"
cp "$keys/signer.pem" "$keys/not-a-key.pfx"
head -c 300 "$keys/signer.pfx" > "$keys/cut-short.pfx"

# A Zig toolchain in place but installed from another lock file.
other=$(VELLOMIR_ZIG_TOOLCHAIN=$work/other-toolchain "$root/cmake/zig/zig" --binary)
mkdir -p "$(dirname "$other")"
ln -s "$("$root/cmake/zig/zig" --binary)" "$other"
sed 's/"version": "0.11.0"/"version": "0.12.0"/' "$root/cmake/zig/package-lock.json" > "$work/other-toolchain/package-lock.json"

# --- the cases ---------------------------------------------------------------------
long_version=1.0.0~$(printf 'a%.0s' {1..240})
# The longest file name (the per-machine .msi's, two bytes longer than the
# rpm's) at 255 bytes, and at 256.
at_limit=1.0.0~$(printf 'a%.0s' {1..224}) over_limit=1.0.0~$(printf 'a%.0s' {1..225})
site=https://example.org/app/
sums=$(output_name sums "")

# WHAT | SETUP | KEY | PASSWORD FILE | EXPECTED (refused: part of the line; accepted: "-") | DEFINITIONS
# SETUP: - (a previous release in dist/), foreign, changed, empty-sums (dist/
# holding those), no-dist, dist-link (dist/ a link to an empty folder),
# ro-checkout, ro-dist, ro-tmp (read-only bind mounts), full-tmp (a TMPDIR of
# 1 MiB), dirty (a changed file in the checkout; dirty-allowed says to
# release it anyway), no-zig, other-zig (one
# installed from another lock file), no-home (neither HOME nor
# XDG_CACHE_HOME nor VELLOMIR_ZIG_TOOLCHAIN set), exported (the tree
# without its .git, inside another repository), epoch:VALUE (SOURCE_DATE_EPOCH).
# EXPECTED "-:TEXT": accepted (its plan asked for), and the output says TEXT.
# PASSWORD FILE "pipe:NAME" hands that file's content through a pipe.
cases=$(cat << EOF
misspelt setting|-|||unknown setting VELLOMIR_STIE (the closest known one is VELLOMIR_SITE)|-DVELLOMIR_STIE=$site
setting in lower case|-|||unknown setting vellomir_version (the closest known one is VELLOMIR_VERSION)|-Dvellomir_version=2.1.0
typed definition, misspelt|-|||unknown setting VELLOMIR_VERSOIN (the closest known one is VELLOMIR_VERSION)|-DVELLOMIR_VERSOIN:STRING=2.1.0
Debug build|-|||-DCMAKE_BUILD_TYPE=Debug would change how the release is built|-DCMAKE_BUILD_TYPE=Debug
install prefix|-|||-DCMAKE_INSTALL_PREFIX=/opt/x would change how the release is built|-DCMAKE_INSTALL_PREFIX=/opt/x
toolchain|-|||-DCMAKE_TOOLCHAIN_FILE=/tmp/t.cmake would change how the release is built|-DCMAKE_TOOLCHAIN_FILE=/tmp/t.cmake
compiler flags|-|||-DCMAKE_CXX_FLAGS=-O0 would change how the release is built|-DCMAKE_CXX_FLAGS=-O0
tests on|-|||-DVELLOMIR_TESTS=ON would change how the release is built|-DVELLOMIR_TESTS=ON
static native launcher|-|||-DVELLOMIR_STATIC=ON would change how the release is built|-DVELLOMIR_STATIC=ON
setting given twice|-|||VELLOMIR_SITE is given twice|-DVELLOMIR_SITE=$site -DVELLOMIR_SITE=https://example.com/
werror not a switch|-|||VELLOMIR_WERROR is ON or OFF, not: maybe|-DVELLOMIR_WERROR=maybe
not a definition|-|||only --plan and definitions -DNAME=VALUE are taken|--site=$site
http site|-|||the site 'http://example.org/app/' is not https: a release opens the application over TLS only|-DVELLOMIR_SITE=http://example.org/app/
site with a quote|-|||the launcher refuses the site 'https://exa"mple.org/': the site address has a character that does not belong in one|-DVELLOMIR_SITE=https://exa"mple.org/
site that does not parse|-|||the launcher refuses the site 'https://[::1/': the site address does not parse|-DVELLOMIR_SITE=https://[::1/
site with a user|-|||the launcher refuses the site 'https://me@example.org/': the site address must name a host|-DVELLOMIR_SITE=https://me@example.org/
site of another scheme|-|||the launcher refuses the site 'ftp://example.org/': the site address must begin with https:// or http://|-DVELLOMIR_SITE=ftp://example.org/
version with a dash|-|||the version '2.1.0-1' cannot name the packages: it must start with a digit|-DVELLOMIR_VERSION=2.1.0-1
version with an underscore|-|||the version '2.1_0' cannot name the packages|-DVELLOMIR_VERSION=2.1_0
version with an epoch|-|||the version '1:2.1' cannot name the packages|-DVELLOMIR_VERSION=1:2.1
version starting with a letter|-|||the version 'v2.1' cannot name the packages|-DVELLOMIR_VERSION=v2.1
empty version|-|||the version '' cannot name the packages|-DVELLOMIR_VERSION=
long version|-|||the version '$long_version' cannot name the packages: the file name $(output_name msimachine "$long_version") is longer than 255 bytes|-DVELLOMIR_VERSION=$long_version
version whose longest file name is 256 bytes|-|||the version '$over_limit' cannot name the packages: the file name $(output_name msimachine "$over_limit") is longer than 255 bytes|-DVELLOMIR_VERSION=$over_limit
version whose longest file name is 255 bytes|-|||-|-DVELLOMIR_VERSION=$at_limit
installer major above 255|-|||the version '256.1' cannot name the packages: the Windows installer's version 256.1.0 must stay within 255.255.65535|-DVELLOMIR_VERSION=256.1
installer minor of ten digits, zeros in front|-|||the version '1.0000000001' cannot name the packages: the Windows installer's version 1.0000000001.0 must stay within 255.255.65535|-DVELLOMIR_VERSION=1.0000000001
installer major with a zero in front|-|||the version '0255.1' cannot name the packages: the Windows installer's version 0255.1.0|-DVELLOMIR_VERSION=0255.1
version with a space|-|||the version '1.0 beta' cannot name the packages|-DVELLOMIR_VERSION=1.0 beta
version with a slash|-|||the version '1.0/2' cannot name the packages|-DVELLOMIR_VERSION=1.0/2
version with a dollar sign|-|||the version '2.0\$x' cannot name the packages|-DVELLOMIR_VERSION=2.0\$x
version ending in a dash|-|||the version '1.0-' cannot name the packages|-DVELLOMIR_VERSION=1.0-
installer build above 65535|-|||the version '1.2.65536' cannot name the packages: the Windows installer's version 1.2.65536|-DVELLOMIR_VERSION=1.2.65536
installer minor of many digits|-|||the version '1.99999999999999999999' cannot name the packages: the Windows installer's version 1.99999999999999999999.0|-DVELLOMIR_VERSION=1.99999999999999999999
leading zeros within the installer's limits|-|||-|-DVELLOMIR_VERSION=025.01.00001
site with a space|-|||the launcher refuses the site 'https://exa mple.com/': the site address has a character that does not belong in one|-DVELLOMIR_SITE=https://exa mple.com/
site with an upper-case scheme|-|||the site 'HTTPS://example.org/' must begin with https:// in lower case|-DVELLOMIR_SITE=HTTPS://example.org/
site with an upper-case host|-|||the site 'https://Example.ORG/App/' must name its host in lower case (example.org)|-DVELLOMIR_SITE=https://Example.ORG/App/
site with port 0|-|||the site 'https://example.org:0/' has port 0, which no browser can reach|-DVELLOMIR_SITE=https://example.org:0/
site with a port beyond 65535|-|||the site 'https://example.org:99999/' has port 99999, which no browser can reach|-DVELLOMIR_SITE=https://example.org:99999/
site with a port of many digits|-|||has port 123456789012345678901, which no browser can reach|-DVELLOMIR_SITE=https://example.org:123456789012345678901/
wrong password|-|$keys/signer.pfx|$keys/wrong|does not open the signing key $keys/signer.pfx (wrong password)|-DVELLOMIR_SITE=$site
empty password for a key that has one|-|$keys/signer.pfx|$keys/empty|(wrong password)|-DVELLOMIR_SITE=$site
wrong password through a pipe|-|$keys/signer.pfx|pipe:$keys/wrong|(wrong password)|-DVELLOMIR_SITE=$site
a password for a key that has none|-|$keys/open.pfx|$keys/password|(wrong password)|-DVELLOMIR_SITE=$site
key that is not a key|-|$keys/not-a-key.pfx|$keys/password|$keys/not-a-key.pfx is not a PKCS#12 file holding a signing key|-DVELLOMIR_SITE=$site
key file cut short|-|$keys/cut-short.pfx|$keys/password|$keys/cut-short.pfx is not a PKCS#12 file|-DVELLOMIR_SITE=$site
certificate without its key|-|$keys/certificate-only.pfx|$keys/password|$keys/certificate-only.pfx holds no private key|-DVELLOMIR_SITE=$site
missing key file|-|$keys/missing.pfx|$keys/password|no readable signing key file: $keys/missing.pfx|-DVELLOMIR_SITE=$site
missing password file|-|$keys/signer.pfx|$keys/missing|no readable password file: $keys/missing|-DVELLOMIR_SITE=$site
key without password file|-|$keys/signer.pfx||signing needs both|-DVELLOMIR_SITE=$site
wrong password, file with a byte-order mark|-|$keys/signer.pfx|$keys/password-bom|(wrong password; the file begins with a byte-order mark, which counts as part of the password: save it without one)|-DVELLOMIR_SITE=$site
wrong password, ending in spaces|-|$keys/signer.pfx|$keys/password-spaces|(wrong password; the password ends in a space, which counts as part of it)|-DVELLOMIR_SITE=$site
time in milliseconds|epoch:1765900000000|||SOURCE_DATE_EPOCH 1765900000000 is after 2038-01-19, beyond what the packages can hold (milliseconds? it is whole seconds)|-DVELLOMIR_SITE=$site
time beyond 32 bits|epoch:4294967296|||SOURCE_DATE_EPOCH 4294967296 is after 2038-01-19|-DVELLOMIR_SITE=$site
time of 1970|epoch:0|||SOURCE_DATE_EPOCH 0 is before 1980-01-01|-DVELLOMIR_SITE=$site
time not in seconds|epoch:2025-01-01|||SOURCE_DATE_EPOCH must be whole seconds since 1970, not: 2025-01-01|-DVELLOMIR_SITE=$site
no Zig toolchain|no-zig|||the Zig toolchain (for the macOS and Linux launchers) is not installed in $work/no-toolchain: run scripts/install-deps|-DVELLOMIR_SITE=$site
Zig toolchain of another pin|other-zig|||the Zig toolchain in $work/other-toolchain is not the one cmake/zig/package-lock.json pins|-DVELLOMIR_SITE=$site
no home, so no cache folder for the toolchain|no-home|||cannot tell where the Zig toolchain (for the macOS and Linux launchers) is: set HOME, or VELLOMIR_ZIG_TOOLCHAIN to its folder|-DVELLOMIR_SITE=$site
uncommitted changes|dirty|||the checkout has uncommitted changes: commit them, or set VELLOMIR_RELEASE_UNCOMMITTED=1|-DVELLOMIR_SITE=$site
a tree inside another repository, no time|exported|||is not a git checkout of its own: set SOURCE_DATE_EPOCH|-DVELLOMIR_SITE=$site
unwritable TMPDIR|ro-tmp|||cannot make a private folder in $work/tmp: set TMPDIR to a folder you can write to|-DVELLOMIR_SITE=$site
full TMPDIR|full-tmp|||$work/tmp has no room for the release's temporary files|-DVELLOMIR_SITE=$site
dist a link to an empty folder|dist-link|||$dist is a symbolic link (to $work/elsewhere): a release replaces files in dist/ itself|-DVELLOMIR_SITE=$site
read-only checkout|ro-checkout|||cannot write to $clone:|-DVELLOMIR_SITE=$site
read-only dist|ro-dist|||cannot write to $dist:|-DVELLOMIR_SITE=$site
foreign files in dist|foreign|||dist/ holds files that no release made, or that changed since: notes.txt, old|-DVELLOMIR_SITE=$site
changed file of the previous release|changed|||that changed since: $(output_name exe 2.0.0);|-DVELLOMIR_SITE=$site
dist holding a $sums of nothing|empty-sums|||that changed since: $sums;|-DVELLOMIR_SITE=$site
default site and version|-|||-|
https site, version with ~ and +|-|||-|-DVELLOMIR_SITE=$site -DVELLOMIR_VERSION=2.1.0~rc1+b2 -DVELLOMIR_WERROR=off
typed definition, a port, escapes in the host|-|||-|-DVELLOMIR_SITE:STRING=https://%C3%A9x.example:08443/A/ -DVELLOMIR_VERSION=255.255.65535.7
bracketed IPv6 host, no port number|-|||-|-DVELLOMIR_SITE=https://[fe80::1]:/
no dist yet|no-dist|||-|-DVELLOMIR_SITE=$site
uncommitted changes, released as such|dirty-allowed|||-:releasing them as version 2.2.0+uncommitted|-DVELLOMIR_SITE=$site -DVELLOMIR_VERSION=2.2.0
a tree inside another repository, its time given|exported epoch:1700000000|||-|-DVELLOMIR_SITE=$site
the latest time the packages hold|epoch:2147483647|||-|-DVELLOMIR_SITE=$site
right password|-|$keys/signer.pfx|$keys/password|-|-DVELLOMIR_SITE=$site
right password through a pipe|-|$keys/signer.pfx|pipe:$keys/password|-|-DVELLOMIR_SITE=$site
right password, CR LF line end|-|$keys/signer.pfx|$keys/password-crlf|-|-DVELLOMIR_SITE=$site
key without a password, empty password file|-|$keys/open.pfx|$keys/empty|-|-DVELLOMIR_SITE=$site
EOF
)

# run_release SETUP KEY PASSWORD_FILE DEFINITIONS...: status in $rc, output in
# $work/out and $work/err. PLAN (--plan or empty) goes first.
run_release() {
  local setup=$1 key=$2 password=$3
  shift 3
  local -a env=(env PATH="$shims:$PATH" TMPDIR="$work/tmp")
  [[ $setup != *epoch:* ]] || env+=(SOURCE_DATE_EPOCH="${setup#*epoch:}")
  [[ $setup != dirty-allowed ]] || env+=(VELLOMIR_RELEASE_UNCOMMITTED=1)
  [[ $setup != no-zig ]] || env+=(VELLOMIR_ZIG_TOOLCHAIN="$work/no-toolchain")
  [[ $setup != other-zig ]] || env+=(VELLOMIR_ZIG_TOOLCHAIN="$work/other-toolchain")
  [[ $setup != no-home ]] || env=(env -u HOME -u XDG_CACHE_HOME -u VELLOMIR_ZIG_TOOLCHAIN "${env[@]:1}")
  [[ -z $key ]] || env+=(VELLOMIR_SIGN_PFX="$key")
  [[ -z $password || $password == pipe:* ]] || env+=(VELLOMIR_SIGN_PASSWORD_FILE="$password")
  local -a wrap=()
  # shellcheck disable=SC2016  # the wrappers' own shell expands these
  case $setup in
  ro-checkout | ro-dist | ro-tmp)
    local target=$clone
    [[ $setup != ro-dist ]] || target=$dist
    [[ $setup != ro-tmp ]] || target=$work/tmp
    wrap=(unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"'
      sh "$target")
    ;;
  full-tmp)
    wrap=(unshare -m sh -c 'mount -t tmpfs -o size=1m tmpfs "$1" && shift && exec "$@"' sh "$work/tmp")
    ;;
  esac
  if [[ $password == pipe:* ]]; then
    run_program "${wrap[@]}" "${env[@]}" VELLOMIR_SIGN_PASSWORD_FILE=<(cat "${password#pipe:}") \
      "$clone/scripts/release" ${plan:+"$plan"} "$@"
  else
    run_program "${wrap[@]}" "${env[@]}" "$clone/scripts/release" ${plan:+"$plan"} "$@"
  fi
}

# definitions_of TEXT: the definitions of a row into `args`; each begins
# "-D", so a value may hold spaces.
definitions_of() {
  local rest=$1 head
  args=()
  while [[ -n $rest ]]; do
    head=${rest%% -D*}
    args+=("$head")
    rest=${rest:${#head}}
    rest=${rest# }
  done
}

# fresh_dist SETUP: a previous release in dist/, and the checkout, set up as
# SETUP says; no build folder, nothing run; $before records dist/.
fresh_dist() {
  previous_release
  case $1 in
  foreign) echo "my notes" > "$dist/notes.txt" && mkdir "$dist/old" ;;
  changed) echo "patched" >> "$dist/$(output_name exe 2.0.0)" ;;
  empty-sums) rm "$dist"/vellomir* && : > "$dist/$sums" ;;
  no-dist) rm -rf "$dist" ;;
  dist-link) rm -rf "$dist" "$work/elsewhere" && mkdir "$work/elsewhere" && ln -s "$work/elsewhere" "$dist" ;;
  dirty*) echo "# changed" >> "$clone/CMakeLists.txt" ;;
  exported*) mv "$clone/.git" "$work/clone.git" && git init -q "$work" &&
    git -C "$work" -c user.name=outer -c user.email=outer@example.org commit -q --allow-empty -m outer ;;
  esac
  rm -rf "$clone/build" "$record"
  before=$(snapshot 2> /dev/null || true)
}

# judge WHAT SETUP EXPECTED TOOK: the release just run was refused with
# EXPECTED, or went on to the build ("-", or "-:TEXT" with TEXT in its
# output); dist/ is as $before recorded it. Then SETUP is undone.
judge() {
  local what=$1 setup=$2 expected=$3 took=$4 stdout stderr
  stdout=$(cat "$work/out") stderr=$(cat "$work/err")
  if [[ $expected == - || $expected == -:* ]]; then
    # Accepted: its plan is printed, and nothing built.
    equal "$what: status" 0 "$rc"
    [[ $stdout == *$'\nrelease: plan: nothing was built or written' && -z $stderr ]] ||
      fail "$what: no plan, or something on stderr" "$stdout" "$stderr"
    [[ ! -e $clone/build ]] || fail "$what: a build folder was made"
    [[ ! -s $record ]] || fail "$what: build tools ran" "$(cat "$record")"
    [[ $expected == - || $stdout == *"${expected#-:}"* ]] || fail "$what: the output should say: ${expected#-:}" "$stdout"
    echo "accepted, its plan in $took s: $what"
  else
    equal "$what: status" 1 "$rc"
    equal "$what: one line on stderr, nothing on stdout" "1|" "$(wc -l < "$work/err")|$stdout"
    [[ $stderr == "release: "*"$expected"* ]] ||
      fail "$what: the line should begin 'release: ' and say: $expected" "$stderr"
    [[ ! -e $clone/build ]] || fail "$what: a build folder was made"
    [[ ! -s $record ]] || fail "$what: build tools ran" "$(cat "$record")"
    echo "refused in $took s: $what: $stderr"
  fi
  equal "$what: dist/ afterwards" "$before" "$(snapshot 2> /dev/null || true)"
  case $setup in
  dist-link) rm -f "$dist" ;;
  dirty*) git -C "$clone" checkout -q -- CMakeLists.txt ;;
  exported*) rm -rf "$work/.git" && mv "$work/clone.git" "$clone/.git" ;;
  esac
}

count=0
while IFS='|' read -r what setup key password expected definitions; do
  count=$((count + 1))
  fresh_dist "$setup"
  definitions_of "$definitions"
  start=$SECONDS
  plan=
  [[ $expected != - && $expected != -:* ]] || plan=--plan
  run_release "$setup" "$key" "$password" "${args[@]}"
  judge "$what" "$setup" "$expected" $((SECONDS - start))
done <<< "$cases"

# --- signing -----------------------------------------------------------------------
# Keys on a token, timestamps and OpenPGP keys: the throwaway ones of keys.sh.
# shellcheck source=keys.sh
. "$here/keys.sh"
keys_make "$work/signing"
trap 'keys_stop; rm -rf -- "$work"' EXIT
tsa_start
k=$keys
good_gpg=$(cat "$k/openpgp-good")
# The dates a validity refusal must name: the certificate's own.
cert_date() { date -u -d "$(openssl x509 -in "$k/$1.pem" -noout "-$2" | cut -d= -f2)" '+%F %T UTC'; }
future_start=$(cert_date future startdate)
expired_end=$(cert_date expired enddate)
expired_gpg=$(cat "$k/openpgp-expired")
certify_gpg=$(cat "$k/openpgp-certify-only")
module=VELLOMIR_SIGN_PKCS11_MODULE=$softhsm_module
key=VELLOMIR_SIGN_PKCS11_KEY=$token_key_uri
pin=VELLOMIR_SIGN_PKCS11_PIN_FILE=$k/pin
flags="VELLOMIR_SIGN_PKCS11_MODULE=$k/pkcs11_flags.so VELLOMIR_CHECK_REAL_MODULE=$softhsm_module"
pfx="VELLOMIR_SIGN_PASSWORD_FILE=$k/password VELLOMIR_SIGN_PFX=$k"
tsa="VELLOMIR_SIGN_TIMESTAMP_CA=$k/tsaca.pem VELLOMIR_SIGN_TIMESTAMP_URLS"
gpg="VELLOMIR_OPENPGP_PASSPHRASE_FILE=$k/passphrase VELLOMIR_OPENPGP_KEY"

# WHAT | SETTINGS | EXPECTED (as above)
# SETTINGS: NAME=VALUE words for the release's environment (a word without
# '=' continues the value before it); VALUE pipe:FILE hands FILE's content
# through a pipe.
signing_cases=$(cat << EOF
key in a file and on a token|$pfx/signer.pfx $pin|are two ways to sign: give one
token key without its PIN file|$module $key|a key on a token needs VELLOMIR_SIGN_PKCS11_MODULE
module that is not there|VELLOMIR_SIGN_PKCS11_MODULE=$k/missing.so $key $pin|no PKCS#11 module at $k/missing.so
module that is not a module|VELLOMIR_SIGN_PKCS11_MODULE=$k/signer.pem $key $pin|$k/signer.pem is not a PKCS#11 module
token not found|$module VELLOMIR_SIGN_PKCS11_KEY=pkcs11:token=other;object=codesign $pin|no token found matching token=other
key not found|$module VELLOMIR_SIGN_PKCS11_KEY=pkcs11:token=vellomir-check;object=other $pin|no private key on the token vellomir-check matches pkcs11:token=vellomir-check;object=other
key URI holding the PIN|$module VELLOMIR_SIGN_PKCS11_KEY=$token_key_uri?pin-value=1234 $pin|the key's URI must not hold the PIN
key that is not a URI|$module VELLOMIR_SIGN_PKCS11_KEY=codesign $pin|the key must be a pkcs11: URI (RFC 7512), not: codesign
wrong PIN|$module $key VELLOMIR_SIGN_PKCS11_PIN_FILE=$k/wrong-pin|the PIN in its file does not open the token vellomir-check (wrong PIN
wrong PIN through a pipe|$module $key VELLOMIR_SIGN_PKCS11_PIN_FILE=pipe:$k/wrong-pin|(wrong PIN
missing PIN file|$module $key VELLOMIR_SIGN_PKCS11_PIN_FILE=$k/missing|no readable PIN file: $k/missing
PIN on its final try|$flags VELLOMIR_CHECK_TOKEN_FLAGS=0x20000 $key $pin|the token vellomir-check reports its PIN on its final try
PIN locked|$flags VELLOMIR_CHECK_TOKEN_FLAGS=0x40000 $key $pin|the token vellomir-check reports its PIN locked
certificate of another key|$module $key $pin VELLOMIR_SIGN_PKCS11_CERTS=$k/stranger.pem|no certificate in $k/stranger.pem is the certificate of the key
certificate without the chain to its CA|$module $key $pin VELLOMIR_SIGN_PKCS11_CERTS=$k/signer.pem|the signing certificate does not lead to a trusted root through the chain given
certificate file without certificates|$module $key $pin VELLOMIR_SIGN_PKCS11_CERTS=$k/signer.key|$k/signer.key holds no certificate
token key, certificate expired|$module $key $pin VELLOMIR_SIGN_PKCS11_CERTS=$k/expired.pem|the signing certificate (CN = Vellomir release check expired) has expired: $expired_end
token key, certificate not valid yet|$module $key $pin VELLOMIR_SIGN_PKCS11_CERTS=$k/future.pem|the signing certificate (CN = Vellomir release check future) is not valid yet: not before $future_start
token key, certificate for TLS servers|$module $key $pin VELLOMIR_SIGN_PKCS11_CERTS=$k/server.pem|is not for code signing (extended key usage: TLS Web Server Authentication)
key file, certificate expired|$pfx/expired.pfx|the signing certificate (CN = Vellomir release check expired) has expired: $expired_end
key file, certificate not valid yet|$pfx/future.pfx|the signing certificate (CN = Vellomir release check future) is not valid yet: not before $future_start
key file, certificate for TLS servers|$pfx/server.pfx|is not for code signing (extended key usage: TLS Web Server Authentication)
time-stamping server not answering|$pfx/signer.pfx $tsa=http://127.0.0.1:1/|the time-stamping server http://127.0.0.1:1/ does not answer
time-stamping server answering a web page|$pfx/signer.pfx $tsa=${tsa_url}not-a-tsa|the time-stamping server ${tsa_url}not-a-tsa answers with something that is not a timestamp
second time-stamping server not answering|$pfx/signer.pfx $tsa=$tsa_url http://127.0.0.1:1/|the time-stamping server http://127.0.0.1:1/ does not answer
timestamp from an authority not trusted|$pfx/signer.pfx VELLOMIR_SIGN_TIMESTAMP_CA=$k/ca.pem VELLOMIR_SIGN_TIMESTAMP_URLS=$tsa_url|the timestamp from $tsa_url does not verify against $k/ca.pem
time-stamping server address not http|$pfx/signer.pfx $tsa=ftp://127.0.0.1/|begins with http:// or https://, not: ftp://127.0.0.1/
timestamps without a key|$tsa=$tsa_url|VELLOMIR_SIGN_TIMESTAMP_* time-stamp the Windows signatures: give a key
OpenPGP key missing|$gpg=0123456789ABCDEF0123456789ABCDEF01234567|no secret OpenPGP key 0123456789ABCDEF0123456789ABCDEF01234567 in $k/gnupg
OpenPGP key by a short id|$gpg=${good_gpg:24}|VELLOMIR_OPENPGP_KEY is the key's full fingerprint (40 hexadecimal digits), not: ${good_gpg:24}
OpenPGP key expired|$gpg=$expired_gpg|the OpenPGP key $expired_gpg has expired
OpenPGP key that cannot sign|$gpg=$certify_gpg|the OpenPGP key $certify_gpg cannot sign
OpenPGP wrong passphrase|VELLOMIR_OPENPGP_PASSPHRASE_FILE=$k/wrong-passphrase VELLOMIR_OPENPGP_KEY=$good_gpg|does not unlock the OpenPGP key $good_gpg (wrong passphrase)
OpenPGP wrong passphrase through a pipe|VELLOMIR_OPENPGP_PASSPHRASE_FILE=pipe:$k/wrong-passphrase VELLOMIR_OPENPGP_KEY=$good_gpg|(wrong passphrase)
OpenPGP key without passphrase, agent without it|VELLOMIR_OPENPGP_KEY=$good_gpg|does not sign without VELLOMIR_OPENPGP_PASSPHRASE_FILE
OpenPGP passphrase without a key|VELLOMIR_OPENPGP_PASSPHRASE_FILE=$k/passphrase|VELLOMIR_OPENPGP_PASSPHRASE_FILE is given without VELLOMIR_OPENPGP_KEY
repository not an address|VELLOMIR_REPOSITORY_URL=dl.example.org/vellomir $gpg=$good_gpg|the repository address VELLOMIR_REPOSITORY_URL 'dl.example.org/vellomir' is not an https:// address
repository over http|VELLOMIR_REPOSITORY_URL=http://dl.example.org/ $gpg=$good_gpg|'http://dl.example.org/' is not https: package managers fetch the public key from it
repository scheme in upper case|VELLOMIR_REPOSITORY_URL=HTTPS://dl.example.org/ $gpg=$good_gpg|must begin with https:// in lower case
repository host in upper case|VELLOMIR_REPOSITORY_URL=https://DL.Example.org/ $gpg=$good_gpg|must name its host in lower case (dl.example.org)
repository with a user|VELLOMIR_REPOSITORY_URL=https://me@dl.example.org/ $gpg=$good_gpg|holds a user name
repository with a query|VELLOMIR_REPOSITORY_URL=https://dl.example.org/?v=2 $gpg=$good_gpg|has a query or a fragment
repository with a fragment|VELLOMIR_REPOSITORY_URL=https://dl.example.org/vellomir#top $gpg=$good_gpg|has a query or a fragment
repository with a space|VELLOMIR_REPOSITORY_URL=https://dl.example.org/a b/ $gpg=$good_gpg|has a character that does not belong in it: ' '
repository with a dnf variable|VELLOMIR_REPOSITORY_URL=https://dl.example.org/\$basearch/ $gpg=$good_gpg|has a character that does not belong in it: '\$'
repository with an empty folder name|VELLOMIR_REPOSITORY_URL=https://dl.example.org//vellomir/ $gpg=$good_gpg|has an empty folder name
repository without a host|VELLOMIR_REPOSITORY_URL=https:///vellomir/ $gpg=$good_gpg|does not name a host
repository on port 0|VELLOMIR_REPOSITORY_URL=https://dl.example.org:0/ $gpg=$good_gpg|has port 0, which no one can reach
repository without an OpenPGP key|VELLOMIR_REPOSITORY_URL=https://dl.example.org/|VELLOMIR_REPOSITORY_URL needs VELLOMIR_OPENPGP_KEY: the repositories are published signed only
certificate expiring within 30 days|$pfx/soon.pfx|-:release: warning: the signing certificate (CN = Vellomir release check soon) expires in 10 days
token key, certificates from the token|$module $key $pin|-
token key, PIN through a pipe, certificates from a file|$module $key VELLOMIR_SIGN_PKCS11_PIN_FILE=pipe:$k/pin VELLOMIR_SIGN_PKCS11_CERTS=$k/chain.pem|-
token key, two time-stamping servers, OpenPGP key|$module $key $pin $tsa=$tsa_url $tsa_url $gpg=$good_gpg|-
repository with a port, no slash at its end|VELLOMIR_REPOSITORY_URL=https://dl.example.org:8443/vellomir $gpg=$good_gpg|-
repository on an IPv6 host, escapes in its path|VELLOMIR_REPOSITORY_URL=https://[2001:db8::1]/v%C3%A9llomir/ $gpg=$good_gpg|-
OpenPGP key, passphrase through a pipe, fingerprint in groups|VELLOMIR_OPENPGP_PASSPHRASE_FILE=pipe:$k/passphrase VELLOMIR_OPENPGP_KEY=$(sed 's/..../& /g' "$k/openpgp-good")|-
EOF
)

# run_signing_release SETTING...: the release with these settings in its
# environment (at most one of them a pipe).
run_signing_release() {
  local -a env=(env PATH="$shims:$PATH" TMPDIR="$work/tmp") pipe=()
  local setting
  for setting in "$@"; do
    if [[ ${setting#*=} == pipe:* ]]; then
      pipe=("${setting%%=*}" "${setting#*=pipe:}")
    else
      env+=("$setting")
    fi
  done
  if ((${#pipe[@]} > 0)); then
    run_program "${env[@]}" "${pipe[0]}"=<(cat "${pipe[1]}") "$clone/scripts/release" ${plan:+"$plan"} \
      "-DVELLOMIR_SITE=$site"
  else
    run_program "${env[@]}" "$clone/scripts/release" ${plan:+"$plan"} "-DVELLOMIR_SITE=$site"
  fi
}

while IFS='|' read -r what settings expected; do
  count=$((count + 1))
  fresh_dist -
  settings_list=()
  for word in $settings; do
    if [[ $word == *=* || ${#settings_list[@]} -eq 0 ]]; then
      settings_list+=("$word")
    else
      settings_list[-1]+=" $word"
    fi
  done
  start=$SECONDS
  plan=
  [[ $expected != - && $expected != -:* ]] || plan=--plan
  run_signing_release "${settings_list[@]}"
  judge "$what" - "$expected" $((SECONDS - start))
done <<< "$signing_cases"

# The private folder (the password's copy, the site check) is gone once the
# release ends.
equal "private folders left behind" "" "$(ls -A "$work/tmp")"

echo "$count cases"
finish refusals
