# The texts that travel with a release name the project's version: the lab
# guide says which version it describes, the changelog has a section for it,
# and the citation file cites it. Run as
#   cmake -DVERSION=1.2.3 -DGUIDE=.../lab-guide.html -DCHANGELOG=.../CHANGELOG.md
#     -DCITATION=.../CITATION.cff -P release_texts_test.cmake
file(READ "${GUIDE}" guide)
string(FIND "${guide}" "This guide describes <b>maskface ${VERSION}</b>" at)
if(at LESS 0)
  message(FATAL_ERROR "${GUIDE} does not say that it describes maskface ${VERSION}")
endif()
file(STRINGS "${CHANGELOG}" sections REGEX "^## ")
set(found OFF)
foreach(section IN LISTS sections)
  if(section MATCHES "^## ${VERSION}( |$)")
    set(found ON)
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "${CHANGELOG} has no section \"## ${VERSION}\"")
endif()
file(STRINGS "${CITATION}" cited REGEX "^version:")
if(NOT cited STREQUAL "version: \"${VERSION}\"")
  message(FATAL_ERROR "${CITATION} cites \"${cited}\", not version: \"${VERSION}\"")
endif()
