# The Windows resources of the project's programs, their statically linked
# runtimes, and the check that every Windows program has its resources.

# res/, wherever this file is included from.
get_filename_component(MASKFACE_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../res ABSOLUTE)

# The resources that every Windows program of the project carries: the
# application manifest (res/manifest.rc), the icon (res/icon.rc) and the
# version resource (maskface_version_resource, cmake/version.cmake) with the
# program's description, a short line that the file's properties and the Task Manager
# show. Each Windows executable target calls this once; elsewhere it does
# nothing, so that a tool built for the host too calls it unconditionally.
# maskface_check_windows_resources, called at the end of the top-level
# CMakeLists.txt, names any Windows program that does not.
#
# UTF8_CODE_PAGE gives a console tool the same manifest with UTF-8 as its ANSI
# code page (maskface_utf8_manifest below), so that its command line and its
# fopen calls take file names with any letters. Never for the participant
# programs: their texts are Windows-1252 and go through the system's ANSI calls.
#
# OPERATOR_ICON gives the operator build its own icon (res/icon-operator.rc).
#
# FILE_NAME and MARKED_VERSION go to maskface_version_resource (a program
# built with a translation).
function(maskface_windows_resources target description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "UTF8_CODE_PAGE;OPERATOR_ICON"
    "FILE_NAME;MARKED_VERSION" "")
  if(NOT MASKFACE_ON_WINDOWS)
    return()
  endif()
  set(version_options)
  if(arg_FILE_NAME)
    list(APPEND version_options FILE_NAME ${arg_FILE_NAME})
  endif()
  if(arg_MARKED_VERSION)
    list(APPEND version_options MARKED_VERSION ${arg_MARKED_VERSION})
  endif()
  maskface_version_resource(${target} "${description}" ${version_options})
  if(arg_UTF8_CODE_PAGE)
    maskface_utf8_manifest(rc manifest)
  else()
    set(rc ${MASKFACE_RESOURCES_DIR}/manifest.rc)
    set(manifest ${MASKFACE_RESOURCES_DIR}/maskface.manifest)
  endif()
  target_sources(${target} PRIVATE ${rc})
  # The resource compiler's output depends on the file the script includes.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS ${manifest})
  if(arg_OPERATOR_ICON)
    set(icon_rc ${MASKFACE_RESOURCES_DIR}/icon-operator.rc)
    set(icon ${MASKFACE_RESOURCES_DIR}/maskface-operator.ico)
  else()
    set(icon_rc ${MASKFACE_RESOURCES_DIR}/icon.rc)
    set(icon ${MASKFACE_RESOURCES_DIR}/maskface.ico)
  endif()
  target_sources(${target} PRIVATE ${icon_rc})
  set_source_files_properties(${icon_rc} TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS ${icon})
  if(MSVC)
    # The manifest comes from the resource script only; MSVC's linker would
    # embed one of its own beside it.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
  set_property(TARGET ${target} PROPERTY MASKFACE_WINDOWS_RESOURCES ON)
endfunction()

# res/maskface.manifest with one setting more, the process's ANSI code page
# UTF-8 (Windows 10 1903 and later; earlier versions ignore it and keep the
# system's code page), written into the build tree with its resource script.
# Sets rc_var to the script and manifest_var to the manifest.
function(maskface_utf8_manifest rc_var manifest_var)
  set(dir ${CMAKE_BINARY_DIR}/res)
  set(manifest ${dir}/maskface-utf8.manifest)
  set(rc ${dir}/manifest-utf8.rc)
  file(READ ${MASKFACE_RESOURCES_DIR}/maskface.manifest text)
  set(setting [=[
      <!-- UTF-8 as this program's ANSI code page: its command line, file names and
           fopen calls then hold any letter (Greek, Polish, ...), not only those of
           the system's code page. -->
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>
    </windowsSettings>]=])
  string(FIND "${text}" "    </windowsSettings>" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "res/maskface.manifest has no windowsSettings for the code page")
  endif()
  string(REPLACE "    </windowsSettings>" "${setting}" text "${text}")
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${text}" @ONLY)
  file(CONFIGURE OUTPUT ${rc} CONTENT
    "// The application manifest with UTF-8 as the ANSI code page, as resource 1\n// of type 24 (RT_MANIFEST).\n1 24 \"${manifest}\"\n")
  # The manifest is an input of configuring, so a change to it writes both anew.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${MASKFACE_RESOURCES_DIR}/maskface.manifest)
  set(${rc_var} ${rc} PARENT_SCOPE)
  set(${manifest_var} ${manifest} PARENT_SCOPE)
endfunction()

# Links the C and C++ runtimes into a Windows program, so that it runs on a
# lab PC with nothing installed beside it; elsewhere it does nothing.
function(maskface_static_runtime target)
  if(MINGW)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  elseif(MSVC)
    set_property(TARGET ${target} PROPERTY MSVC_RUNTIME_LIBRARY "MultiThreaded")
  endif()
endfunction()

# Stops the configuration if an executable target in folder dir or below
# has not called maskface_windows_resources.
function(maskface_check_windows_resources dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(has_resources ${target} MASKFACE_WINDOWS_RESOURCES)
    if(type STREQUAL "EXECUTABLE" AND NOT has_resources)
      message(FATAL_ERROR "${target} is a Windows program without the project's resources "
        "(the application manifest and the version resource): call "
        "maskface_windows_resources(${target} DESCRIPTION).")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    maskface_check_windows_resources(${subdir})
  endforeach()
endfunction()
