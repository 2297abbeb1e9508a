# Own code is warning-free; the flags are set per target so that third-party
# code (GoogleTest, stb) keeps its own.
function(maskface_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  endif()
endfunction()
