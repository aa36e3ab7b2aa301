# Wine end-to-end tests: the built launcher, run as it ships, in the build
# tree's fresh prefix, with stand-in browsers placed where real ones install.

# Stand-in browser and notice-box reader (Windows programs, run under Wine).
foreach(helper fake_browser notice_reader)
  add_executable(${helper}_windows_e2e ${helper}_windows_e2e.cc)
  target_compile_options(${helper}_windows_e2e PRIVATE ${VELLOMIR_WARNINGS})
  target_compile_definitions(${helper}_windows_e2e PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN)
  target_link_options(${helper}_windows_e2e PRIVATE -static -municode)
endforeach()
target_link_libraries(fake_browser_windows_e2e PRIVATE shell32)

set(e2e_scripts ${PROJECT_SOURCE_DIR}/scripts)

# Tests that run Wine in the shared prefix.
function(vellomir_wine_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wineprefix
    ENVIRONMENT "VELLOMIR_WINEPREFIX=${VELLOMIR_WINEPREFIX}")
endfunction()

set(e2e ${e2e_scripts}/e2e-windows.sh)
set(e2e_args $<TARGET_FILE:vellomir> $<TARGET_FILE:fake_browser_windows_e2e> "${VELLOMIR_SITE}")

vellomir_wine_test(wine_e2e_edge_launch ${e2e} edge-launch ${e2e_args})
vellomir_wine_test(wine_e2e_chrome_local_launch ${e2e} chrome-local-launch ${e2e_args})
vellomir_wine_test(wine_e2e_browser_choice ${e2e} browser-choice ${e2e_args})
vellomir_wine_test(wine_e2e_fallback ${e2e} fallback ${e2e_args})
vellomir_wine_test(wine_e2e_version ${e2e} version ${e2e_args} $<TARGET_FILE:vellomir_badsite>
                   "${VELLOMIR_VERSION}")
# These place stand-in browsers in the prefix or need it to hold none.
set_tests_properties(wine_e2e_edge_launch wine_e2e_chrome_local_launch wine_e2e_browser_choice
                     wine_e2e_fallback PROPERTIES RESOURCE_LOCK wineprefix)

# The notice boxes, shown on a private X server and read back; the prefix is
# copied while no stand-in browser is in it, hence the lock.
vellomir_wine_test(wine_e2e_notice_box ${e2e_scripts}/notice-box-windows.sh
                   $<TARGET_FILE:vellomir> $<TARGET_FILE:vellomir_badsite>
                   $<TARGET_FILE:notice_reader_windows_e2e> "${VELLOMIR_SITE}" ${CMAKE_BINARY_DIR})
set_tests_properties(wine_e2e_notice_box PROPERTIES RESOURCE_LOCK wineprefix)

# The shipped file itself; no Wine needed.
add_test(NAME windows_exe_checks
         COMMAND ${e2e_scripts}/exe-checks-windows.sh $<TARGET_FILE:vellomir>)
