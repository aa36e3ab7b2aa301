# Cross build of the released Linux launcher for aarch64 with Zig's C++ compiler
# (installed by scripts/install-deps):
#   cmake -S . -B build-linux-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-linux-aarch64.cmake -DVELLOMIR_TESTS=OFF
set(VELLOMIR_LINUX_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-linux.cmake)
