# Fails unless the shared library MODULE defines exactly mexFunction and mexVersion in its dynamic
# symbol table.
#   cmake -DNM=<nm> -DMODULE=<library> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names)
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
if(NOT names STREQUAL "mexFunction;mexVersion")
  list(LENGTH names count)
  message(FATAL_ERROR "${MODULE} exports ${count} symbols instead of mexFunction and mexVersion: ${names}")
endif()
message(STATUS "exports: ${names}")
