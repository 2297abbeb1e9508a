# maskface_program_resources: rewrites the resources of copies of the released
# programs (tools/program_resources), for the lab tools' "programs" commands.
# Included by each tool that uses it; the first defines the library.
if(TARGET maskface_program_resources)
  return()
endif()
set(program_resources_dir ${CMAKE_CURRENT_LIST_DIR})
# With the reader of the programs' texts' catalogue (src/screens), whose
# press-now words the picture (drawn by stimulus_bitmaps) must show.
add_library(maskface_program_resources STATIC ${program_resources_dir}/version_info.cpp
  ${program_resources_dir}/resource_update.cpp ${program_resources_dir}/released_programs.cpp
  ${program_resources_dir}/press_now.cpp ${program_resources_dir}/../../src/screens/text_catalogue.cpp)
target_include_directories(maskface_program_resources PUBLIC ${program_resources_dir}
  ${program_resources_dir}/../../src)
target_link_libraries(maskface_program_resources PUBLIC stimulus_bitmaps)
maskface_warnings(maskface_program_resources)
