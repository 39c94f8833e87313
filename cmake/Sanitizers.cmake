# Checking builds. Flags go on every target we compile (the prebuilt test framework stays as it is),
# so what a test or fuzz target calls is instrumented all the way down.
set(VORNDB_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")
option(VORNDB_FUZZ "Build the libFuzzer targets in fuzz/ (clang)" OFF)

if(VORNDB_SANITIZE)
  # Any report stops the program, so a test or CI step that meets one fails.
  add_compile_options(-fsanitize=${VORNDB_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VORNDB_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Line numbers in reports at a fraction of the cost of full debug information.
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
endif()

if(VORNDB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VORNDB_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage feedback for libFuzzer from the libraries too; only the fuzz programs link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
