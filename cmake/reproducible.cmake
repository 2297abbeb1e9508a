# The same source gives the same Windows programs byte for byte, so that a
# lab can check a release against a second build of the same commit: the
# linker writes no time into the PE header (the header's checksum then follows
# from the content alone), and no path of the build machine reaches a program.
if(MINGW)
  add_link_options(LINKER:--no-insert-timestamp)
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
elseif(MSVC)
  add_compile_options(/Brepro)
  add_link_options(/Brepro)
endif()
