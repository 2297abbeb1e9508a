# The English programs of the release (english/ in the zip): maskface.exe,
# maskface-operator.exe and maskface-framelocked.exe with texts/en.po's
# catalogue and its press-now picture, the version marked like that of any
# translation (".texts-en-" and the start of the catalogue's SHA-256), as
# maskface-texts programs would make them from the Norwegian ones. The
# catalogue and the picture are checked in as res/english/ (written by
# make_translation; a unit test proves them what the tools make of
# texts/en.po), since a cross build cannot run the tools' resource update.
# The pictures are the configured set's but for the press-now picture.
# Included by the top CMakeLists.txt in a Windows build.
set(english_resources ${CMAKE_SOURCE_DIR}/res/english)
set(english_files ${english_resources}/texts.cat ${english_resources}/stimulus_2001_press_now.bmp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${english_files})
file(SHA256 ${english_resources}/texts.cat english_sum)
string(SUBSTRING "${english_sum}" 0 12 english_sum)
set(MASKFACE_ENGLISH_MARK ".texts-en-${english_sum}")
maskface_marked_version_header(english ${MASKFACE_ENGLISH_MARK})

# The checked pictures and the resource script, with the English catalogue
# and picture in place of the Norwegian ones.
set(english_stimuli ${CMAKE_BINARY_DIR}/stimuli-english)
set(english_rc ${english_stimuli}/maskface.rc)
add_custom_command(OUTPUT ${english_rc}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${MASKFACE_CHECKED_STIMULI_DIR} ${english_stimuli}
  COMMAND ${CMAKE_COMMAND} -E copy ${english_files} ${english_stimuli}
  DEPENDS ${MASKFACE_STIMULI_RC} ${english_files}
  COMMENT "The English programs' pictures and texts"
  VERBATIM)

set(MASKFACE_ENGLISH_PROGRAMS)
foreach(program IN ITEMS maskface maskface-operator maskface-framelocked)
  set(target ${program}-english)
  if(program STREQUAL "maskface-operator")
    set(library maskface_operator_program)
    set(description "maskface masked faces experiment, operator build, English")
    set(icon OPERATOR_ICON)
  elseif(program STREQUAL "maskface-framelocked")
    set(library maskface_framelocked_program)
    set(description "maskface masked faces experiment, frame-locked build, English")
    set(icon)
  else()
    set(library maskface_participant_program)
    set(description "maskface masked faces experiment, English")
    set(icon)
  endif()
  maskface_executable(${target} ${library} "${description}" STIMULI_RC ${english_rc}
    FILE_NAME ${program}.exe MARKED_VERSION english ${icon})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${program}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/english)
  list(APPEND MASKFACE_ENGLISH_PROGRAMS ${target})
endforeach()
