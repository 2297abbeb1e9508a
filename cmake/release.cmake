# The release a lab copies to its PC: maskface-<version>-win32.zip, holding
# one folder with the programs (and in english/ the English ones), the lab guide, the changes, the R script of the mixed
# models, the project's licence and the licence texts of the runtime libraries linked
# into the programs, and beside it its SHA-256 sum
# (maskface-<version>-win32.zip.sha256). Built by
#   cmake --build --preset windows --target package
# The programs go in exactly as built and tested (not stripped).
if(NOT MASKFACE_ON_WINDOWS)
  return()
endif()

set(release_programs maskface maskface-operator maskface-framelocked maskface-results
  maskface-timingcheck maskface-texts)
if(TARGET maskface-stimuli)
  list(APPEND release_programs maskface-stimuli)
endif()
install(TARGETS ${release_programs} RUNTIME DESTINATION .)
# The English programs, a translation (cmake/english_programs.cmake); the
# Norwegian ones beside them are the study's original.
install(TARGETS ${MASKFACE_ENGLISH_PROGRAMS} RUNTIME DESTINATION english)
# Their translation beside them: a lab's translator may start from it, and
# maskface-texts.exe checks it on the lab's PC.
install(FILES ${CMAKE_SOURCE_DIR}/texts/en.po DESTINATION english)
# The project's own licence (MIT) beside the programs, as LICENSE.txt so that
# Windows opens it with a double click.
install(FILES ${CMAKE_SOURCE_DIR}/docs/lab-guide.html DESTINATION .)
# The mixed models of the exported trials, for R (Rscript analysis/mixed_models.R).
install(FILES ${CMAKE_SOURCE_DIR}/analysis/mixed_models.R DESTINATION analysis)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
# What changed from one release to the next, as CHANGELOG.txt for the same reason.
install(FILES ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION . RENAME CHANGELOG.txt)

# licences/NAME in the zip, from the file that the cache variable names. A
# missing text stops only the release, not the build.
function(maskface_release_licence variable default description name)
  set(${variable} ${default} CACHE FILEPATH "${description}")
  set(text ${${variable}})
  if(EXISTS ${text})
    install(FILES ${text} DESTINATION licences RENAME ${name})
  else()
    install(CODE "message(FATAL_ERROR \"no licence text for licences/${name}: ${text} \
is missing; set ${variable}\")")
  endif()
endfunction()

# Linked into every program with -static: libgcc and libstdc++ (GPL 3 with the
# GCC Runtime Library Exception) and the mingw-w64 runtime (crt, mingwex, and
# winpthreads with a posix-thread compiler), whose parts ask that their notices
# travel with the binaries. Debian ships the texts with the toolchain; another
# build machine names its own copies in the cache variables.
if(MINGW)
  maskface_release_licence(MASKFACE_LICENCE_GCC /usr/share/doc/gcc-mingw-w64-base/copyright
    "Copyright and licence of GCC's runtime libraries, with the runtime library exception"
    gcc-runtime.txt)
  maskface_release_licence(MASKFACE_LICENCE_GPL3 /usr/share/common-licenses/GPL-3
    "The GNU General Public License, version 3" GPL-3.txt)
  maskface_release_licence(MASKFACE_LICENCE_MINGW /usr/share/doc/mingw-w64-i686-dev/copyright
    "Copyright and licences of the mingw-w64 runtime" mingw-w64-runtime.txt)
endif()
# maskface-stimuli has the stb image headers compiled in (public domain, or the MIT
# licence, whose notice must travel with the binary).
if(TARGET maskface-stimuli)
  maskface_release_licence(MASKFACE_LICENCE_STB /usr/share/doc/libstb-dev/copyright
    "Copyright and licence of the stb image headers" stb.txt)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME maskface)
set(CPACK_PACKAGE_VENDOR maskface)
# The name with the full version, and the entries' times, are set when the
# zip is made (cmake/release_package.cmake); this name is only a stand-in.
set(CPACK_PACKAGE_FILE_NAME maskface-${PROJECT_VERSION}-win32)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/release_package.cmake)
set(CPACK_MASKFACE_VERSION_HEADER ${MASKFACE_VERSION_HEADER})
set(CPACK_MASKFACE_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Once the files are staged, the programs are signed where a certificate is
# named (cmake/release_sign.cmake); once cpack has zipped them, the zip is
# written anew in an order and with modes of its own (cmake/release_repack.cmake),
# so that it is the same on every machine.
find_package(Python3 COMPONENTS Interpreter)
set(CPACK_MASKFACE_PYTHON ${Python3_EXECUTABLE})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/release_sign.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/release_repack.cmake)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# No source package: the source is the repository.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
