#!/bin/bash
# Checks the shipped vellomir.exe as a file: a 64-bit GUI program that needs
# nothing but Windows' own DLLs (and neither user32 nor shell32 at load
# time), carrying exactly the application icon group.
#
#   exe-checks.sh VELLOMIR_EXE
set -euo pipefail

exe=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-exe-checks.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# shellcheck source=../lib.sh
. "$(dirname "$0")/../lib.sh"

# --- PE header and imports ---------------------------------------------------
x86_64-w64-mingw32-objdump -p "$exe" > "$work/headers"
magic=$(awk '$1 == "Magic" { print $2 }' "$work/headers")
[[ $magic == 020b ]] || fail "not a PE32+ image" "expected Magic: 020b" "actual:         $magic"
subsystem=$(awk '$1 == "Subsystem" { print $2 }' "$work/headers")
[[ $subsystem == 00000002 ]] ||
  fail "not a Windows GUI program" "expected Subsystem: 00000002" "actual:             $subsystem"

# Every DLL named anywhere in the import tables, delay-loaded ones included.
mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/headers")
echo "imports: ${dlls[*]}"
((${#dlls[@]} > 0)) || fail "no import table found"
for dll in "${dlls[@]}"; do
  case ${dll,,} in
    user32.dll | shell32.dll) fail "$dll is imported; it must only be loaded when needed" ;;
    kernel32.dll | msvcrt.dll) ;;
    *) fail "$dll is imported; only KERNEL32.dll and msvcrt.dll (Windows' own) are expected" ;;
  esac
done

# --- resources -----------------------------------------------------------------
wrestool -l "$exe" | sed 's/ \[.*//' | sort > "$work/resources"
{
  echo "--type=14 --name=1 --language=1033"
  for i in 1 2 3 4 5 6 7 8; do echo "--type=3 --name=$i --language=1033"; done
} | sort > "$work/resources.expected"
if ! cmp -s "$work/resources.expected" "$work/resources"; then
  fail "resources: exactly icon group 1 and icons 1..8, all language 1033" \
    "$(diff "$work/resources.expected" "$work/resources" | sed 's/^/  /')"
fi

# Little-endian unsigned integer of $3 bytes at offset $2 in file $1.
uint() {
  local b v=0 i
  read -ra b < <(od -An -tu1 -v -j "$2" -N "$3" "$1" | tr -s ' \n' ' ')
  for ((i = $3 - 1; i >= 0; i--)); do v=$((v * 256 + ${b[i]:-0})); done
  echo "$v"
}
# Big-endian, as in PNG headers.
uint_be() {
  local b v=0 i
  read -ra b < <(od -An -tu1 -v -j "$2" -N "$3" "$1" | tr -s ' \n' ' ')
  for ((i = 0; i < $3; i++)); do v=$((v * 256 + ${b[i]:-0})); done
  echo "$v"
}

sizes=(16 20 24 32 40 48 64 256)
group=$work/group
wrestool -x --raw --type=14 --name=1 "$exe" > "$group"
count=$(uint "$group" 4 2)
[[ $(uint "$group" 2 2) == 1 && $count == "${#sizes[@]}" ]] ||
  fail "icon group: expected an icon directory of ${#sizes[@]} images" "actual: type $(uint "$group" 2 2), $count images"

for ((i = 0; i < count && i < ${#sizes[@]}; i++)); do
  want=${sizes[i]}
  entry=$((6 + 14 * i))
  width=$(uint "$group" "$entry" 1) height=$(uint "$group" $((entry + 1)) 1)
  bits=$(uint "$group" $((entry + 6)) 2) length=$(uint "$group" $((entry + 8)) 4)
  id=$(uint "$group" $((entry + 12)) 2)
  ((width == 0)) && width=256  # a 0 in the directory means 256
  ((height == 0)) && height=256
  if [[ $width != "$want" || $height != "$want" || $bits != 32 ]]; then
    fail "icon group entry $((i + 1))" "expected: ${want}x$want, 32 bits" \
      "actual:   ${width}x$height, $bits bits"
  fi
  image=$work/icon$id
  wrestool -x --raw --type=3 --name="$id" "$exe" > "$image"
  [[ $(stat -c %s "$image") == "$length" ]] ||
    fail "icon $id: the group says $length bytes, the resource holds $(stat -c %s "$image")"

  signature=$(od -An -tx1 -N 8 "$image" | tr -d ' \n')
  if ((want == 256)); then
    # PNG: IHDR width, height, bit depth 8, colour type 6 (RGBA).
    if [[ $signature != 89504e470d0a1a0a ]]; then
      fail "icon $id (${want}px) should be a PNG" "starts with: $signature"
    else
      got="$(uint_be "$image" 16 4)x$(uint_be "$image" 20 4) depth $(uint "$image" 24 1) type $(uint "$image" 25 1)"
      [[ $got == "256x256 depth 8 type 6" ]] ||
        fail "icon $id: PNG header" "expected: 256x256 depth 8 type 6" "actual:   $got"
    fi
  else
    # A DIB: BITMAPINFOHEADER, height doubled for the AND mask, 32 bits, BI_RGB.
    got="header $(uint "$image" 0 4), $(uint "$image" 4 4)x$(uint "$image" 8 4), $(uint "$image" 14 2) bits, compression $(uint "$image" 16 4)"
    [[ $got == "header 40, ${want}x$((2 * want)), 32 bits, compression 0" ]] ||
      fail "icon $id (${want}px) should be a 32-bit bitmap" \
        "expected: header 40, ${want}x$((2 * want)), 32 bits, compression 0" "actual:   $got"
  fi
done

# The group as Windows tools assemble it must read back as one valid .ico.
wrestool -x --type=14 --name=1 "$exe" > "$work/vellomir.ico"
icotool -l "$work/vellomir.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=\([0-9]*\).*/\1x\2@\3/p' \
  > "$work/ico"
printf '%s\n' 16x16@32 20x20@32 24x24@32 32x32@32 40x40@32 48x48@32 64x64@32 256x256@32 \
  > "$work/ico.expected"
cmp -s "$work/ico.expected" "$work/ico" ||
  fail "the assembled .ico lists other images" "expected: $(tr '\n' ' ' < "$work/ico.expected")" \
    "actual:   $(tr '\n' ' ' < "$work/ico")"

finish "$exe"
