# Checks that the manual page's rigctld section names exactly the commands
# that the server's command table answers. Called by CTest as
#   cmake -DMANPAGE=<page.1> (-DPROGRAM=<command-names printer> | -DNAMES_FILE=<text>)
#         -P manpage_rigctld.cmake
# The server's side is one name a line: a command letter ("f"), a long name
# with its backslash ("\get_freq") or an operation of G ("CPY"). The page's
# side is every such word in the tags (the line after .TP or .TQ) of the
# section RIGCTLD COMMANDS, once the arguments (in italics, \fI...\fR), the
# macro, quotes and commas are taken out: a single letter or "_", a word
# written \ename, or a word of two or more capitals and "_".
cmake_minimum_required(VERSION 3.25)

function(lines_of text out_var)
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

if(DEFINED PROGRAM)
  execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE names_text
                  ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM}: exit code ${rc}\n${err}")
  endif()
else()
  file(READ "${NAMES_FILE}" names_text)
endif()
lines_of("${names_text}" server_names)
list(FILTER server_names EXCLUDE REGEX "^$")
if(NOT server_names)
  message(FATAL_ERROR "no commands from the server's table:\n${names_text}")
endif()

file(READ "${MANPAGE}" page)
if(NOT page MATCHES "\n\\.SH \"?RIGCTLD COMMANDS\"?\n(.*)")
  message(FATAL_ERROR "${MANPAGE} has no RIGCTLD COMMANDS section")
endif()
set(section "${CMAKE_MATCH_1}")
string(FIND "${section}" "\n.SH " end)
string(SUBSTRING "${section}" 0 ${end} section)
lines_of("${section}" page_lines)
set(page_names "")
set(in_tag FALSE)
foreach(line IN LISTS page_lines)
  if(line MATCHES "^\\.(TP|TQ)")
    set(in_tag TRUE)
  elseif(in_tag AND NOT line MATCHES "^\\.PD")
    set(in_tag FALSE)
    string(REGEX REPLACE "\\\\fI[^\\]*\\\\f[RPB]" " " line "${line}")
    string(REGEX REPLACE "^\\.[A-Z]+" " " line "${line}")
    string(REGEX REPLACE "\\\\f([BIRP]|\\(..)" " " line "${line}")
    string(REPLACE "\\e" "\\" line "${line}")
    string(REGEX REPLACE "[\",]" " " line "${line}")
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    foreach(word IN LISTS words)
      if(word MATCHES "^([A-Za-z_]|\\\\[a-z_]+|[A-Z][A-Z_]+)$")
        list(APPEND page_names "${word}")
      endif()
    endforeach()
  endif()
endforeach()

list(REMOVE_DUPLICATES server_names)
list(REMOVE_DUPLICATES page_names)
set(only_server ${server_names})
if(page_names)
  list(REMOVE_ITEM only_server ${page_names})
endif()
set(only_page ${page_names})
list(REMOVE_ITEM only_page ${server_names})
if(only_server OR only_page)
  string(REPLACE ";" " " only_server "${only_server}")
  string(REPLACE ";" " " only_page "${only_page}")
  message(FATAL_ERROR "the rigctld commands of ${MANPAGE} and of the server differ\n"
                      "only in the server: ${only_server}\n"
                      "only in the manual page: ${only_page}")
endif()
list(LENGTH server_names count)
string(REPLACE ";" " " server_names "${server_names}")
message("manual page and server name the same ${count} rigctld commands: ${server_names}")
