#!/bin/bash
# The runtime code the static link puts into vellomir.exe, read from its link
# map, is all named in the notices the Windows package installs beside it,
# with the notice its licence asks for:
#
#   - winpthreads: its own notice;
#   - MinGW-w64's start-up code and C runtime helpers: the project's notice;
#     and for the parts under other licences (gdtoa's number conversion, the
#     printf family's formatting, getopt, Sun's math functions), theirs;
#   - GCC's runtime libraries: the GCC Runtime Library Exception, named;
#   - nothing else but the program's own objects and import stubs, which
#     hold no code.
#
#   runtime-notices.sh LINK_MAP NOTICES
set -euo pipefail
export LC_ALL=C

(($# == 2)) || { echo "usage: runtime-notices.sh LINK_MAP NOTICES" >&2; exit 2; }
map=$1 notices=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-runtime-notices.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
. "$(dirname "$0")/../lib.sh"

# Every input the linker took from the toolchain: "archive(member)" or an
# object file, by base name.
sed -n '/^Archive member included/,/^Discarded input sections/p' "$map" |
  grep -oE '^/[^ ]+\.(a\([^)]*\)|o)' | sed 's|.*/||' | sort -u > "$work/inputs"
[[ -s $work/inputs ]] || { fail "no toolchain input in the link map $map"; finish "runtime notices"; }

# needs WHAT TEXT: the notices hold the text.
needs() { grep -qF -- "$2" "$notices" || fail "vellomir.exe holds $1, but the notices lack: $2"; }

declare -A seen=()
while read -r input; do
  archive=${input%%(*} member=${input#*(}
  member=${member%)}
  case $archive in
  # Import libraries: stubs naming a DLL's function, no code.
  lib*.a) [[ $member =~ ^lib[a-z0-9_]+(s[0-9]+|_defs[0-9]+|h|t)\.o$ ]] && continue ;;
  esac
  case $archive in
  libpthread.a | libwinpthread.a) seen[winpthreads]=1 ;;
  libstdc++.a | libsupc++.a | libgcc.a | libgcc_eh.a | crtbegin.o | crtend.o) seen[gcc]=1 ;;
  crt2u.o | crt2.o | libmingw32.a | libmingwex.a | libmsvcrt.a)
    seen[mingw]=1
    # Parts of MinGW-w64's runtime under licences of their own.
    case $member in
    *-gdtoa.o | *-dtoa.o | *-g_*fmt.o | *-gethex.o | *-gmisc.o | *-hd_init.o | *-hexnan.o | \
      *-misc.o | *-smisc.o | *-strtod*.o | *-strtof.o | *-strtopx.o | *-sum.o | *-ulp.o | *-qnan.o)
      needs "gdtoa's $member" "David M. Gay" ;;
    *-mingw_pformat*.o | *-mingw_*printf*.o) needs "the printf family's $member" "Keith Marshall" ;;
    *-getopt.o) needs "$member" "Todd C. Miller" ;;
    *-s_erf*.o | *-sf_erf*.o | *-e_fmod*.o | *-e_pow*.o | *-e_remainder*.o) needs "$member" "Sun Microsystems" ;;
    esac
    ;;
  *) fail "vellomir.exe holds $input, which the notices do not cover" ;;
  esac
done < "$work/inputs"

[[ -z ${seen[winpthreads]:-} ]] || needs "winpthreads" "Copyright (c) 2011 mingw-w64 project"
[[ -z ${seen[winpthreads]:-} ]] || needs "winpthreads" "(C) 2010 Lockless Inc."
[[ -z ${seen[mingw]:-} ]] || needs "MinGW-w64's runtime" "Copyright (c) 2009, 2010 by the mingw-w64 project"
[[ -z ${seen[gcc]:-} ]] || needs "GCC's runtime libraries" "GCC Runtime Library Exception"
echo "runtime parts in vellomir.exe: ${!seen[*]}"
finish "runtime notices"
