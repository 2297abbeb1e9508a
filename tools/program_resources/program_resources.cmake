# maskface_program_resources: rewrites the resources of copies of the released
# programs (tools/program_resources), for the lab tools' "programs" commands.
# Included by each tool that uses it; the first defines the library.
if(TARGET maskface_program_resources)
  return()
endif()
set(program_resources_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(maskface_program_resources STATIC ${program_resources_dir}/version_info.cpp
  ${program_resources_dir}/resource_update.cpp ${program_resources_dir}/released_programs.cpp)
target_include_directories(maskface_program_resources PUBLIC ${program_resources_dir})
maskface_warnings(maskface_program_resources)
