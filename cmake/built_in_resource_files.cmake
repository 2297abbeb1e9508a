# Writes OUTPUT, a header of the files of the checked resource script in
# INPUT_DIR (maskface.rc and the files it names) as bytes, for a Windows tool
# that runs the program on the simulated desktop (src/platform/sim/
# resource_files.h). Run as cmake -P with INPUT_DIR and OUTPUT.
file(STRINGS ${INPUT_DIR}/maskface.rc script_lines)
set(names maskface.rc)
foreach(line IN LISTS script_lines)
  if(line MATCHES "^[0-9]+[ \t]+[A-Z]+[ \t]+\"([^\"]+)\"")
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()

set(arrays "")
set(table "")
set(index 0)
foreach(name IN LISTS names)
  file(READ ${INPUT_DIR}/${name} hex HEX)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(APPEND arrays "inline constexpr unsigned char kResourceFile${index}[] = {${bytes}};\n")
  string(APPEND table "    {\"${name}\", kResourceFile${index}, sizeof kResourceFile${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.new "// The checked resource script's files as bytes, written by
// cmake/built_in_resource_files.cmake.
#pragma once

#include <cstddef>

namespace sim {

struct BuiltInResourceFile {
    const char* name;
    const unsigned char* bytes;
    size_t size;
};

${arrays}
inline constexpr BuiltInResourceFile kBuiltInResourceFiles[] = {
${table}};

}  // namespace sim
")
# Rewritten only when it changes, so that the simulated desktop is compiled
# again only then.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
