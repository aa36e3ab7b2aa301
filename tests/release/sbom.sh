#!/bin/bash
# The release's SBOM, as a scanner and an auditor read it:
#
#   - valid by CycloneDX's own strict validator (@cyclonedx/cyclonedx-library,
#     installed by scripts/install-deps), which refuses a document that breaks
#     the schema;
#   - it names each shipped file once, with its SHA-256 (sha256sum -c), and
#     every hash it holds, at any depth, is that of a file: a shipped one, one
#     inside a package (unpacked here by the packages' own tools), or NSIS's
#     stub and plug-ins;
#   - each program's runtime parts, with the versions of the toolchain in use
#     here (Debian's MinGW-w64 packages, Zig and its clang, NSIS, wixl) and a
#     licence for every component; the commit, site and version;
#   - scripts/sbom.py check, as the release runs it, refuses a stale hash, a
#     missing file, a file not shipped and a dropped licence.
#
# (That two clones give the same SBOM is reproducible.sh's check of dist/.)
#
#   sbom.sh DIST VERSION SITE COMMIT
#
# Ends with "sbom: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

(($# == 4)) || { echo "usage: sbom.sh DIST VERSION SITE COMMIT" >&2; exit 2; }
dist=$(cd "$1" && pwd) version=$2 site=$3 commit=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-sbom.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
# shellcheck source=../lib.sh
. "$here/../lib.sh"
sbom=$dist/$(output_name sbom "$version")
exe=$(output_name exe "$version") setup=$(output_name setup "$version") app=$(output_name app "$version")
zig=$("$root/cmake/zig/zig" --binary)

# The files the SBOM describes: all the release always makes, but itself and
# SHA256SUMS.
shipped_kinds=()
for kind in $(output_kinds); do [[ $kind == sbom || $kind == sums ]] || shipped_kinds+=("$kind"); done
shipped_args=()
for kind in "${shipped_kinds[@]}"; do shipped_args+=(--file "$kind=$(output_name "$kind" "$version")"); done

# --- the library's validator -----------------------------------------------------------
echo "== the SBOM by CycloneDX's validator"
validator=$("$here/sbom-validator/validator-dir")
validate() { NODE_PATH=$validator/node_modules node "$here/sbom-validator/validate.js" "$1"; }
if [[ ! -d $validator/node_modules/@cyclonedx/cyclonedx-library ]]; then
  fail "the SBOM validator is not installed in $validator: run scripts/install-deps"
else
  check "the SBOM is valid CycloneDX 1.6 (strict)" validate "$sbom"
  jq '.components[0].type = "package"' "$sbom" > "$work/invalid.json"
  check_fails() { ! "$@" > "$work/out" 2>&1; }
  check "the validator refuses a component of a type CycloneDX does not have" check_fails validate "$work/invalid.json"
fi

# --- files and hashes --------------------------------------------------------------------
echo "== the shipped files and their hashes"
equal "the SBOM's files are the shipped ones, each once" \
  "$(for kind in "${shipped_kinds[@]}"; do output_name "$kind" "$version"; done | sort)" \
  "$(jq -r '.components[].name' "$sbom" | sort)"
check "sha256sum -c of the SBOM's hashes in dist/" sh -c \
  "jq -r '.components[] | \"\\(.hashes[] | select(.alg == \"SHA-256\") | .content)  \\(.name)\"' '$sbom' |
    (cd '$dist' && sha256sum -c --strict)"

# Every file the SBOM could mean: the shipped ones, what the packages hold,
# NSIS's stub and plug-ins.
unpacked=$work/unpacked
mkdir -p "$unpacked"
for kind in "${shipped_kinds[@]}"; do
  name=$(output_name "$kind" "$version") into=$unpacked/$kind
  mkdir -p "$into"
  case $name in
  *.deb) dpkg-deb -x "$dist/$name" "$into" ;;
  *.rpm) (cd "$into" && rpm2cpio "$dist/$name" | cpio -idm --quiet) ;;
  *.msi) msiextract -C "$into" "$dist/$name" > /dev/null ;;
  *.zip) python3 -m zipfile -e "$dist/$name" "$into" ;;
  esac
done
nsis=$(makensis -HDRINFO | grep -o 'NSISDIR=[^,]*' | cut -d= -f2)
known=$( { find "$dist" "$unpacked" -type f -exec sha256sum {} +
  sha256sum "$nsis"/Stubs/* "$nsis"/Plugins/amd64-unicode/*; } | cut -c1-64 | sort -u)
equal "hashes in the SBOM that match no file" "" \
  "$(jq -r '.. | objects | select(has("hashes")) | "\(.hashes[].content) \(."bom-ref")"' "$sbom" |
    while read -r sum ref; do grep -qxF "$sum" <<< "$known" || echo "$ref $sum"; done)"
equal "vellomir.exe inside the three Windows packages is the shipped one" \
  "$(sha256sum < "$dist/$exe" | cut -c1-64) 3" \
  "$(jq -r '[.components[].components[] | select(.name == "vellomir.exe") | .hashes[0].content] |
    "\(unique | join(" ")) \(length)"' "$sbom")"

# --- the parts, their versions and licences ---------------------------------------------
echo "== the runtime parts and the toolchain"
debian_upstream() { local v; v=$(dpkg-query -W -f '${Version}' "$1"); v=${v#*:}; printf '%s\n' "${v%-*}"; }
gcc=$(debian_upstream g++-mingw-w64-x86-64-posix)
mingw=$(debian_upstream mingw-w64-x86-64-dev)
llvm=$("$zig" cc --version | sed -n 's/^clang version \([0-9.]*\).*/\1/p')
zig_version=$("$zig" version)
nsis_version=$(makensis -VERSION) nsis_version=${nsis_version#v} nsis_version=${nsis_version%-*}
wixl_version=$(wixl --version)
windows_parts="libgcc $gcc, libstdc++ $gcc, mingw-w64-crt $mingw, winpthreads $mingw"
linux_parts="libc++ $llvm, libc++abi $llvm, libunwind $llvm, compiler_rt $zig_version, glibc start-up files $zig_version"
expected=$(
  for kind in "${shipped_kinds[@]}"; do
    name=$(output_name "$kind" "$version")
    case $kind in
    exe) echo "$name: $windows_parts" ;;
    msi | msimachine) echo "$name vellomir.exe: $windows_parts" ;;
    setup) echo "$name vellomir.exe: $windows_parts" ;;
    deb | debarm64 | rpm | rpmarm64) echo "$name /usr/bin/vellomir: $linux_parts" ;;
    app) echo "$name Vellomir.app/Contents/MacOS/vellomir: libc++ $llvm, libc++abi $llvm, compiler_rt $zig_version" ;;
    esac
  done | sort)
parts() {
  jq -r '.components[] | .name as $file |
    (if .type == "application" and (.components[0].type == "library") then
       "\($file): \([.components[] | "\(.name) \(.version)"] | join(", "))"
     else empty end),
    (.components[] | select(.components) | "\($file) \(.name): \([.components[] | "\(.name) \(.version)"] | join(", "))")' \
    "$sbom" | sort
}
equal "each program's runtime parts and their versions" "$expected" "$(parts)"
equal "the setup program's NSIS parts and versions" \
  "$(printf 'lzma_solid-amd64-unicode %s\nnsDialogs.dll %s\nSystem.dll %s' "$nsis_version" "$nsis_version" "$nsis_version" | sort)" \
  "$(jq -r --arg f "$setup" '.components[] | select(.name == $f) | .components[] | select(.name != "vellomir.exe") |
    "\(.name) \(.version)"' "$sbom" | sort)"
equal "the tools and their versions" \
  "g++-mingw-w64-x86-64-posix $gcc, zig $zig_version, makensis $nsis_version, wixl $wixl_version" \
  "$(jq -r '[.metadata.tools.components[] | "\(.name) \(.version)"] | join(", ")' "$sbom")"
equal "components without a licence, a supplier or a version" "" \
  "$(jq -r '.. | objects | select(has("bom-ref")) |
    select((.licenses // []) == [] or (.supplier.name // "") == "" or (.version // "") == "") | ."bom-ref"' "$sbom")"
equal "package URLs of the Debian-built parts name Debian's packages at their versions" "" \
  "$(jq -r '.. | objects | select(.purl? // "" | startswith("pkg:deb/")) | .purl' "$sbom" |
    while IFS='@?' read -r package version_in _; do
      package=${package#pkg:deb/debian/} version_in=${version_in//%2B/+}
      [[ $(dpkg-query -W -f '${Version}' "$package") == "$version_in" ]] || echo "$package@$version_in"
    done)"
equal "the launcher: commit, site, version" "$commit $site $version" \
  "$(jq -r '.metadata.component | "\(.pedigree.commits[0].uid) \(.properties[] | select(.name == "vellomir:site") | .value) \(.version)"' "$sbom")"
app_sum=$(unzip -p "$dist/$app" Vellomir.app/Contents/MacOS/vellomir | sha256sum | cut -c1-64)
equal "the macOS program's hash" "$app_sum" \
  "$(jq -r --arg f "$app" '.components[] | select(.name == $f) | .components[0].hashes[0].content' "$sbom")"

# --- the release's own check --------------------------------------------------------------
echo "== scripts/sbom.py check, as the release runs it"
sbom_check() { python3 "$root/scripts/sbom.py" check "$1" --dist "$dist" "${shipped_args[@]}"; }
check "the release's SBOM passes the release's check" sbom_check "$sbom"
# Three entries a fault: what is planted, the jq edit, a part of the refusal.
faults=(
  "a stale hash" "(.components[] | select(.name == \"$exe\") | .hashes[0].content) |= (.[1:] + \"0\")"
  "$exe: the SBOM's SHA-256"
  "a missing file" "del(.components[] | select(.name == \"$app\"))" "$app is shipped but missing from the SBOM"
  "a file not shipped" '.components += [.components[0] | .name = "other.exe" | ."bom-ref" = "file:other.exe"]'
  "the SBOM names other.exe, which the release does not ship"
  "a licence dropped" "del(.components[0].components[0].licenses)" "names no licence"
  "a version dropped" "del(.components[1].components[0].version)" "has no version"
)
for ((i = 0; i < ${#faults[@]}; i += 3)); do
  what=${faults[i]} edit=${faults[i + 1]} message=${faults[i + 2]}
  jq "$edit" "$sbom" > "$work/planted.json"
  set +e
  sbom_check "$work/planted.json" > "$work/out" 2>&1
  rc=$?
  set -e
  status "$what: refused" 1 "$rc"
  grep -qF -- "$message" "$work/out" || fail "$what: the refusal does not say: $message" "$(cat "$work/out")"
done

finish sbom
