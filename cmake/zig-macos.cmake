# Shared by the two macOS toolchain files, which set VELLOMIR_MACOS_ARCH
# (arm64 or x86_64) first. Zig's C++ compiler builds for macOS against
# Apple's own headers and links with its own Mach-O linker; its output loads
# only the system's libSystem, the C++ library being linked in, and carries
# an ad-hoc signature made by the linker.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20.0)  # macOS 11, the oldest the launcher runs on
set(CMAKE_SYSTEM_PROCESSOR ${VELLOMIR_MACOS_ARCH})
if(VELLOMIR_MACOS_ARCH STREQUAL "arm64")
  set(zig_arch aarch64)
else()
  set(zig_arch x86_64)
endif()

set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig/zig-c++)
set(CMAKE_CXX_COMPILER_TARGET ${zig_arch}-macos.11.0)
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/zig/zig-ar CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/zig/zig-ranlib CACHE FILEPATH "ranlib")
# No Xcode here: CMake must not look for an SDK or pass -arch/-isysroot.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "")

include(${CMAKE_CURRENT_LIST_DIR}/zig/zig-launcher.cmake)

# Compiler checks compile only: linking a test program would build a whole
# C++ library for it.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Stripped like the Windows launcher: no symbol table, and with it no debug
# map naming the object files' folders.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-s")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
