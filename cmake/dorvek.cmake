# Module conventions: a module is one folder. Its library is every *.cpp in the
# folder except *_test.cpp; its test program is every *_test.cpp, linked with
# the module, GoogleTest and quelmar_corpus, and registered with CTest. Tests
# find the real files through quelmar::corpus (quelmar/corpus/corpus.hpp).
#
# Which tests a build holds (DORVEK_TESTS). The whole-corpus sweeps are the
# test suites whose names contain "Corpus" (e.g. `MeshCorpus`, or a
# `Corpus/...` instantiation); scripts/test.sh runs them in a Release build and
# everything else under the sanitizers:
#   all     every test (the default, for working on a module);
#   unit    every test but the sweeps;
#   corpus  only the sweeps: each test program is built from the module's test
#           files that mention "Corpus", and a module without any has none.
set(DORVEK_TESTS "all" CACHE STRING "Tests to build and register: all, unit or corpus")
set_property(CACHE DORVEK_TESTS PROPERTY STRINGS all unit corpus)
if(NOT DORVEK_TESTS MATCHES "^(all|unit|corpus)$")
  message(FATAL_ERROR "DORVEK_TESTS must be all, unit or corpus, not '${DORVEK_TESTS}'")
endif()
# CTest counts half processors: scripts/test.sh runs it with twice as many
# slots (-j) as the machine has processors. A test that computes from its
# start to its end takes two slots, a whole processor; a window check takes
# the default one: it spends about half of its time waiting for the editor
# it drives to draw what an input asked for (by their user and system time
# most use 40-60 % of a processor, none more), so two of them share a
# processor instead of each holding one half idle.
# dorvek_computing_tests(TEST...): the tests each take a whole processor.
function(dorvek_computing_tests)
  set_tests_properties(${ARGN} PROPERTIES PROCESSORS 2)
endfunction()

# Every test program, so that a build can make just them (`--target dorvek_tests`).
if(NOT TARGET dorvek_tests)
  add_custom_target(dorvek_tests)
endif()

# Each target's sources compiled eight to a unit: the headers they share (the
# standard library, GoogleTest, the module's own) are then parsed, and their
# inline code generated and instrumented, once per eight files instead of once
# per file (about a third less processor time for the same files). A file
# that cannot share a unit is compiled alone, listed in cmake/unity_alone.cmake
# with why. A file added to a module moves the files after it into other
# units: a new pair then shows as a "redefinition" or an "ambiguous" call in a
# unity_*.cxx unit, and the later file of the two joins the list
# (tools/unity/unit_clashes.py lists them). On in Release builds of the
# sweeps (the test command's and the benchmarks'), which it compiles in
# about half the time file by file; off in the others unless asked for
# (scripts/configure.sh turns it on for every build the test command makes:
# the sanitized one's whole test suite, window checks included, passes in
# units).
# -DDORVEK_UNITY_BUILD=OFF compiles file by file.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND DORVEK_TESTS STREQUAL "corpus")
  set(unity_default ON)
else()
  set(unity_default OFF)
endif()
option(DORVEK_UNITY_BUILD "Compile each target's sources in batches of eight" ${unity_default})
include("${CMAKE_CURRENT_LIST_DIR}/unity_alone.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/units.cmake")
function(dorvek_unity target)
  if(NOT DORVEK_UNITY_BUILD)
    return()
  endif()
  dorvek_units(${target})
  # Every listed file below this folder, also those a module adds to its
  # target afterwards from a subfolder (a source's properties belong to the
  # folder whose CMakeLists makes the target).
  string(LENGTH "${CMAKE_CURRENT_SOURCE_DIR}/" prefix_length)
  foreach(path IN LISTS DORVEK_UNITY_ALONE)
    set(src "${CMAKE_SOURCE_DIR}/${path}")
    string(SUBSTRING "${src}" 0 ${prefix_length} prefix)
    if(prefix STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}/")
      set_source_files_properties("${src}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

function(dorvek_module name)
  cmake_parse_arguments(ARG "" "TEST_SHARDS" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(lib_sources "")
  set(test_sources "")
  foreach(src IN LISTS sources)
    if(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources "${src}")
    else()
      list(APPEND lib_sources "${src}")
    endif()
  endforeach()
  if(lib_sources)
    if(DORVEK_SHARED_MODULES)
      add_library(${name} SHARED ${lib_sources})
    else()
      add_library(${name} STATIC ${lib_sources})
    endif()
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    # The one-definition check's link-time form (DORVEK_ODR_CHECK).
    target_compile_options(${name} PRIVATE ${DORVEK_MODULE_COMPILE_OPTIONS})
    dorvek_unity(${name})
    if(TARGET dorvek_module_pch)
      target_precompile_headers(${name} REUSE_FROM dorvek_module_pch)
    endif()
    # For the layering checks (cmake/layering_checks.cmake).
    set_property(GLOBAL APPEND PROPERTY DORVEK_STATIC_MODULES ${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  # For the include check (cmake/layering_checks.cmake).
  set_property(GLOBAL APPEND PROPERTY DORVEK_MODULES ${name})
  if(NOT test_sources OR NOT DORVEK_BUILD_TESTS OR DORVEK_FUZZ)
    return()
  endif()

  set(filter "")
  if(DORVEK_TESTS STREQUAL "corpus")
    set(sweep_sources "")
    foreach(src IN LISTS test_sources)
      file(STRINGS "${src}" mentions REGEX "Corpus" LIMIT_COUNT 1)
      if(mentions)
        list(APPEND sweep_sources "${src}")
      endif()
    endforeach()
    set(test_sources ${sweep_sources})
    set(filter "--gtest_filter=*Corpus*")
  elseif(DORVEK_TESTS STREQUAL "unit")
    set(filter "--gtest_filter=-*Corpus*")
    # A file of sweeps alone would be compiled (under the sanitizers, the
    # costliest units of the build) only for the filter to leave all of it
    # out. A suite named for the corpus makes every test of it a sweep,
    # whatever its instantiations are called; a file with any other test, or
    # one whose test names the line does not show, is kept.
    set(unit_sources "")
    foreach(src IN LISTS test_sources)
      file(STRINGS "${src}" tests REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
      set(sweeps_only FALSE)
      foreach(test IN LISTS tests)
        if(NOT test MATCHES "\\([ \t]*[A-Za-z0-9_]*Corpus[A-Za-z0-9_]*[ \t]*,")
          set(sweeps_only FALSE)
          break()
        endif()
        set(sweeps_only TRUE)
      endforeach()
      if(NOT sweeps_only)
        list(APPEND unit_sources "${src}")
      endif()
    endforeach()
    set(test_sources ${unit_sources})
  endif()
  if(NOT test_sources)
    return()
  endif()

  add_executable(${name}_test ${test_sources})
  dorvek_unity(${name}_test)
  target_compile_options(${name}_test PRIVATE ${DORVEK_TEST_CODE_OPTIONS})
  if(DORVEK_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 at -O2 reports the members of a std::variant built from an
    # initializer list as maybe uninitialized (native_records_test_support.hpp's
    # f64_list, file by file in text_note_scan_test.cpp), and in a unit of
    # several test files for more of them. The library and the editor keep
    # the warning.
    target_compile_options(${name}_test PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(TARGET dorvek_test_pch)
    target_precompile_headers(${name}_test REUSE_FROM dorvek_test_pch)
  endif()
  set_property(GLOBAL APPEND PROPERTY DORVEK_MODULES ${name}_test)
  add_dependencies(dorvek_tests ${name}_test)
  target_link_libraries(${name}_test PRIVATE ${name} ${ARG_TEST_DEPS} quelmar_corpus
                        dorvek_test_paths GTest::gtest GTest::gmock GTest::gtest_main)
  # The sweeps go through the corpus files on all threads at once.
  if(DORVEK_TESTS STREQUAL "corpus")
    dorvek_scalable_malloc(${name}_test)
  endif()
  # The sweeps run in a few shards each, so the pool spreads one program's
  # files over several processes. A sanitized test program runs as one process
  # unless its module asks for more (TEST_SHARDS): starting one costs more than
  # most of its tests do, and on a machine of two cores every start is paid in
  # full. The names are kept for modules that set properties on their tests
  # (dorvek_tests_of).
  if(DORVEK_TESTS STREQUAL "corpus")
    set(shards 4)
  elseif(ARG_TEST_SHARDS)
    set(shards ${ARG_TEST_SHARDS})
  else()
    set(shards 1)
  endif()
  set(names "")
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE 0 ${last})
    set(test ${name}_test/${shard})
    list(APPEND names ${test})
    # A death test forks; the forked child of a process whose pool threads
    # hold the allocator's or the pool's locks can wait on them forever (seen
    # on a machine of two cores). The thread-safe style starts the program
    # afresh for the dying statement instead.
    add_test(NAME ${test} COMMAND ${name}_test --gtest_brief=1 --gtest_death_test_style=threadsafe
                                  ${filter})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};DORVEK_CORPUS_DIR=${DORVEK_CORPUS_DIR}")
    dorvek_computing_tests(${test})
    if(DORVEK_TESTS STREQUAL "corpus")
      set_tests_properties(${test} PROPERTIES LABELS corpus)
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY DORVEK_TESTS_OF_${name}_test ${names})
endfunction()

# The CTest names of a module's test program (its shards), for a module that
# sets properties on them; empty when the build registers no tests for it.
function(dorvek_tests_of program out)
  get_property(names GLOBAL PROPERTY DORVEK_TESTS_OF_${program})
  set(${out} ${names} PARENT_SCOPE)
endfunction()
