# The stimulus set's origin, for the session log the programs write: the
# maker's line of the set's origin note (stimuli-origin.txt, "Made by: ...")
# and one SHA-256 over the thirteen pictures, the hex sums of the files in
# the order of their names, each followed by a newline, so that
#   sha256sum stimulus_*.bmp | cut -d' ' -f1 | sha256sum
# in the set's folder gives the same. Written at configure time as
# maskface_stimuli_origin.h; a changed picture or note configures again.
set(origin_note ${MASKFACE_STIMULI_DIR}/stimuli-origin.txt)
set(origin "no origin note")
if(EXISTS ${origin_note})
  file(STRINGS ${origin_note} origin_lines LIMIT_COUNT 1)
  if(origin_lines)
    list(GET origin_lines 0 origin)
    string(REGEX REPLACE "^Made by: " "" origin "${origin}")
  endif()
endif()
string(SUBSTRING "${origin}" 0 200 origin)
string(REPLACE "\\" "\\\\" origin "${origin}")
string(REPLACE "\"" "\\\"" origin "${origin}")

set(sums "")
set(watched ${origin_note})
foreach(name IN LISTS MASKFACE_STIMULUS_FILE_NAMES)
  set(picture ${MASKFACE_STIMULI_DIR}/${name})
  list(APPEND watched ${picture})
  if(EXISTS ${picture})
    file(SHA256 ${picture} sum)
    string(APPEND sums "${sum}\n")
  endif()
endforeach()
string(SHA256 set_sum "${sums}")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watched})

set(text "// Generated at configure time by cmake/stimuli_origin.cmake.
#pragma once
#define MASKFACE_STIMULI_ORIGIN \"${origin}\"
#define MASKFACE_STIMULI_SHA256 \"${set_sum}\"
")
set(header ${MASKFACE_STIMULI_ORIGIN_DIR}/maskface_stimuli_origin.h)
set(old_text "")
if(EXISTS ${header})
  file(READ ${header} old_text)
endif()
if(NOT old_text STREQUAL text)
  file(WRITE ${header} "${text}")
endif()
