# Checks of the library layering, run by the test command.
#
# link_alone_<module>: every object of a module's archive, linked with only
# the libraries that module declares. A module that calls what only a higher
# layer defines (a member declared below and defined above) fails to link.
#
# include_declarations: every header a module's sources include belongs to a
# library the module declares, header-only ones too (the link cannot see an
# inline function or a type taken from a module it never names). The table
# of modules, their sources and what they link is written at generation.
#
# odr_check (DORVEK_ODR_CHECK=ON, which keeps each module's link-time form):
# every module of the library and of the editor linked together, so that the
# link-time optimiser sees every class definition at once and refuses two
# different types of one name. The ordinary linker keeps one of two inline
# members silently and the program then mixes the two layouts. The modules
# come from the Release build: the optimiser compares each type that a
# module's optimised code still holds (in a function's or a variable's type,
# or in a member function it did not inline everywhere); one whose every use
# a module's compile folded away leaves no layout in that module to mix. A
# unit is one translation unit to the check, and two definitions of one
# name inside a unit fail its compile, so units lose nothing.

# Every object of the given archives, then the archives again as ordinary
# libraries so that their own dependencies follow. (CMake's WHOLE_ARCHIVE
# link feature refuses a library that also comes in as a dependency.)
function(dorvek_link_whole target)
  set(files "")
  foreach(module IN LISTS ARGN)
    list(APPEND files "$<TARGET_FILE:${module}>")
  endforeach()
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${files} -Wl,--no-whole-archive
                        ${ARGN})
endfunction()

function(dorvek_layering_checks)
  get_property(modules GLOBAL PROPERTY DORVEK_STATIC_MODULES)
  set(source "${CMAKE_SOURCE_DIR}/tools/layering/link_alone.cpp")
  if(DORVEK_ODR_CHECK)
    dorvek_odr_check(${modules})
  endif()
  add_custom_target(link_checks)
  dorvek_include_declarations()
  if(DORVEK_SHARED_MODULES)
    # Each shared module was linked refusing undefined names against only the
    # modules it declares: that is the check itself.
    add_dependencies(link_checks ${modules})
    return()
  endif()
  # The one empty main every check links, compiled once instead of once
  # for each of the ~160 checks.
  add_library(link_alone_main OBJECT EXCLUDE_FROM_ALL "${source}")
  foreach(module IN LISTS modules)
    add_executable(link_alone_${module} EXCLUDE_FROM_ALL $<TARGET_OBJECTS:link_alone_main>)
    dorvek_link_whole(link_alone_${module} ${module})
    # Only whether it links matters: written without symbols or debug lines,
    # each is a few megabytes instead of a hundred.
    target_link_options(link_alone_${module} PRIVATE -s)
    add_dependencies(link_checks link_alone_${module})
  endforeach()
endfunction()

function(dorvek_include_declarations)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_property(modules GLOBAL PROPERTY DORVEK_MODULES)
  set(rows "")
  foreach(target IN LISTS modules ITEMS dorvek_test_paths dorvek_imgui_backends)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(sources "")
      set(links "$<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>")
    else()
      # The units (cmake/units.cmake) only include the target's own sources.
      set(sources "$<FILTER:$<TARGET_PROPERTY:${target},SOURCES>,EXCLUDE,/Unity/>")
      set(links "$<TARGET_PROPERTY:${target},LINK_LIBRARIES>")
    endif()
    string(APPEND rows "${target}\t$<TARGET_PROPERTY:${target},SOURCE_DIR>\t${sources}\t${links}\n")
  endforeach()
  set(table "${CMAKE_BINARY_DIR}/module_table.tsv")
  file(GENERATE OUTPUT "${table}" CONTENT "${rows}")
  set(command "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tools/layering/include_declarations.py"
              "${CMAKE_SOURCE_DIR}" "${table}")
  add_custom_target(include_declarations COMMAND ${command} VERBATIM)
  add_dependencies(link_checks include_declarations)
  if(DORVEK_BUILD_TESTS AND NOT DORVEK_FUZZ)
    add_test(NAME include_declarations COMMAND ${command})
    dorvek_computing_tests(include_declarations)
  endif()
endfunction()

# The check needs only the link-time optimiser's whole-program view of the
# types, which it builds while it reads the modules, before any code is made:
# an incremental link (-r) of their link-time form merges every unit and
# writes the merged form out again, without generating the code of a whole
# program (14 s on two cores instead of 57 s: the code generation was most of
# the link, and no -O at link time lowers the level each function keeps from
# its compile). GNU ld runs g++'s optimiser (lld cannot).
set(DORVEK_ODR_LINK_OPTIONS -r -flto -flinker-output=rel -nostdlib -fuse-ld=bfd -Werror=odr
                            -Werror=lto-type-mismatch)

function(dorvek_odr_check)
  # The library's modules and the editor's: two areas of the editor that
  # each name a type of their own alike clash in the one link as much as
  # two of the library do. Built by name only (scripts/test.sh), not with
  # the sweeps. First the proof that these flags still refuse a clash
  # (tools/layering/odr_refusal.cmake), compiled as the modules are.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(compile_options UNIX_COMMAND
                     "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  list(APPEND compile_options -std=c++23 ${DORVEK_MODULE_COMPILE_OPTIONS})
  set(script "${CMAKE_SOURCE_DIR}/tools/layering/odr_refusal.cmake")
  set(refused "${CMAKE_BINARY_DIR}/odr_refusal.stamp")
  # The compiler's messages untranslated, for the script to find the clash in.
  add_custom_command(
    OUTPUT "${refused}"
    COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C "${CMAKE_COMMAND}" "-Dcompiler=${CMAKE_CXX_COMPILER}"
            "-Dcompile_options=${compile_options}" "-Dlink_options=${DORVEK_ODR_LINK_OPTIONS}"
            "-Dfolder=${CMAKE_BINARY_DIR}/odr_refusal" "-Dstamp=${refused}" -P "${script}"
    DEPENDS "${script}" "${CMAKE_SOURCE_DIR}/tools/layering/odr_clash/first_module.cpp"
            "${CMAKE_SOURCE_DIR}/tools/layering/odr_clash/second_module.cpp"
    COMMENT "Checking that the one-definition check refuses a clash"
    VERBATIM)
  set(archives "")
  foreach(module IN LISTS ARGN)
    list(APPEND archives "$<TARGET_FILE:${module}>")
  endforeach()
  # The merged form (a hundred megabytes) is only read by the check's own
  # optimiser: deleted once it is written.
  set(merged "${CMAKE_BINARY_DIR}/odr_check.o")
  set(checked "${CMAKE_BINARY_DIR}/odr_check.stamp")
  add_custom_command(
    OUTPUT "${checked}"
    COMMAND "${CMAKE_CXX_COMPILER}" ${DORVEK_ODR_LINK_OPTIONS} -o "${merged}" -Wl,--whole-archive
            ${archives} -Wl,--no-whole-archive
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${merged}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${checked}"
    DEPENDS ${ARGN} "${refused}"
    COMMENT "Checking one definition per name across every module"
    VERBATIM)
  add_custom_target(odr_check DEPENDS "${checked}")
endfunction()
