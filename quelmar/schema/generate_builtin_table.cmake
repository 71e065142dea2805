# Turns one of the published BuiltIn enumeration lists (id<TAB>name a line,
# ascending ids) into a C++ fragment with the two constant arrays the lookups
# search (included by builtin_names.cpp, so the sizes are compile-time). Run in script mode at build time:
#   cmake -DINPUT=<tsv> -DOUTPUT=<cpp> -DSYMBOL=<prefix> -P generate_builtin_table.cmake
# The lookups rely on ascending unique ids and plain ASCII names, so both are
# checked here and the build stops on a list that breaks them.

foreach(var INPUT OUTPUT SYMBOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "generate_builtin_table: ${var} is not set")
  endif()
endforeach()

file(STRINGS "${INPUT}" lines)
set(ids "")
set(names "")
set(count 0)
set(previous "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^(-?[0-9]+)\t([A-Za-z0-9_]+)$")
    message(FATAL_ERROR "${INPUT}: line ${count} is not <id><TAB><name>: '${line}'")
  endif()
  set(id "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(NOT previous STREQUAL "" AND NOT previous LESS id)
    message(FATAL_ERROR "${INPUT}: id ${id} does not ascend after ${previous}")
  endif()
  set(previous "${id}")
  string(APPEND ids "    ${id},\n")
  string(APPEND names "    \"${name}\",\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no rows")
endif()

get_filename_component(source_name "${INPUT}" NAME)
set(text "// Generated from ${source_name} by generate_builtin_table.cmake; do not edit.
inline constexpr std::array<std::int32_t, ${count}> ${SYMBOL}_ids{{
${ids}}};

inline constexpr std::array<std::string_view, ${count}> ${SYMBOL}_names{{
${names}}};
")

# Rewrite only on change so a rerun does not force a rebuild.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
