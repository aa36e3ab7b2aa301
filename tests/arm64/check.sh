#!/bin/bash
# The ARM64 Linux launcher, built as the release builds it (Zig, glibc 2.17),
# with its unit tests and end-to-end checks, run here under qemu-user through
# CTest (CMAKE_CROSSCOMPILING_EMULATOR). Their child programs are native
# stand-ins: an emulated program can start native programs only.
#
#   VELLOMIR_BUILD   the folder holding arm64/ (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELLOMIR_BUILD:-$root/build}/arm64
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
"$root/scripts/need-tools" "${arm64_runner[0]}" cmake c++
[[ -e ${arm64_runner[2]}/lib/ld-linux-aarch64.so.1 ]] ||
  { echo "arm64: no ARM64 C library in ${arm64_runner[2]}: run scripts/install-deps" >&2; exit 1; }

# Compiled through the release checks' compiler cache, which later runs
# find filled.
share_compiler_cache
emulator=$(IFS=';' && echo "${arm64_runner[*]}")
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/zig-linux-aarch64.cmake" "-DCMAKE_CROSSCOMPILING_EMULATOR=$emulator" "$@"
cmake --build "$build" -j "$(nproc 2> /dev/null || echo 2)"
ctest --test-dir "$build" --output-on-failure -j 2
