# Runs the host program natively against the .so and under wine against the
# DLL, and fails unless both pass their checks and print the same digests,
# line for line.
if(NOT EXISTS "${NATIVE_MODULE}")
  message(FATAL_ERROR "no native module at ${NATIVE_MODULE}: build it first "
                      "(cmake --preset default && cmake --build --preset default) "
                      "or configure with -DFLIC_NATIVE_MODULE=PATH")
endif()
file(MAKE_DIRECTORY ${OUT})

execute_process(COMMAND ${NATIVE_HOST} --module ${NATIVE_MODULE} --corpus ${CORPUS}
                OUTPUT_FILE ${OUT}/native.txt ERROR_VARIABLE nativeLog RESULT_VARIABLE nativeRc)
message(STATUS "native: ${nativeLog}")
execute_process(COMMAND ${EMULATOR} ${WINDOWS_HOST} --module ${DLL} --corpus ${CORPUS}
                OUTPUT_FILE ${OUT}/dll.txt ERROR_VARIABLE dllLog RESULT_VARIABLE dllRc)
message(STATUS "DLL under wine: ${dllLog}")

set(problems "")
if(NOT nativeRc EQUAL 0 OR NOT dllRc EQUAL 0)
  string(APPEND problems "the host program failed: native ${nativeRc}, DLL ${dllRc}\n")
endif()
file(SHA256 ${OUT}/native.txt nativeHash)
file(SHA256 ${OUT}/dll.txt dllHash)
if(NOT nativeHash STREQUAL dllHash)
  execute_process(COMMAND diff -u ${OUT}/native.txt ${OUT}/dll.txt OUTPUT_VARIABLE difference)
  string(LENGTH "${difference}" length)
  if(length GREATER 6000)
    string(SUBSTRING "${difference}" 0 6000 difference)
    string(APPEND difference "\n[...]")
  endif()
  message(NOTICE "${difference}")
  string(APPEND problems "the DLL's digests differ from the native module's "
                         "(diff above; ${OUT}/native.txt, ${OUT}/dll.txt)\n")
endif()
file(STRINGS ${OUT}/native.txt nativeLines)
list(LENGTH nativeLines count)
if(count LESS 10)
  string(APPEND problems "only ${count} digest lines: the host program digested nothing\n")
endif()
if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "${count} digest lines, the same from the native module and the DLL")
