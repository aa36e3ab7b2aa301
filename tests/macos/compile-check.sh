#!/bin/bash
# Compiles the macOS branches of the launcher with clang, every warning an error, syntax and types only: no Mac is at hand,
# so this is what keeps a slip in an __APPLE__ branch from landing. Apple's
# own names come from apple_names.h; everything else from this host's headers.
#
#   compile-check.sh [SOURCE...]   (default: every source of the product a Mac builds)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
product=$root/desktop/weblauncher
cd "$root"

if (($# > 0)); then
  sources=("$@")
else
  mapfile -t sources < <(printf '%s\n' "$product"/*.cc | grep -v -e '_windows\.cc$' -e '_test\.cc$')
fi

flags=(-std=c++20 -fsyntax-only -Werror -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -Wsign-conversion -U__linux__ -U__linux -Ulinux -D__APPLE__ -D__MACH__
  -include "$here/apple_names.h" -I"$product")

failed=0
for source in "${sources[@]}"; do
  if ! clang++ "${flags[@]}" "$source"; then
    echo "FAIL: $source does not compile for macOS" >&2
    failed=1
  fi
done
((failed == 0)) || exit 1
echo "macOS branches: ${#sources[@]} sources compile"
