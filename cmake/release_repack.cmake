# Run by cpack after it has made the release zip (CPACK_POST_BUILD_SCRIPTS):
# writes the zip anew from the same staged files with cmake/release_zip.py, so
# that its bytes depend on the files alone: cpack takes the staged files in the
# file system's order and with their owners and modes as the umask made them,
# which differ from one machine to the next. The checksum file is made after
# this, from the zip written here.
if(NOT CPACK_MASKFACE_PYTHON)
  message(FATAL_ERROR "the release zip needs python3 (install it, or set Python3_EXECUTABLE)")
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  # The staged files are in the folder of the zip's name (CPACK_INCLUDE_TOPLEVEL_DIRECTORY).
  string(REGEX REPLACE "\\.zip$" "" folder "${zip}")
  if(NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "no staged folder ${folder} for ${zip}")
  endif()
  execute_process(COMMAND "${CPACK_MASKFACE_PYTHON}" "${CPACK_MASKFACE_SOURCE_DIR}/cmake/release_zip.py"
    "${folder}" "${zip}" "$ENV{SOURCE_DATE_EPOCH}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the release zip ${zip} could not be written")
  endif()
endforeach()
