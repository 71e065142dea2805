# The units of a unity build (cmake/dorvek.cmake, DORVEK_UNITY_BUILD), written
# here instead of by CMake's UNITY_BUILD. CMake's units include each file by
# its absolute path, which the compiler cache cannot rewrite as it rewrites
# the command line's: in a clone in another folder every unit's text differed,
# so the cache had to run the preprocessor on each to find its objects, and
# every file name a unit expanded (GoogleTest's test locations, the checks'
# source locations) named the clone's folder, so that the test units missed
# outright. These units include their files by their paths from the top of
# the repository, found through the target's include path: a unit reads the
# same in every clone, and a file it includes is named as it is in a compile
# of its own.
#
# The files of a unit are chosen as CMake chooses them (so that
# cmake/unity_alone.cmake still holds): the target's C++ sources in order,
# eight to a unit, leaving out those marked SKIP_UNITY_BUILD_INCLUSION and
# those with flags of their own, which are compiled alone.

# Queues the target; its units are written once every folder has added its
# sources to it.
function(dorvek_units target)
  set_property(GLOBAL APPEND PROPERTY DORVEK_UNIT_TARGETS ${target})
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
  get_property(queued GLOBAL PROPERTY DORVEK_UNITS_QUEUED)
  if(NOT queued)
    set_property(GLOBAL PROPERTY DORVEK_UNITS_QUEUED ON)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL dorvek_write_units)
  endif()
endfunction()

# Whether a source of the target may share a unit.
function(dorvek_unit_member target src result)
  set(${result} FALSE PARENT_SCOPE)
  if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
    return()
  endif()
  foreach(property IN ITEMS HEADER_FILE_ONLY SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(value "${src}" TARGET_DIRECTORY ${target} ${property})
    if(value)
      return()
    endif()
  endforeach()
  foreach(property IN ITEMS COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
    get_source_file_property(value "${src}" TARGET_DIRECTORY ${target} ${property})
    if(NOT value STREQUAL "NOTFOUND" AND NOT value STREQUAL "")
      return()
    endif()
  endforeach()
  set(${result} TRUE PARENT_SCOPE)
endfunction()

function(dorvek_write_units)
  get_property(targets GLOBAL PROPERTY DORVEK_UNIT_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(members "")
    foreach(src IN LISTS sources)
      if(NOT IS_ABSOLUTE "${src}")
        set(src "${source_dir}/${src}")
      endif()
      dorvek_unit_member(${target} "${src}" member)
      if(member)
        list(APPEND members "${src}")
      endif()
    endforeach()
    list(LENGTH members count)
    set(units "")
    set(first 0)
    set(index 0)
    while(first LESS count)
      list(SUBLIST members ${first} 8 batch)
      set(text "/* The files of one unit of ${target} (cmake/units.cmake). */\n")
      foreach(src IN LISTS batch)
        file(RELATIVE_PATH name "${CMAKE_SOURCE_DIR}" "${src}")
        if(name MATCHES "^\\.\\./")
          # Outside the repository: the same path in every clone.
          set(name "${src}")
        endif()
        string(APPEND text "#include \"${name}\"\n")
      endforeach()
      set(unit "${binary_dir}/Unity/${target}/unity_${index}_cxx.cxx")
      # Written only when it changed, so that a reconfigure rebuilds nothing.
      file(CONFIGURE OUTPUT "${unit}" CONTENT "${text}" @ONLY)
      list(APPEND units "${unit}")
      set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      math(EXPR first "${first} + 8")
      math(EXPR index "${index} + 1")
    endwhile()
    if(units)
      target_sources(${target} PRIVATE ${units})
    endif()
  endforeach()
endfunction()
