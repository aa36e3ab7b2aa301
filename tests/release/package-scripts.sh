#!/bin/bash
# The Linux package scripts refuse an operator's mistake before doing
# anything: one line naming the mistake, a non-zero status, no output file,
# and the staged root untouched.
#
#   package-scripts.sh
#
# Ends with "package scripts: ok" or the number of failures.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
packaging=$root/desktop/weblauncher/packaging
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-package-scripts.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
. "$here/../lib.sh"

# A staged root as far as the scripts look before refusing.
stage=$work/stage
mkdir -p "$stage/usr/bin" "$work/out"
printf '#!/bin/sh\n' > "$stage/usr/bin/vellomir"
chmod 755 "$stage/usr/bin/vellomir"
listing() { find "$stage" -printf '%M %T@ %s %P\n' | sort; }
before=$(listing)

echo "== refusals of build-deb and build-rpm"
# script|what|SOURCE_DATE_EPOCH|root|version|site|output|message part
while IFS='|' read -r script what epoch dir version site output message; do
  rm -rf "$work/out" && mkdir "$work/out"
  out=$work/out/$output
  set +e
  SOURCE_DATE_EPOCH=$epoch "$packaging/$script" "${dir/#STAGE/$stage}" "$version" "$site" "$out" \
    > "$work/stdout" 2> "$work/stderr"
  rc=$?
  set -e
  name="${script##*/} $what"
  ((rc != 0)) || fail "$name: should be refused"
  err=$(cat "$work/stderr")
  [[ $err == "${script##*/}: "*"$message"* && $err != *$'\n'* ]] ||
    fail "$name: one line saying '$message' expected" "$err"
  equal "$name: standard output" "" "$(cat "$work/stdout")"
  equal "$name: files written" "" "$(ls -A "$work/out")"
done << EOF
debian/build-deb|without SOURCE_DATE_EPOCH||STAGE|1.0|https://example.org/|v.deb|SOURCE_DATE_EPOCH
debian/build-deb|with a SOURCE_DATE_EPOCH not in seconds|yesterday|STAGE|1.0|https://example.org/|v.deb|SOURCE_DATE_EPOCH
debian/build-deb|without a staged launcher|1|$work/none|1.0|https://example.org/|v.deb|no staged install root
debian/build-deb|with a version dpkg refuses|1|STAGE|one|https://example.org/|v.deb|cannot name the package
debian/build-deb|with an empty site|1|STAGE|1.0||v.deb|site
debian/build-deb|with an output not a .deb|1|STAGE|1.0|https://example.org/|v.rpm|must be a .deb
debian/build-deb|with an output in a missing folder|1|STAGE|1.0|https://example.org/|none/v.deb|no folder
rpm/build-rpm|without SOURCE_DATE_EPOCH||STAGE|1.0|https://example.org/|v.rpm|SOURCE_DATE_EPOCH
rpm/build-rpm|without a staged launcher|1|$work/none|1.0|https://example.org/|v.rpm|no staged install root
rpm/build-rpm|with a '-' in the version|1|STAGE|1.0-2|https://example.org/|v.rpm|cannot name the package
rpm/build-rpm|with a version not starting with a digit|1|STAGE|v1.0|https://example.org/|v.rpm|cannot name the package
rpm/build-rpm|with an empty site|1|STAGE|1.0||v.rpm|site
rpm/build-rpm|with an output not an .rpm|1|STAGE|1.0|https://example.org/|v.deb|must be an .rpm
rpm/build-rpm|with an output in a missing folder|1|STAGE|1.0|https://example.org/|none/v.rpm|no folder
EOF
for script in debian/build-deb rpm/build-rpm; do
  set +e
  SOURCE_DATE_EPOCH=1 "$packaging/$script" "$stage" 1.0 > /dev/null 2> "$work/stderr"
  rc=$?
  set -e
  ((rc != 0)) && grep -qF "usage: ${script##*/}" "$work/stderr" ||
    fail "${script##*/} with two arguments: the usage line expected" "$(cat "$work/stderr")"
done
equal "the staged root after the refusals" "$before" "$(listing)"

finish "package scripts"
