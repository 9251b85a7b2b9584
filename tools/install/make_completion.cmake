# Writes flic's bash completion from its template, with the output formats
# of flic's format table (as flic_list_formats prints them) filled in.
#   cmake -DLIST_FORMATS=... -DIN=flic.bash-completion.in -DOUT=flic.bash-completion -P make_completion.cmake
execute_process(COMMAND ${LIST_FORMATS} OUTPUT_VARIABLE formats RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR formats STREQUAL "")
  message(FATAL_ERROR "${LIST_FORMATS} failed")
endif()
string(STRIP "${formats}" formats)
string(REPLACE "\n" " " FLIC_OUTPUT_FORMATS "${formats}")
configure_file(${IN} ${OUT} @ONLY)
