# Cross build of the macOS launcher's x86_64 slice with Zig's C++ compiler
# (installed by scripts/install-deps):
#   cmake -S . -B build-macos-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos-x86_64.cmake -DVELLOMIR_TESTS=OFF
set(VELLOMIR_MACOS_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
