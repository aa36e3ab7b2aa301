# Cross build of the released Linux launcher for x86_64 with Zig's C++ compiler
# (installed by scripts/install-deps):
#   cmake -S . -B build-linux-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-linux-x86_64.cmake -DVELLOMIR_TESTS=OFF
set(VELLOMIR_LINUX_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-linux.cmake)
