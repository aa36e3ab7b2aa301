#!/bin/bash
# The macOS application, checked as far as a machine without a Mac can:
# both programs built and linked against Apple's own headers with Zig's
# C++ compiler (every warning an error), made into Vellomir.app by
# build-app, and the zip inspected by app_check.py (entries and modes,
# Info.plist, icon sizes, architectures, macOS 11, libraries, every imported
# symbol against macOS 11's libSystem, signature and its executable segment,
# built-in texts, no build folder or user name). Then the faults planted by
# planted_faults, each of which the inspection must catch, and where
# scripts/install-deps puts the toolchain (toolchain.sh). No Mac program
# runs here.
#
#   check.sh                          builds (in build/macos-check) and checks
#   check.sh ZIP SITE VERSION EPOCH   checks a release's zip against its settings
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VELLOMIR_BUILD:-$root/build}/macos-check
. "$here/../lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-macos.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# Settings other than the defaults, so that the texts found come from them.
site='https://example.org/mac/app?from=desktop'
version=3.4.5~beta2
epoch=1767225600

# The build folders, the checkout and the user must not show in a program.
absent=("$root" "$build" "$work" "$VELLOMIR_ZIG_TOOLCHAIN" "${HOME:-/root}/" "/${USER:-root}/")

# Apple's stub of macOS 11's libSystem, as Zig ships it (in the library
# folder Zig names): what a program may import to start on the oldest macOS
# the app names.
zig_lib=$("$root/cmake/zig/zig" env | python3 -c 'import json, sys; print(json.load(sys.stdin)["lib_dir"])')
libsystem_stub=$zig_lib/libc/darwin/libSystem.11.tbd

# app_check ZIP [ABSENT...]: app_check.py on a zip, with this check's settings.
app_check() {
  python3 "$here/app_check.py" --libsystem "$libsystem_stub" "$1" "$site" "$version" "$epoch" "${@:2}"
}

build_slices() {
  local arch
  mkdir -p "$build"  # its logs go beside it, in a build folder a fresh checkout lacks
  for arch in arm64 x86_64; do
    echo "== building the macOS launcher for $arch"
    cmake -S "$root" -B "$build/$arch" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/zig-macos-$arch.cmake" -DVELLOMIR_TESTS=OFF \
      "-DVELLOMIR_SITE=$site" "-DVELLOMIR_VERSION=$version" > "$build.$arch.log" 2>&1 &&
      cmake --build "$build/$arch" -j 2 >> "$build.$arch.log" 2>&1 ||
      { cat "$build.$arch.log" >&2; echo "FAIL: the $arch build" >&2; exit 1; }
  done
}

# inspect WHAT ZIP: app_check.py's verdict, counted.
inspect() {
  local out
  if out=$(app_check "$2" "${absent[@]}" 2>&1); then
    printf '%s\n' "$out"
  else
    fail "$1" "$out"
  fi
}

# rezip FROM TO PYTHON: TO is FROM with the Python statement applied to each
# entry (`info`, `data`) of the zip.
rezip() {
  python3 - "$1" "$2" "$3" << 'PY'
import sys, zipfile
source, target, change = sys.argv[1:]
with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w") as zout:
    for info in zin.infolist():
        data = zin.read(info)
        exec(change)
        zout.writestr(info, data)
PY
}

# planted_program OUTPUT ARCH PYTHON [signed]: OUTPUT is the app's program
# (in $work/universal) with the Python statement applied to its ARCH slice
# (`data`, a bytearray; `mach`, app_check.py's Mach-O readers); with
# "signed", that slice is signed again as build-app signs it, so that the
# statement's change is the only fault.
planted_program() {
  local output=$1 arch=$2 change=$3 signed=${4:-} slice
  for slice in arm64 x86_64; do
    llvm-lipo-14 "$work/universal" -thin "$slice" -output "$work/slice.$slice"
  done
  python3 - "$here" "$work/slice.$arch" "$change" << 'PY'
import struct, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import app_check as mach
path, change = sys.argv[2:]
data = bytearray(open(path, "rb").read())
exec(change)
open(path, "wb").write(data)
PY
  [[ -z $signed ]] || python3 "$root/desktop/weblauncher/packaging/macos/bundle.py" sign \
    "$work/unpacked/Vellomir.app" app.vellomir.Vellomir "$work/slice.$arch"
  llvm-lipo-14 -create "$work/slice.arm64" "$work/slice.x86_64" -output "$output"
}

# Each planted fault must be caught, with the finding that names it.
planted_faults() {
  local good=$1 bad=$work/bad.zip thin=$work/thin name change expected out
  python3 -m zipfile -e "$good" "$work/unpacked"
  cp "$work/unpacked/Vellomir.app/Contents/MacOS/vellomir" "$work/universal"
  llvm-lipo-14 "$work/universal" -thin arm64 -output "$work/arm64"
  llvm-lipo-14 -create "$work/arm64" -output "$thin"
  # readlink's import renamed to mkfifoat's, a function of macOS 13, in the
  # dyld information and the symbol table alike.
  planted_program "$work/newer-import" arm64 \
    "_, _, off, size = mach.segment(data, '__LINKEDIT'); data[off:off + size] = data[off:off + size].replace(b'_readlink\0', b'_mkfifoat\0')" \
    signed
  # The hashes seal the program, not the signature: no signing again needed.
  planted_program "$work/short-exec-segment" arm64 \
    "struct.pack_into('>Q', data, mach.signature(data)[1][0] + 72, 4096)"
  local -a cases=(
    "the mode dropped in the zip"
    "if info.filename.endswith('MacOS/vellomir'): info.external_attr = 0o100644 << 16"
    "MacOS/vellomir: mode 100644"
    "one slice missing"
    "if info.filename.endswith('MacOS/vellomir'): data = open('$thin', 'rb').read()"
    "lipo lists ['arm64']"
    "the wrong bundle id"
    "if info.filename.endswith('Info.plist'): data = data.replace(b'app.vellomir.Vellomir', b'app.vellomir.Launcher')"
    "CFBundleIdentifier is 'app.vellomir.Launcher'"
    "the program changed after signing"
    "if info.filename.endswith('MacOS/vellomir'): data = data.replace(b'/mac/app?', b'/mac/apq?')"
    "page hash(es) do not match the program"
    "an import macOS 11 lacks"
    "if info.filename.endswith('MacOS/vellomir'): data = open('$work/newer-import', 'rb').read()"
    "arm64: imports _mkfifoat, which macOS 11's libSystem does not export"
    "the executable segment's limit changed"
    "if info.filename.endswith('MacOS/vellomir'): data = open('$work/short-exec-segment', 'rb').read()"
    "arm64: the code directory's executable segment is base 0x0, limit 0x1000"
    "a short version with pre-release text"
    "if info.filename.endswith('Info.plist'): import plistlib; plist = plistlib.loads(data); plist['CFBundleShortVersionString'] = '$version'; data = plistlib.dumps(plist)"
    "CFBundleShortVersionString '$version' is not in Apple's form"
  )
  for ((i = 0; i < ${#cases[@]}; i += 3)); do
    name=${cases[i]} change=${cases[i + 1]} expected=${cases[i + 2]}
    rezip "$good" "$bad" "$change"
    if out=$(app_check "$bad" 2>&1); then
      fail "planted fault not caught: $name" "$out"
    elif [[ $out != *"$expected"* ]]; then
      fail "planted fault caught for another reason: $name" "expected a finding with: $expected" "$out"
    else
      echo "caught: $name"
    fi
  done
}

# build-app refuses an operator's mistake in one line, writing nothing.
build_app_refusals() {
  local arm64=$build/arm64/desktop/weblauncher/vellomir x86_64=$build/x86_64/desktop/weblauncher/vellomir
  local what time a x v output message err rc
  # what|SOURCE_DATE_EPOCH|ARM64|X86_64|VERSION|OUTPUT|message part
  while IFS='|' read -r what time a x v output message; do
    rm -rf "$work/refused" && mkdir "$work/refused"
    set +e
    SOURCE_DATE_EPOCH=$time "$root/desktop/weblauncher/packaging/macos/build-app" "$a" "$x" "$v" \
      "$work/refused/$output" > "$work/refused.out" 2> "$work/refused.err"
    rc=$?
    set -e
    err=$(cat "$work/refused.err")
    ((rc != 0)) || fail "build-app $what: should be refused"
    [[ $err == "build-app: "*"$message"* && $err != *$'\n'* && ! -s $work/refused.out ]] ||
      fail "build-app $what: one line saying '$message' expected" "$err"
    [[ -z $(ls -A "$work/refused") ]] || fail "build-app $what: wrote $(ls -A "$work/refused")"
  done << EOF
without SOURCE_DATE_EPOCH||$arm64|$x86_64|1.0|v.zip|SOURCE_DATE_EPOCH
the slices swapped|$epoch|$x86_64|$arm64|1.0|v.zip|not a macOS arm64 program
a missing slice|$epoch|$arm64|$work/none|1.0|v.zip|not a macOS x86_64 program
a version with a '-'|$epoch|$arm64|$x86_64|1.0-2|v.zip|cannot name the app
an output not a .zip|$epoch|$arm64|$x86_64|1.0|v.tar|must be a .zip
an output in a missing folder|$epoch|$arm64|$x86_64|1.0|none/v.zip|no folder
EOF
  set +e
  err=$("$root/desktop/weblauncher/packaging/macos/build-app" "$arm64" "$x86_64" 1.0 2>&1)
  set -e
  [[ $err == "build-app: usage: build-app "* ]] || fail "build-app with three arguments: the usage line expected" "$err"
  echo "build-app: 7 mistakes tried"
}

if (($# == 4)); then
  zip=$1 site=$2 version=$3 epoch=$4
  inspect "$zip" "$zip"
  finish macos
  exit
fi
(($# == 0)) || { echo "usage: check.sh [ZIP SITE VERSION EPOCH]" >&2; exit 2; }

build_slices
echo "== making Vellomir.app"
zip=$work/Vellomir-$version-macos.zip
SOURCE_DATE_EPOCH=$epoch "$root/desktop/weblauncher/packaging/macos/build-app" \
  "$build/arm64/desktop/weblauncher/vellomir" "$build/x86_64/desktop/weblauncher/vellomir" \
  "$version" "$zip"
inspect "the application" "$zip"
# The signature reader, held to a signature it did not make.
check_linker=$(python3 "$here/app_check.py" --linker-signed "$build/arm64/desktop/weblauncher/vellomir" 2>&1) &&
  echo "$check_linker" || fail "the linker's own signature, read" "$check_linker"
planted_faults "$zip"
build_app_refusals
echo "== where the toolchain is installed (toolchain.sh)"
"$here/toolchain.sh" || fail "the toolchain's install (see above)"
finish macos
