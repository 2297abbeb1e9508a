# The version text that cmake/write_version.cmake writes, in each kind of
# source tree: a git checkout, the same with a tracked file changed, a source
# folder inside someone else's checkout, and a folder outside any checkout.
#   cmake -DSCRIPT=.../write_version.cmake -DWORK=scratch-folder -P write_version_test.cmake
# Exit code 77 (skipped) when git is not installed.

find_program(GIT_COMMAND git)
if(NOT GIT_COMMAND)
  message("git is not installed; skipped")
  cmake_language(EXIT 77)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(git dir)
  execute_process(COMMAND "${GIT_COMMAND}" -C "${dir}" -c user.name=test -c user.email=test@test
    ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "git ${ARGN} in ${dir}: ${err}")
  endif()
  set(git_out "${out}" PARENT_SCOPE)
endfunction()

# The version the script writes for a source folder.
function(version_of source result)
  set(header "${WORK}/maskface_version.h")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${source} -DVERSION_NUMBER=2.3.4
    -DOUTPUT=${header} -P "${SCRIPT}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the script failed for ${source}")
  endif()
  file(STRINGS "${header}" line REGEX "^#define MASKFACE_VERSION ")
  string(REGEX REPLACE "^#define MASKFACE_VERSION \"(.*)\"$" "\\1" version "${line}")
  set(${result} "${version}" PARENT_SCOPE)
endfunction()

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${what}: \"${actual}\", expected \"${expected}\"")
  else()
    message("${what}: ${actual}")
  endif()
endfunction()

# A checkout of its own: the number and the commit.
set(checkout "${WORK}/checkout")
file(MAKE_DIRECTORY "${checkout}/inner")
file(WRITE "${checkout}/CMakeLists.txt" "project(x)\n")
file(WRITE "${checkout}/inner/CMakeLists.txt" "project(y)\n")
git("${checkout}" init -q)
git("${checkout}" add .)
git("${checkout}" commit -q -m first)
git("${checkout}" rev-parse --short=12 HEAD)
set(commit "${git_out}")
version_of("${checkout}" version)
expect("checkout" "${version}" "2.3.4+${commit}")

# Untracked files (a build folder) leave it as it is; a changed tracked file
# marks it.
file(WRITE "${checkout}/untracked.txt" "x\n")
version_of("${checkout}" version)
expect("checkout with an untracked file" "${version}" "2.3.4+${commit}")
file(APPEND "${checkout}/CMakeLists.txt" "# changed\n")
version_of("${checkout}" version)
expect("checkout with a change" "${version}" "2.3.4+${commit}.modified")

# A source folder that is only part of another project's checkout has no
# commit of its own.
version_of("${checkout}/inner" version)
expect("folder inside another checkout" "${version}" "2.3.4")

# No checkout at all (an unpacked source archive): git may not look above it.
file(MAKE_DIRECTORY "${WORK}/archive")
set(ENV{GIT_CEILING_DIRECTORIES} "${WORK}")
version_of("${WORK}/archive" version)
expect("no checkout" "${version}" "2.3.4")

# The header is left alone when the version stays the same, so nothing that
# includes it is rebuilt.
execute_process(COMMAND touch -d @946684800 "${WORK}/maskface_version.h")
version_of("${WORK}/archive" version)
file(TIMESTAMP "${WORK}/maskface_version.h" after "%Y-%m-%d" UTC)
expect("header date after an unchanged version" "${after}" "2000-01-01")
