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

set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig-c++)
set(CMAKE_CXX_COMPILER_TARGET ${zig_arch}-macos.11.0)
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/zig-ar CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/zig-ranlib CACHE FILEPATH "ranlib")
# No Xcode here: CMake must not look for an SDK or pass -arch/-isysroot.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "")

# Zig keeps the C++ library it builds for a target in its own cache. The
# launcher's own objects go through ccache when the environment names it
# (CMAKE_CXX_COMPILER_LAUNCHER): ccache knows a compiler by its file, and the
# wrapper's stays the same when Zig changes, so it is given the hash of the
# lock file the toolchain was installed from instead. Any other launcher is
# left out, not knowing Zig at all.
set(zig_launcher "")
if("$ENV{CMAKE_CXX_COMPILER_LAUNCHER}" MATCHES "(^|/)ccache$")
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/toolchain-dir
                  OUTPUT_VARIABLE zig_toolchain OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(NOT failed AND EXISTS "${zig_toolchain}/package-lock.json")
    file(SHA256 "${zig_toolchain}/package-lock.json" zig_pin)
    set(zig_launcher env "CCACHE_COMPILERCHECK=string:${zig_pin}" "$ENV{CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endif()
set(CMAKE_CXX_COMPILER_LAUNCHER "${zig_launcher}" CACHE STRING "" FORCE)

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
