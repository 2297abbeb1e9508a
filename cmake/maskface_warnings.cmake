# Own code is warning-free; the flags are set per target so that third-party
# code (GoogleTest, stb) keeps its own. Beyond -Wall -Wextra: a name that
# shadows another (a parameter named like a global would keep compiling, on the
# global, once deleted), a class with virtual functions and a plain destructor,
# a function hiding a base's overload, a function of no header that is not
# file-local, a cast that drops const, and an undefined name in #if.
function(maskface_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor
      -Woverloaded-virtual -Wmissing-declarations -Wcast-qual -Wundef -Wextra-semi)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # Conditions and branches that repeat each other, && and || that cannot differ.
      target_compile_options(${target} PRIVATE -Wduplicated-cond -Wduplicated-branches
        -Wlogical-op)
    endif()
  endif()
endfunction()
