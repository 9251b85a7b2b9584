cmake_minimum_required(VERSION 3.25)
# cmake -DFILE=LIBRARY -DALLOWED=REGEX -DNEEDED=NAMES -P check_exports.cmake
# Fails unless every symbol the library's dynamic symbol table defines
# matches ALLOWED and every name of the list NEEDED is among them.
execute_process(COMMAND nm -D --defined-only ${FILE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${FILE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names "")
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  if(NOT name MATCHES "${ALLOWED}")
    message(FATAL_ERROR "${FILE} exports ${name}")
  endif()
  list(APPEND names ${name})
endforeach()
foreach(needed ${NEEDED})
  if(NOT needed IN_LIST names)
    message(FATAL_ERROR "${FILE} does not export ${needed}")
  endif()
endforeach()
message(STATUS "exports: ${names}")
