# Fails unless the DLL's export table names it dovezuzada70.dll and holds
# exactly moduleIdentify at ordinal 1 and newVornFileAnalyzer at ordinal 2,
# and its import table names only KERNEL32.dll and msvcrt.dll.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${DLL}")
endif()

string(REGEX MATCH "\nName[ \t]+[0-9a-f]+ ([^\n]+)" _ "${dump}")
if(NOT CMAKE_MATCH_1 STREQUAL "dovezuzada70.dll")
  message(FATAL_ERROR "the export table names the module '${CMAKE_MATCH_1}'")
endif()

string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${dump}")
set(base ${CMAKE_MATCH_1})
# "[Ordinal/Name Pointer] Table" lines: "[   0] moduleIdentify" (with newer
# binutils "[   0] +base[   1]  0000 moduleIdentify").
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[[^\n]+\n)+)" _ "${dump}")
string(REGEX MATCHALL "\\[[^\n]+" entries "${CMAKE_MATCH_1}")
set(exports "")
foreach(entry ${entries})
  if(entry MATCHES "^\\[ *([0-9]+)\\].* ([^ \t]+)$")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND exports "${CMAKE_MATCH_2}@${ordinal}")
  endif()
endforeach()
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\]" addresses "${dump}")
list(LENGTH addresses addressCount)
if(NOT exports STREQUAL "moduleIdentify@1;newVornFileAnalyzer@2" OR NOT addressCount EQUAL 2)
  message(FATAL_ERROR "exports are '${exports}' (${addressCount} addresses)")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
string(REPLACE "DLL Name: " "" imports "${imports}")
list(SORT imports)
if(NOT imports STREQUAL "KERNEL32.dll;msvcrt.dll")
  message(FATAL_ERROR "the DLL imports from: ${imports}")
endif()
file(SIZE ${DLL} size)
message(STATUS "dovezuzada70.dll: exports ${exports}, imports ${imports}, ${size} bytes")
