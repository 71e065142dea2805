# Module conventions: a module is one folder. Its library is every *.cpp in the
# folder except *_test.cpp; its test program is every *_test.cpp, linked with
# the module, GoogleTest and quelmar_corpus, and registered with CTest. Tests
# find the real files through quelmar::corpus (quelmar/corpus/corpus.hpp).

function(dorvek_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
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
    add_library(${name} STATIC ${lib_sources})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(test_sources AND DORVEK_BUILD_TESTS AND NOT DORVEK_FUZZ)
    add_executable(${name}_test ${test_sources})
    target_link_libraries(${name}_test PRIVATE ${name} ${ARG_TEST_DEPS} quelmar_corpus
                          GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_test PRIVATE DORVEK_DATA_DIR="${DORVEK_DATA_DIR}")
    # A few shards per test program instead of one process per test case:
    # starting a sanitized process costs more than most of our tests do.
    foreach(shard RANGE 0 3)
      add_test(NAME ${name}_test/${shard} COMMAND ${name}_test --gtest_brief=1)
      set_tests_properties(${name}_test/${shard} PROPERTIES ENVIRONMENT
        "GTEST_TOTAL_SHARDS=4;GTEST_SHARD_INDEX=${shard};DORVEK_CORPUS_DIR=${DORVEK_CORPUS_DIR}")
    endforeach()
  endif()
endfunction()
