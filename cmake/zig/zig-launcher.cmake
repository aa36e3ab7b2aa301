# The compiler launcher of the Zig toolchain files (macOS and Linux). Zig
# keeps the C++ library it builds for a target in its own cache. The
# launcher's own objects go through ccache when the environment names it
# (CMAKE_CXX_COMPILER_LAUNCHER): ccache knows a compiler by its file, and the
# wrapper's stays the same when Zig changes, so it is given the hash of the
# lock file the toolchain was installed from instead. Any other launcher is
# left out, not knowing Zig at all.
set(zig_launcher "")
if("$ENV{CMAKE_CXX_COMPILER_LAUNCHER}" MATCHES "(^|/)ccache$")
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/zig --folder
                  OUTPUT_VARIABLE zig_toolchain OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(NOT failed AND EXISTS "${zig_toolchain}/package-lock.json")
    file(SHA256 "${zig_toolchain}/package-lock.json" zig_pin)
    set(zig_launcher env "CCACHE_COMPILERCHECK=string:${zig_pin}" "$ENV{CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endif()
set(CMAKE_CXX_COMPILER_LAUNCHER "${zig_launcher}" CACHE STRING "" FORCE)
