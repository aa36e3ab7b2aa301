#!/bin/bash
# Where scripts/install-deps puts the Zig toolchain, with a stand-in npm
# that installs a stand-in zig, slowly: two installs at once leave one whole
# toolchain in the user's cache folder, named by the lock file, and nothing
# half made; the next install does nothing; another lock file gets a folder
# of its own; a folder named by VELLOMIR_ZIG_TOOLCHAIN is used instead. The
# compiler wrappers run the zig of the folder the install used, and the zig
# program's path in that folder is written in cmake/zig/zig alone.
#
#   toolchain.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-toolchain.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
# shellcheck source=../lib.sh
. "$here/../lib.sh"
unset VELLOMIR_ZIG_TOOLCHAIN
# The release checks' SBOM validator: a folder of the test's own that
# install-deps takes for installed, so that the stand-in npm installs Zig only.
export VELLOMIR_SBOM_VALIDATOR=$work/sbom-validator
mkdir -p "$VELLOMIR_SBOM_VALIDATOR"
cp "$root/tests/release/sbom-validator/package-lock.json" "$VELLOMIR_SBOM_VALIDATOR/"

# The install script and the toolchain's folder beside a copy of the lock
# file, so that the lock can change.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/cmake" "$tree/tests/release" "$work/bin"
cp "$root/scripts/install-deps" "$root/scripts/cache-dir" "$tree/scripts/"
cp -r "$root/cmake/zig" "$tree/cmake/"
cp -r "$root/tests/release/sbom-validator" "$tree/tests/release/"
# The stand-in npm counts its installs in $work/installs; it puts its zig
# where the wrapper looks.
cat > "$work/bin/npm" << EOF
#!/bin/sh
zig=\$(VELLOMIR_ZIG_TOOLCHAIN=\$PWD "$tree/cmake/zig/zig" --binary)
mkdir -p "\${zig%/*}"
sleep 1
printf '#!/bin/sh\\necho "zig \$*"\\n' > "\$zig"
chmod 755 "\$zig"
echo "\$PWD" >> "$work/installs"
EOF
chmod 755 "$work/bin/npm"
: > "$work/installs"
export PATH=$work/bin:$PATH XDG_CACHE_HOME=$work/cache
toolchains=$XDG_CACHE_HOME/vellomir/macos-toolchain

install() { "$tree/scripts/install-deps" > /dev/null; }
installs() { wc -l < "$work/installs"; }
folders() { find "$toolchains" -mindepth 1 -maxdepth 1 2> /dev/null | LC_ALL=C sort; }

echo "== two installs at once"
install & first=$!
install || fail "the second install failed"
wait "$first" || fail "the first install failed"
folder=$("$tree/cmake/zig/zig" --folder)
equal "the folders in the cache after two installs at once" "$folder" "$(folders)"
check "the installed lock file is the checkout's" cmp "$tree/cmake/zig/package-lock.json" "$folder/package-lock.json"
equal "the wrapper runs the installed zig" "zig c++ -c x.cc" "$("$tree/cmake/zig/zig-c++" -Wl,-v -c x.cc)"

echo "== the next install"
before=$(installs)
install
equal "installs by npm when the toolchain is there already" "$before" "$(installs)"

echo "== another lock file"
sed -i 's/"version": "0.11.0"/"version": "0.12.0"/' "$tree/cmake/zig/package-lock.json"
other=$("$tree/cmake/zig/zig" --folder)
[[ $other != "$folder" ]] || fail "another lock file names the same folder: $other"
install
equal "the folders after another lock file" "$(printf '%s\n' "$folder" "$other" | LC_ALL=C sort)" "$(folders)"

echo "== a folder named by hand"
VELLOMIR_ZIG_TOOLCHAIN=$work/mine install
check "the toolchain in the folder named" test -x "$(VELLOMIR_ZIG_TOOLCHAIN=$work/mine "$tree/cmake/zig/zig" --binary)"
equal "the wrapper runs that folder's zig" "zig ar t x.a" \
  "$(VELLOMIR_ZIG_TOOLCHAIN=$work/mine "$tree/cmake/zig/zig-ar" t x.a)"

echo "== the zig program's path"
# As the wrapper writes it: below the folder, whatever the folder is.
path=$(VELLOMIR_ZIG_TOOLCHAIN=. "$root/cmake/zig/zig" --binary)
equal "the files writing the zig program's path (${path#./})" cmake/zig/zig \
  "$(git -C "$root" grep -l -F -e "${path#./}" || true)"

finish toolchain
