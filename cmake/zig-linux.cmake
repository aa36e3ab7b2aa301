# Shared by the two Linux toolchain files, which set VELLOMIR_LINUX_ARCH
# (x86_64 or aarch64) first. Zig's C++ compiler builds against the oldest
# GNU C Library the released launcher supports, from its own copies of that
# library's interfaces, and links its own C++ library (LLVM's libc++) in:
# the program needs nothing of the system but the C library itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VELLOMIR_LINUX_ARCH})
# The oldest glibc the program may need: the README's table of systems and
# the release checks read it from this line.
set(VELLOMIR_GLIBC 2.17)

set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig/zig-c++)
set(CMAKE_CXX_COMPILER_TARGET ${VELLOMIR_LINUX_ARCH}-linux-gnu.${VELLOMIR_GLIBC})
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/zig/zig-ar CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/zig/zig-ranlib CACHE FILEPATH "ranlib")
include(${CMAKE_CURRENT_LIST_DIR}/zig/zig-launcher.cmake)
# Compiler checks compile only: linking a test program would build a whole
# C++ library for it.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Hardened as Debian's compiler builds programs (CMakeLists.txt adds the
# rest), but Zig's does not make position-independent programs unless asked.
# Stripped at the link, which also leaves `cmake --install --strip` with
# nothing to do for a processor the system's strip may not know.
set(VELLOMIR_HARDENED ON)
set(CMAKE_CXX_FLAGS_INIT "-fPIE")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-pie -s")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
