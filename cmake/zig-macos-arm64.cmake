# Cross build of the macOS launcher's arm64 slice with Zig's C++ compiler
# (installed by scripts/install-deps):
#   cmake -S . -B build-macos-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos-arm64.cmake -DVELLOMIR_TESTS=OFF
set(VELLOMIR_MACOS_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
