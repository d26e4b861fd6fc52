# Checks that the manual page lists exactly the options that --help lists.
# Called by CTest as
#   cmake -DMANPAGE=<page.1> (-DPROGRAM=<zarrikon> | -DHELP_FILE=<text>) -P manpage_options.cmake
# An option is every name starting with '-' in the option column of --help
# (a line indented by at most five spaces that starts with '-', up to the
# first double space) and in the tags (the line after .TP or .TQ) of the
# page's OPTIONS section.
cmake_minimum_required(VERSION 3.25)

# Appends the option names in `spec` (e.g. "-h, --help" or
# "--port sim|/dev/parportN") to the list named `list_var`.
function(collect_names spec list_var)
  string(REGEX REPLACE "[] \t,|/=\"[]+" ";" words "${spec}")
  set(names ${${list_var}})
  foreach(word IN LISTS words)
    if(word MATCHES "^--?[A-Za-z0-9]")
      list(APPEND names "${word}")
    endif()
  endforeach()
  set(${list_var} ${names} PARENT_SCOPE)
endfunction()

function(lines_of text out_var)
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

if(DEFINED PROGRAM)
  execute_process(COMMAND ${PROGRAM} --help RESULT_VARIABLE rc OUTPUT_VARIABLE help
                  ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help: exit code ${rc}\n${err}")
  endif()
else()
  file(READ "${HELP_FILE}" help)
endif()
lines_of("${help}" help_lines)
set(help_names "")
foreach(line IN LISTS help_lines)
  if(line MATCHES "^ [ ]?[ ]?[ ]?[ ]?(-[^ ]*( [^ ]+)*)")
    collect_names("${CMAKE_MATCH_1}" help_names)
  endif()
endforeach()

file(READ "${MANPAGE}" page)
if(NOT page MATCHES "\n\\.SH OPTIONS\n(.*)")
  message(FATAL_ERROR "${MANPAGE} has no OPTIONS section")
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
    # Font changes out, roff's minus signs to plain ones.
    string(REGEX REPLACE "\\\\f([BIRP]|\\(..)" "" line "${line}")
    string(REPLACE "\\-" "-" line "${line}")
    collect_names("${line}" page_names)
    set(in_tag FALSE)
  endif()
endforeach()

list(REMOVE_DUPLICATES help_names)
list(REMOVE_DUPLICATES page_names)
list(SORT help_names)
list(SORT page_names)
if(NOT help_names)
  message(FATAL_ERROR "no options found in --help:\n${help}")
endif()
set(only_help ${help_names})
list(REMOVE_ITEM only_help ${page_names})
set(only_page ${page_names})
list(REMOVE_ITEM only_page ${help_names})
if(only_help OR only_page)
  string(REPLACE ";" " " only_help "${only_help}")
  string(REPLACE ";" " " only_page "${only_page}")
  message(FATAL_ERROR "the options of ${MANPAGE} and of --help differ\n"
                      "only in --help: ${only_help}\n"
                      "only in the manual page: ${only_page}")
endif()
list(LENGTH help_names count)
string(REPLACE ";" " " help_names "${help_names}")
message("manual page and --help list the same ${count} options: ${help_names}")
