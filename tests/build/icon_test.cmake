# The checked-in icon is what tools/icon/make_icon.py draws now: run as
#   cmake -DPYTHON=... -DGENERATOR=.../make_icon.py -DICON=.../maskface.ico [-DOPTIONS=--operator]
#     -DWORK=... -P icon_test.cmake
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(name "${ICON}" NAME)
execute_process(COMMAND "${PYTHON}" "${GENERATOR}" ${OPTIONS} "${WORK}/${name}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the icon generator failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/${name}" "${ICON}"
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${ICON} is not what the generator draws: run "
    "tools/icon/make_icon.py ${OPTIONS} res/${name} and commit the icon")
endif()
