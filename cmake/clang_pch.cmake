# How clang makes and reads the precompiled headers (the test programs' and
# the modules'), so that a clone in another folder finds them, and every
# compile that reads them, in the compiler cache.
#
# CMake's own command lines for clang name the header and the precompiled
# file by absolute path inside -Xclang arguments, which the cache's base_dir
# cannot make relative: every test file missed the cache in a second clone.
# As the driver's -include and -include-pch the cache rewrites both paths
# relative to the build folder, and knows the second for a precompiled
# header (it hashes its contents).
#
# The driver replaces "-include x" by x.pch when that file exists: with
# CMake's own extension that would be the header being made, read into its
# own rebuild; under another extension the driver finds nothing to swap in.
#
# A header the cache hands to a second clone was made in the first and names
# the first clone's files (the header CMake writes, the empty unit it
# compiles). Without their contents embedded, a compile that misses the
# cache in the second clone fails once the first clone is gone ("could not
# find file ... referenced by AST file"). No time stamp either: the cache
# hashes the header's bytes, and clang would otherwise compare the time
# stamps of files the second clone wrote later.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  return()
endif()
set(CMAKE_PCH_EXTENSION .clang-pch)
set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE>)
set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH
    -Xclang -emit-pch -Xclang -fno-pch-timestamp -Xclang -fmodules-embed-all-files
    -include <PCH_HEADER> -x c++-header)
