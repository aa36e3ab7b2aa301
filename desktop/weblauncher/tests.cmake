# Tests: GoogleTest built from source with the same compiler (so the MinGW
# build gets Windows test binaries), run by CTest; under a cross build CTest
# runs them through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(WIN32)
  # Every Windows test runs in one fresh Wine prefix of the build tree's own.
  set(VELLOMIR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(VELLOMIR_TEST_ENV "VELLOMIR_WINEPREFIX=${VELLOMIR_WINEPREFIX}")
  add_test(NAME wineprefix COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix ${VELLOMIR_WINEPREFIX})
  set_tests_properties(wineprefix PROPERTIES FIXTURES_SETUP wineprefix)
  set(platform_suffix windows)
else()
  set(platform_suffix posix)
endif()

file(GLOB all_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
set(core_tests ${all_tests})
list(FILTER core_tests EXCLUDE REGEX "_(posix|windows)_test\\.cc$")
set(host_tests ${all_tests})
list(FILTER host_tests INCLUDE REGEX "_${platform_suffix}_test\\.cc$")

function(vellomir_test name library)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vellomir_settings ${library} GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${VELLOMIR_WARNINGS})
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VELLOMIR_TEST_BIN=${CMAKE_CURRENT_BINARY_DIR};${VELLOMIR_TEST_ENV}")
  if(WIN32)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wineprefix)
  endif()
endfunction()

vellomir_test(core_tests weblauncher_core ${core_tests})
vellomir_test(host_tests weblauncher_host ${host_tests})
# Programs the host tests start as real children.
if(WIN32)
  add_executable(test_child test_child_windows.cc)
  target_link_libraries(test_child PRIVATE shell32)
  target_link_options(test_child PRIVATE -static)
else()
  add_executable(test_child test_child_posix.cc)
endif()
target_compile_options(test_child PRIVATE ${VELLOMIR_WARNINGS})
add_dependencies(host_tests test_child vellomir vellomir_badsite)

if(WIN32)
  include(${CMAKE_CURRENT_SOURCE_DIR}/tests_windows.cmake)
else()
  include(${CMAKE_CURRENT_SOURCE_DIR}/tests_posix.cmake)
endif()
