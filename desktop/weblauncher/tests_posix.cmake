# End-to-end runs of the built launcher with fake desktop programs on PATH.
# macOS would start real browsers and dialogs, so these run on the others only.
if(NOT APPLE)
  add_test(NAME e2e_launch
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/e2e_posix.sh launch
                   $<TARGET_FILE:vellomir> ${VELLOMIR_SITE})
  add_test(NAME e2e_badsite
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/e2e_posix.sh badsite
                   $<TARGET_FILE:vellomir_badsite>)
endif()
