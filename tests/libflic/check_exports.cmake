cmake_minimum_required(VERSION 3.25)
# Fails unless every symbol libflic.so defines for other programs is one
# of its flic_* functions, and all of flic.h's functions are among them.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names "")
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  if(NOT name MATCHES "^flic_")
    message(FATAL_ERROR "libflic exports ${name}")
  endif()
  list(APPEND names ${name})
endforeach()
foreach(needed flic_open_memory flic_open_path flic_open_io flic_next_frame flic_close
               flic_strerror flic_read_stamp flic_rewind flic_get_stop flic_stop_text)
  if(NOT needed IN_LIST names)
    message(FATAL_ERROR "libflic does not export ${needed}")
  endif()
endforeach()
message(STATUS "exports: ${names}")
