# Applied per target so that third-party code is never compiled with our flags.
function(vorn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 reports "a" + std::string as overlapping memcpy at -O2 (a known false positive).
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(VORNDB_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
