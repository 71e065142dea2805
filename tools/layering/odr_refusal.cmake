# Proves that the one-definition check can fail: the two modules of odr_clash/,
# which define one class name differently, compiled with the modules' flags
# and linked with the check's, must be refused for that class. Run by
# cmake/layering_checks.cmake before every odr_check link, so that a change of
# the compile or link flags that stops the optimiser comparing types fails
# the check instead of passing it silently.
#
# cmake -D compiler=... -D "compile_options=a;b" -D "link_options=a;b"
#       -D folder=<scratch> -D stamp=<file written when refused> -P odr_refusal.cmake
set(fixture "${CMAKE_CURRENT_LIST_DIR}/odr_clash")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
set(objects "")
foreach(module IN ITEMS first_module second_module)
  execute_process(COMMAND "${compiler}" ${compile_options} -c "${fixture}/${module}.cpp"
                          -o "${folder}/${module}.o"
                  RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "odr_clash/${module}.cpp does not compile:\n${errors}")
  endif()
  list(APPEND objects "${folder}/${module}.o")
endforeach()
execute_process(COMMAND "${compiler}" ${link_options} ${objects} -o "${folder}/merged.o"
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REPLACE ";" " " compile_line "${compile_options}")
string(REPLACE ";" " " link_line "${link_options}")
if(NOT failed)
  message(FATAL_ERROR "the one-definition check linked two different definitions of "
                      "odr_clash::Extent: with these flags it no longer compares types\n"
                      "compile: ${compile_line}\nlink: ${link_line}")
endif()
if(NOT errors MATCHES "Extent[^\n]*\\[-Werror=odr\\]")
  message(FATAL_ERROR "the link of two definitions of odr_clash::Extent failed, but not "
                      "for the clash:\n${output}${errors}")
endif()
file(TOUCH "${stamp}")
