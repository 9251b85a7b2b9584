# Fails unless the module's dynamic symbol table defines exactly
# moduleIdentify and newVornFileAnalyzer.
execute_process(COMMAND nm -D --defined-only ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names "")
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
if(NOT names STREQUAL "moduleIdentify;newVornFileAnalyzer")
  message(FATAL_ERROR "exported symbols are: ${names}")
endif()
message(STATUS "exports: ${names}")
