# Read by cpack when it makes the release zip (CPACK_PROJECT_CONFIG_FILE), so
# that what it takes from the build is that of the moment of packing:
# - the zip is named after the programs' full version, commit and ".modified"
#   included (maskface-1.1.0+0123abcd4567-win32.zip);
# - every entry of the zip carries the time of the commit (SOURCE_DATE_EPOCH,
#   unless the caller set it), so that the same commit gives the same zip byte
#   for byte. Outside a git checkout it is the time of the top CMakeLists.txt,
#   which a source archive keeps. The zip's DOS times are local times, so the
#   packing runs in UTC.
file(STRINGS "${CPACK_MASKFACE_VERSION_HEADER}" version_line REGEX "^#define MASKFACE_VERSION ")
if(NOT version_line MATCHES "\"([^\"]+)\"")
  message(FATAL_ERROR "no version in ${CPACK_MASKFACE_VERSION_HEADER}: build the programs first")
endif()
set(CPACK_PACKAGE_FILE_NAME "maskface-${CMAKE_MATCH_1}-win32")

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  find_program(GIT_COMMAND git)
  if(GIT_COMMAND AND CMAKE_MATCH_1 MATCHES "\\+")
    execute_process(COMMAND "${GIT_COMMAND}" -C "${CPACK_MASKFACE_SOURCE_DIR}" log -1 --format=%ct
      RESULT_VARIABLE git_failed OUTPUT_VARIABLE epoch ERROR_QUIET
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(git_failed)
      set(epoch "")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP "${CPACK_MASKFACE_SOURCE_DIR}/CMakeLists.txt" epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
set(ENV{TZ} UTC)
