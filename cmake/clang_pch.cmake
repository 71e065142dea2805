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
# A header the cache hands to a second clone was made in the first, so the
# paths it names must be the same in every clone: its own compile reads
# copies of CMake's two files (the header CMake writes, the empty unit it
# compiles) from a folder outside the checkout, the user's one for all clones
# (cmake/pch_shared_copy.sh); dorvek_makes_clang_pch(<target>) for each target
# that makes a header. Their contents are embedded too, so that a unit still
# compiles after that folder was cleared (ninja then makes the header again,
# which writes the copies again). No time stamp either: the cache hashes the
# header's bytes, and clang would otherwise compare the time stamps of files
# a second clone wrote later.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(pch_shared_default "$ENV{XDG_CACHE_HOME}/dorvek/precompiled-headers")
else()
  set(pch_shared_default "$ENV{HOME}/.cache/dorvek/precompiled-headers")
endif()
set(DORVEK_PCH_SHARED_DIR "${pch_shared_default}" CACHE PATH
    "Where clang's precompiled headers are compiled from, one folder for every clone")
function(dorvek_makes_clang_pch target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(NOT launcher)
    set(launcher "")
  endif()
  set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
               "${CMAKE_SOURCE_DIR}/cmake/pch_shared_copy.sh" "${DORVEK_PCH_SHARED_DIR}" ${launcher})
endfunction()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  return()
endif()
set(CMAKE_PCH_EXTENSION .clang-pch)
set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE>)
set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH
    -Xclang -emit-pch -Xclang -fno-pch-timestamp -Xclang -fmodules-embed-all-files
    -include <PCH_HEADER> -x c++-header)
