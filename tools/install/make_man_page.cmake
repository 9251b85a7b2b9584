# Writes flic's man page from its help texts with help2man: flic --help
# gives the synopsis, description and options; each command's own help is
# added as a section of its own.
#   cmake -DFLIC=... -DHELP2MAN=... -DVERSION=7.0 -DOUT=flic.1 -DINCLUDE=flic.h2m -P make_man_page.cmake
execute_process(COMMAND ${FLIC} --help OUTPUT_VARIABLE main_help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "flic --help failed")
endif()

# The commands are the lines between "Commands:" and the next blank line.
string(REGEX MATCH "\nCommands:\n([^\n]+\n)+" command_block "${main_help}")
string(REGEX MATCHALL "\n  [a-z]+ " command_words "${command_block}")
set(sections "[NAME]\nflic \\- read and write FLIC animations: describe, convert, check, encode\n")
string(APPEND sections "[COMMANDS]\n")
foreach(word ${command_words})
  string(STRIP "${word}" command)
  execute_process(COMMAND ${FLIC} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "flic ${command} --help failed")
  endif()
  # roff: backslashes doubled, a line starting with . or ' kept as text.
  string(REPLACE "\\" "\\\\" help "${help}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "\n${help}")
  string(APPEND sections ".SS \"flic ${command}\"\n.nf\n${help}\n.fi\n")
endforeach()
file(WRITE ${INCLUDE} "${sections}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${VERSION}
          --include=${INCLUDE} --output=${OUT} ${FLIC}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
