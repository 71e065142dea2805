# The modules' one precompiled header (DORVEK_MODULE_PCH): the standard
# headers nearly every unit reads, parsed once per build instead of by each
# of the ~370 units of the modules. dorvek_module (cmake/dorvek.cmake) reuses
# it for every module that compiles sources.
#
# None of these headers reaches <bits/char_traits.h>, so <string>,
# <string_view>, <filesystem>, <memory> and fmt are left out: the standard
# library turns three warnings off for its own string copies by a pragma in
# that header (-Wstringop-overflow, -Wstringop-overread, -Warray-bounds),
# and g++ 12 does not keep a pragma in a precompiled header, so the warnings
# came back in the string copies a unit inlines. Parsed after the
# precompiled header, as it is now, that header keeps its pragma.
#
# Named in angle brackets, so that the header CMake writes for them names no
# folder of the checkout and a clone in another folder still finds the
# precompiled header, and so every unit that reads it, in the compiler cache.
#
# The list is also the benchmarks' and the fuzz targets' (bench/, fuzz/),
# whose headers clang makes whether or not the modules have theirs.
set(module_pch_headers
  <algorithm> <array> <bit> <cmath> <compare> <cstddef> <cstdint> <cstring> <deque> <expected>
  <functional> <limits> <map> <numeric> <optional> <set> <span> <tuple> <unordered_map>
  <unordered_set> <utility> <variant> <vector>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang keeps the string headers' pragmas in a precompiled header, and
  # these were, after the list above, the standard headers the units of the
  # sanitized clang build spent most of their parsing on. Not <filesystem>:
  # it brings std::quoted, which argument lookup then prefers to a file's own
  # quoted(std::string_view) for a std::string.
  list(APPEND module_pch_headers <charconv> <chrono> <memory> <numbers> <string>
       <string_view> <system_error>)
endif()
if(NOT DORVEK_MODULE_PCH)
  return()
endif()
# A library like the modules, so that its flags are theirs (position-
# independent code too): the compiler ignores a precompiled header made with
# other flags, and -Winvalid-pch, which CMake adds, says so.
add_library(dorvek_module_pch OBJECT cmake/module_pch.cpp)
target_compile_options(dorvek_module_pch PRIVATE ${DORVEK_MODULE_COMPILE_OPTIONS})
target_precompile_headers(dorvek_module_pch PRIVATE ${module_pch_headers})
