# The systemd unit as systemd reads it: `systemd-analyze verify` finds no
# error and no warning (an unknown or misspelt key is only a warning), and
# `systemd-analyze security` rates its exposure at most 2.0 ("OK"). The unit
# is checked as installed except that it starts the program just built, as
# verify wants the command to exist.
# Called by CTest as
#   cmake -DUNIT=<zarrikon.service> -DPROGRAM=<built zarrikon> -DWORK_DIR=<dir> -P service.cmake
cmake_minimum_required(VERSION 3.25)

find_program(analyze systemd-analyze)
if(NOT analyze)
  message("SKIPPED: systemd-analyze not installed (scripts/deps.sh installs systemd)")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(READ "${UNIT}" unit)
string(REPLACE "ExecStart=/usr/bin/zarrikon " "ExecStart=${PROGRAM} " unit "${unit}")
if(NOT unit MATCHES "\nExecStart=${PROGRAM} --no-window ")
  message(FATAL_ERROR "the unit does not start /usr/bin/zarrikon --no-window")
endif()
get_filename_component(name "${UNIT}" NAME)
file(WRITE "${WORK_DIR}/${name}" "${unit}")

# --man=no: the manual page is installed by the package, not on this machine.
execute_process(COMMAND ${analyze} verify --man=no ${WORK_DIR}/${name}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify: exit code ${rc}\n${out}${err}")
endif()

# --threshold counts in tenths: 20 is an exposure of 2.0.
execute_process(COMMAND ${analyze} security --offline=yes --threshold=20 ${WORK_DIR}/${name}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
string(REGEX MATCH "Overall exposure level[^\n]*" level "${out}")
message("${level}")
if(NOT rc EQUAL 0 OR level STREQUAL "")
  message(FATAL_ERROR "systemd-analyze security: exit code ${rc}\n${out}${err}")
endif()
