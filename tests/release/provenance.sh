#!/bin/bash
# The signed release's provenance and SBOM, checked as README.md's
# "Checking a download" tells users to, with its commands as written:
#
#   - gpgv verifies the statement with the published key, and every file it
#     names has that SHA-256; it names every file of the release but
#     SHA256SUMS and the signatures that come after it, the commit, the
#     settings, the toolchain and the steps that named each file;
#   - refused after one changed byte in a shipped file, in the SBOM or in the
#     statement, and when another key signed the statement;
#   - the README's listing of the SBOM's parts names the Windows runtime.
#
#   provenance.sh DIST VERSION SITE COMMIT
#
# Ends with "provenance: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

(($# == 4)) || { echo "usage: provenance.sh DIST VERSION SITE COMMIT" >&2; exit 2; }
dist=$(cd "$1" && pwd) version=$2 site=$3 commit=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-provenance.XXXXXX")
other_home=$work/other-gnupg
cleanup() {
  [[ ! -d $other_home ]] || GNUPGHOME=$other_home gpgconf --kill gpg-agent 2> /dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
# shellcheck source=../lib.sh
. "$here/../lib.sh"
statement=$(output_name provenance "$version") signature=$(output_name provsig "$version")
sbom=$(output_name sbom "$version") exe=$(output_name exe "$version")

# The README's commands for the key, the provenance and the SBOM, in the
# order shown, the version filled in.
readme_commands=$work/readme-commands
sed -n '/^## Checking a download/,/^## /p' "$root/README.md" |
  grep -E '^    (gpg --dearmor|.*\.intoto\.json|.*\.cdx\.json)' | sed 's/^    //; s/<version>/'"$version"'/g' \
  > "$readme_commands"
equal "the README shows the key's, the provenance's and the SBOM's commands" 5 "$(wc -l < "$readme_commands")"

# as_user FOLDER: the README's commands, run in FOLDER (a copy of dist/).
as_user() { (cd "$1" && bash -e "$readme_commands"); }
copy() { rm -rf "${work:?}/$1" && cp -a "$dist" "$work/$1" && printf '%s\n' "$work/$1"; }
# change_byte FILE: one byte in the middle of FILE, changed in place.
change_byte() {
  local size
  size=$(stat -c %s "$1")
  python3 -c 'import sys; p, at = sys.argv[1], int(sys.argv[2]); d = bytearray(open(p, "rb").read()); d[at] ^= 1; open(p, "wb").write(d)' \
    "$1" "$((size / 2))"
}

echo "== the provenance, as users verify it"
check "the README's commands verify the signed release" as_user "$(copy good)"
as_user "$work/good" > "$work/user.out" 2>&1 || true
grep -qE "^$exe: libstdc\+\+ [0-9.]+ \(GPL-3.0-or-later WITH GCC-exception-3.1\)\$" "$work/user.out" ||
  fail "the README's listing of the SBOM names no libstdc++ in $exe" "$(cat "$work/user.out")"

sums=$(output_name sums "$version") sums_signature=$(output_name sumssig "$version")
equal "the statement names every file but $sums, its signature and itself" \
  "$(cd "$dist" && find . -type f | sed 's|^\./||' | grep -vxF -e "$sums" -e "$sums_signature" -e "$statement" -e "$signature" | sort)" \
  "$(jq -r '.subject[].name' "$dist/$statement" | sort)"
equal "the statement's kind and predicate" "https://in-toto.io/Statement/v1 https://slsa.dev/provenance/v1" \
  "$(jq -r '"\(._type) \(.predicateType)"' "$dist/$statement")"
equal "the statement's commit and settings" "$commit $site $version" \
  "$(jq -r '.predicate.buildDefinition.externalParameters | "\(.commit) \(.settings.VELLOMIR_SITE) \(.settings.VELLOMIR_VERSION)"' "$dist/$statement")"
equal "the statement's toolchain is the SBOM's" \
  "$(jq -r '.metadata.tools.components[] | "\(.name) \(.version)"' "$dist/$sbom")" \
  "$(jq -r '.predicate.buildDefinition.resolvedDependencies[] | select(.annotations) | "\(.name) \(.annotations.version)"' "$dist/$statement")"
# Each file the release made, and the SBOM, named by a step's command
# (vellomir.exe by the steps that sign it and build the packages of it).
for kind in exe deb debarm64 rpm rpmarm64 app msi msimachine setup sbom; do
  name=$(output_name "$kind" "$version")
  jq -e --arg f "$name" '[.predicate.runDetails.byproducts[] | select(.annotations.files // [] | index($f))] | length > 0' \
    "$dist/$statement" > /dev/null || fail "no step of the statement names $name"
done
for step in build-windows build-native build-aarch64 build-app build-msi build-setup sbom; do
  jq -e --arg s "step:$step" '[.predicate.runDetails.byproducts[].name] | index($s)' "$dist/$statement" > /dev/null ||
    fail "the statement lists no step $step"
done

echo "== refused"
# Each row: what is wrong, and how it is made so in a copy.
spoil_file() { change_byte "$1/$exe"; }
spoil_sbom() { change_byte "$1/$sbom"; }
spoil_statement() { change_byte "$1/$statement"; }
spoil_key() {
  mkdir -m 700 "$other_home"
  GNUPGHOME=$other_home gpg --batch --quiet --passphrase '' --quick-gen-key "Another <other@example.org>" rsa2048 sign 1d
  GNUPGHOME=$other_home gpg --batch --yes --armor --detach-sign --output "$1/$signature" "$1/$statement"
}
for spoil in "file:a changed byte in $exe" "sbom:a changed byte in the SBOM" \
  "statement:a changed byte in the statement" "key:the statement signed by another key"; do
  folder=$(copy "${spoil%%:*}")
  "spoil_${spoil%%:*}" "$folder"
  if as_user "$folder" > "$work/refused.out" 2>&1; then
    fail "${spoil#*:}: the README's commands pass" "$(cat "$work/refused.out")"
  fi
done

finish provenance
