# Writes the version header at build time, so that a program never names an
# older commit than the one it was built from. Run as
#   cmake -DSOURCE_DIR=... -DVERSION_NUMBER=1.2.3 -DOUTPUT=.../maskface_version.h [-DMARK=...]
#     -P write_version.cmake
# The version is the project's number, followed by the commit when the source
# is a git checkout of its own ("1.2.3+0123abcd4567"), with ".modified" when
# tracked files differ from that commit. Without git, or outside a checkout
# (a source archive), it is the number alone. The file is rewritten only when
# its text changes, so an unchanged version rebuilds nothing.

set(version "${VERSION_NUMBER}")
find_program(GIT_COMMAND git)
if(GIT_COMMAND)
  execute_process(COMMAND "${GIT_COMMAND}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
    RESULT_VARIABLE git_failed OUTPUT_VARIABLE git_top ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  # Only the project's own checkout counts, not one that merely holds it.
  if(NOT git_failed)
    file(REAL_PATH "${git_top}" git_top)
    file(REAL_PATH "${SOURCE_DIR}" source_top)
  endif()
  if(NOT git_failed AND git_top STREQUAL source_top)
    execute_process(COMMAND "${GIT_COMMAND}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
      RESULT_VARIABLE git_failed OUTPUT_VARIABLE commit ERROR_QUIET
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT git_failed AND commit)
      set(version "${version}+${commit}")
      execute_process(COMMAND "${GIT_COMMAND}" -C "${SOURCE_DIR}" status --porcelain
        --untracked-files=no
        RESULT_VARIABLE git_failed OUTPUT_VARIABLE changes ERROR_QUIET)
      if(NOT git_failed AND changes)
        string(APPEND version ".modified")
      endif()
    endif()
  endif()
endif()

# Programs built with a translation carry its mark after the version, as
# maskface-texts programs would write it (-DMARK=.texts-en-0123abcd4567).
if(DEFINED MARK)
  string(APPEND version "${MARK}")
endif()

set(text "// Generated at build time by cmake/write_version.cmake.
#ifndef MASKFACE_VERSION_H
#define MASKFACE_VERSION_H
#define MASKFACE_VERSION \"${version}\"
#endif
")
set(old_text "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old_text)
endif()
if(NOT old_text STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
