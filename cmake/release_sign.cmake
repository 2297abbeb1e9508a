# Run by cpack once the release's files are staged and before they are zipped
# (CPACK_PRE_BUILD_SCRIPTS). With MASKFACE_SIGN_PFX naming a PKCS#12 file (the
# certificate with its key), every program is signed with osslsigncode
# (Authenticode, SHA-256); MASKFACE_SIGN_PASSWORD is that file's password, and
# MASKFACE_SIGN_TIMESTAMP_URL, if set, a timestamp server (RFC 3161) that
# vouches for the time of each signature. Without one the signature carries
# the release's time (SOURCE_DATE_EPOCH), so that signing the same programs
# with the same key again gives the same bytes.
#
# The password reaches osslsigncode through a file in a folder only this user
# can open, removed straight after, never on a command line (which other users
# can see) and never in the output.
set(pfx "$ENV{MASKFACE_SIGN_PFX}")
if(pfx STREQUAL "")
  return()
endif()
if(NOT EXISTS "${pfx}")
  message(FATAL_ERROR "MASKFACE_SIGN_PFX names ${pfx}, which does not exist")
endif()
find_program(OSSLSIGNCODE osslsigncode)
if(NOT OSSLSIGNCODE)
  message(FATAL_ERROR "signing needs osslsigncode (Debian's package osslsigncode)")
endif()

file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*.exe")
if(NOT programs)
  message(FATAL_ERROR "no programs to sign in ${CPACK_TEMPORARY_DIRECTORY}")
endif()

get_filename_component(secret_dir "${CPACK_TEMPORARY_DIRECTORY}/../.maskface-signing" ABSOLUTE)
file(REMOVE_RECURSE "${secret_dir}")
file(MAKE_DIRECTORY "${secret_dir}")
file(CHMOD "${secret_dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(password_file "${secret_dir}/password")
file(WRITE "${password_file}" "$ENV{MASKFACE_SIGN_PASSWORD}")

set(when -time "$ENV{SOURCE_DATE_EPOCH}")
if(NOT "$ENV{MASKFACE_SIGN_TIMESTAMP_URL}" STREQUAL "")
  set(when -ts "$ENV{MASKFACE_SIGN_TIMESTAMP_URL}")
endif()
set(problem "")
foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND "${OSSLSIGNCODE}" sign -pkcs12 "${pfx}" -readpass "${password_file}"
      -h sha256 -n maskface ${when} -in "${program}" -out "${program}.signed"
    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    set(problem "osslsigncode could not sign ${name}:\n${output}")
    file(REMOVE "${program}.signed")
    break()
  endif()
  file(RENAME "${program}.signed" "${program}")
  message(STATUS "signed ${name}")
endforeach()
file(REMOVE_RECURSE "${secret_dir}")
if(problem)
  message(FATAL_ERROR "${problem}")
endif()
