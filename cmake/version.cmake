# The programs' version: the number of project() with the commit the build
# came from (cmake/write_version.cmake), as the header maskface_version.h,
# which defines MASKFACE_VERSION. The header is brought up to date on every
# build, so a program never names an older commit than its own.
set(MASKFACE_VERSION_DIR ${CMAKE_BINARY_DIR}/version)
set(MASKFACE_VERSION_HEADER ${MASKFACE_VERSION_DIR}/maskface_version.h)
add_custom_target(maskface_version_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DVERSION_NUMBER=${PROJECT_VERSION}
    -DOUTPUT=${MASKFACE_VERSION_HEADER} -P ${CMAKE_CURRENT_LIST_DIR}/write_version.cmake
  BYPRODUCTS ${MASKFACE_VERSION_HEADER}
  VERBATIM)

# What a target links to include maskface_version.h.
add_library(maskface_version INTERFACE)
target_include_directories(maskface_version INTERFACE ${MASKFACE_VERSION_DIR})
add_dependencies(maskface_version maskface_version_header)

# A version header of its own whose version ends in `mark` (a translation's
# ".texts-en-0123abcd4567"), brought up to date on every build like the
# other, in version/NAME/; for the version resources of programs built with
# a translation.
function(maskface_marked_version_header name mark)
  set(header ${MASKFACE_VERSION_DIR}/${name}/maskface_version.h)
  add_custom_target(maskface_version_header_${name}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DVERSION_NUMBER=${PROJECT_VERSION}
      -DMARK=${mark} -DOUTPUT=${header} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_version.cmake
    BYPRODUCTS ${header}
    VERBATIM)
endfunction()

# Gives a Windows program its version resource (res/version.rc.in): the
# version, the product's name, what the program is and its file name, which
# the file's properties show and GetFileVersionInfoA reads. FILE_NAME names
# the program's file when it is not the target's name; MARKED_VERSION names
# a header of maskface_marked_version_header to take the version from.
function(maskface_version_resource target description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FILE_NAME;MARKED_VERSION" "")
  set(MASKFACE_TARGET ${target})
  set(MASKFACE_FILE_DESCRIPTION "${description}")
  set(MASKFACE_ORIGINAL_FILENAME "${target}${CMAKE_EXECUTABLE_SUFFIX}")
  if(arg_FILE_NAME)
    set(MASKFACE_ORIGINAL_FILENAME "${arg_FILE_NAME}")
  endif()
  set(dir ${MASKFACE_VERSION_DIR})
  set(header ${MASKFACE_VERSION_HEADER})
  if(arg_MARKED_VERSION)
    # The script beside its header: an include in quotes looks there first.
    set(dir ${MASKFACE_VERSION_DIR}/${arg_MARKED_VERSION})
    set(header ${dir}/maskface_version.h)
    add_dependencies(${target} maskface_version_header_${arg_MARKED_VERSION})
  endif()
  set(rc ${dir}/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/res/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  target_link_libraries(${target} PRIVATE maskface_version)
  # The resource compiler's output depends on the header the script includes.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS ${header})
endfunction()
