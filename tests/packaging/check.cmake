# Runs one checker on a packaging file and fails on what it reports.
# Called by CTest as
#   cmake -DTOOL=<program> -DARGS=a|b|c [-DSTDERR_FAILS=ON] -P check.cmake
# A checker that is not installed skips the test (scripts/deps.sh installs
# them all). The check fails when the tool exits with a status other than 0.
# With STDERR_FAILS it fails too on anything written to stderr, and stdout,
# then the tool's product rather than its report, is dropped: man renders
# the page there and gives groff's warnings on stderr, exiting 0 all the same.
cmake_minimum_required(VERSION 3.25)

find_program(tool_path ${TOOL})
if(NOT tool_path)
  message("SKIPPED: ${TOOL} is not installed (scripts/deps.sh installs it)")
  return()
endif()
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${tool_path} ${args}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(STDERR_FAILS)
  set(out "")
endif()
string(REPLACE ";" " " shown "${args}")
message("${TOOL} ${shown}: exit code ${rc}\n${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} found faults")
endif()
if(STDERR_FAILS AND NOT err STREQUAL "")
  message(FATAL_ERROR "${TOOL} warned")
endif()
