# Runs the program once and checks what it did. Called by CTest as
#   cmake -DPROGRAM=<zarrikon> -DWORK_DIR=<dir> -DCASE=<case> [-DARGS=a|b|c] -P smoke.cmake
# Cases:
#   help, version        the answer and exit code 0
#   usage                ARGS (with a --trace) exit 2 with one line and the
#                        pointer to --help on stderr, and the trace file is
#                        not created
#   bad-option           --bogus: exit 2 with exactly its line and the pointer
#                        to --help
#   no-display           no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM: exit 1
#                        with one line, and the trace file is not created
#   no-display-run       the same environment with ARGS that name a platform
#                        or turn the window off: run-up
#   trace-fail           an unwritable trace file: exit 1, one line on stderr
#   device-fail          a device that is not there: exit 1, one line on stderr
#   device-tty           /dev/tty in a session without a terminal (ENXIO): exit
#                        1, one line that does not blame the parallel-port driver
#   run-up, run-down     a run under the simulated transceiver with the key up
#                        or down (and ARGS) to its first tick, ended by
#                        SIGINT; the trace is checked
#   run-term             the same, key up, ended by SIGTERM
#   run-quiet            run-up without XDG_RUNTIME_DIR: nothing printed, and
#                        the private runtime directory made for Qt removed
cmake_minimum_required(VERSION 3.25)

function(fail message)
  message(FATAL_ERROR "${CASE}: ${message}")
endfunction()

function(run_program)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_rc expected)
  if(NOT rc STREQUAL "${expected}")
    fail("exit code ${rc}, expected ${expected}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()

# Decodes the framed 16-bit word whose frameStart line is at `offset` of the
# list named by `list_var` into `out_var`, checking every line of it: the frame writes
# around it, and each bit as three read-modify-writes of the data register
# with the clock high, low, high and the data line steady.
function(decode_word list_var offset out_var)
  list(SUBLIST ${list_var} ${offset} 98 word)
  list(LENGTH word n)
  if(NOT n EQUAL 98)
    fail("word at line ${offset}: only ${n} lines")
  endif()
  list(GET word 0 first)
  list(GET word 97 last)
  if(NOT first STREQUAL "W 890 213" OR NOT last STREQUAL "W 890 212")
    fail("word at line ${offset} is framed by '${first}' and '${last}'")
  endif()
  set(value 0)
  set(previous "")
  foreach(bit RANGE 0 15)
    set(data "")
    foreach(step RANGE 0 2)
      math(EXPR at "1 + ${bit} * 6 + ${step} * 2")
      math(EXPR at_write "${at} + 1")
      list(GET word ${at} read)
      list(GET word ${at_write} write)
      if(NOT read MATCHES "^R 888 ([0-9]+)$")
        fail("word at line ${offset}, bit ${bit}: '${read}' is not a data-register read")
      endif()
      set(read_value ${CMAKE_MATCH_1})
      if(NOT previous STREQUAL "" AND NOT read_value EQUAL previous)
        fail("word at line ${offset}, bit ${bit}: read ${read_value} after writing ${previous}")
      endif()
      if(NOT write MATCHES "^W 888 ([0-9]+)$")
        fail("word at line ${offset}, bit ${bit}: '${write}' is not a data-register write")
      endif()
      set(previous ${CMAKE_MATCH_1})
      math(EXPR clock "${previous} & 8")
      math(EXPR line "(${previous} & 4) / 4")
      if((step EQUAL 1 AND NOT clock EQUAL 0) OR (NOT step EQUAL 1 AND clock EQUAL 0))
        fail("word at line ${offset}, bit ${bit}: clock line wrong in '${write}'")
      endif()
      if(NOT data STREQUAL "" AND NOT line EQUAL data)
        fail("word at line ${offset}, bit ${bit}: data line changes within the bit")
      endif()
      set(data ${line})
    endforeach()
    math(EXPR value "${value} * 2 + ${data}")
  endforeach()
  math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${value}" 2 -1 digits)
  string(TOUPPER "${digits}" digits)
  set(${out_var} "0x${digits}" PARENT_SCOPE)
endfunction()

# Checks that the last lines of the trace are the register loads `expected`
# (control words in hex, in order) and nothing after them.
function(expect_last_words list_var)
  set(expected ${ARGN})
  list(LENGTH expected count)
  list(LENGTH ${list_var} total)
  math(EXPR offset "${total} - ${count} * 98")
  if(offset LESS 0)
    fail("trace of ${total} lines is too short")
  endif()
  foreach(want IN LISTS expected)
    decode_word(${list_var} ${offset} got)
    if(NOT got STREQUAL want)
      fail("word at line ${offset} of ${total} is ${got}, expected ${want}")
    endif()
    math(EXPR offset "${offset} + 98")
  endforeach()
endfunction()

function(check_run_trace trace key)
  if(NOT EXISTS "${trace}")
    fail("no trace written")
  endif()
  file(READ "${trace}" content)
  if(content STREQUAL "")
    fail("empty trace")
  endif()
  # Every line is a whole access: only the data register is read and written,
  # the status register only read, the control register only written, values
  # are bytes, and every line (the last too) ends with a newline.
  set(byte "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")
  string(REGEX REPLACE "(R 88[89]|W 8(88|90)) ${byte}\n" "" rest "${content}")
  if(NOT rest STREQUAL "")
    string(SUBSTRING "${rest}" 0 200 rest)
    fail("trace holds lines that are not whole accesses, e.g.:\n${rest}")
  endif()
  string(REGEX REPLACE "\n$" "" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")

  # The start-up opens with the reset word 0xFFFF on a data register that
  # reads 0: frameStart, then sixteen 1 bits, each read 0 or 12, write 12
  # (data and clock up), read 12, write 4 (clock down), read 4, write 12.
  set(expected "W 890 213;R 888 0;W 888 12;R 888 12;W 888 4;R 888 4;W 888 12")
  foreach(i RANGE 1 15)
    list(APPEND expected "R 888 12;W 888 12;R 888 12;W 888 4;R 888 4;W 888 12")
  endforeach()
  list(APPEND expected "W 890 212")
  list(SUBLIST lines 0 98 head)
  if(NOT head STREQUAL expected)
    string(REPLACE ";" "\n" head "${head}")
    fail("trace does not open with the reset word 0xFFFF:\n${head}")
  endif()
  decode_word(lines 0 first_word)
  if(NOT first_word STREQUAL "0xFFFF")
    fail("first word decodes to ${first_word}")
  endif()

  # The status register reads 0xFF with the key up and 0xBF with it down.
  if(key STREQUAL "up")
    set(status_seen "R 889 255")
    set(status_not "R 889 191")
    # 14088 kHz received on 20 m: (14088 - 5185) kHz x 85.89934592 per Hz
    # = 764761876.72576, sent as 0x2D955714 to the receive register.
    set(last_words 0x332D 0x2295 0x3157 0x2014)
  else()
    set(status_seen "R 889 191")
    set(status_not "R 889 255")
    # RTTY keyed on 14088 kHz: the transmit register gets 14088000 x
    # 85.89934592 = 1210149985.32096 (0x48216C61), then the receive register
    # that word less 170 x 85.89934592, 1210135382.43 (0x48213356).
    set(last_words 0x3748 0x2621 0x356C 0x2461 0x3348 0x2221 0x3133 0x2056)
  endif()
  list(FIND lines "${status_seen}" at)
  if(at EQUAL -1)
    fail("no status read '${status_seen}' in the trace")
  endif()
  list(FIND lines "${status_not}" at)
  if(NOT at EQUAL -1)
    fail("status read '${status_not}' at line ${at}")
  endif()
  # Ended between two events, so the last load is whole and the trace stops
  # right after it.
  expect_last_words(lines ${last_words})
endfunction()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(trace "${WORK_DIR}/${CASE}.trace")
file(REMOVE "${trace}")
string(REPLACE "|" ";" args "${ARGS}")

if(CASE STREQUAL "help")
  run_program(${PROGRAM} --help)
  expect_rc(0)
  if(NOT out MATCHES "^Usage: zarrikon" OR NOT out MATCHES "--port" OR NOT err STREQUAL "")
    fail("help text:\n${out}\nstderr:\n${err}")
  endif()
elseif(CASE STREQUAL "version")
  run_program(${PROGRAM} --version)
  expect_rc(0)
  if(NOT out STREQUAL "zarrikon 0.76\n")
    fail("version text '${out}'")
  endif()
elseif(CASE STREQUAL "usage")
  run_program(${PROGRAM} --trace "${trace}" ${args})
  expect_rc(2)
  if(NOT err MATCHES "^zarrikon: [^\n]+\nTry 'zarrikon --help'\\.\n$" OR NOT out STREQUAL "")
    fail("expected the error and the pointer to --help on stderr only\nstdout:\n${out}\n"
         "stderr:\n${err}")
  endif()
  if(EXISTS "${trace}")
    fail("trace file created despite the bad command line")
  endif()
elseif(CASE STREQUAL "bad-option")
  run_program(${PROGRAM} --bogus)
  expect_rc(2)
  if(NOT err STREQUAL "zarrikon: Unknown option 'bogus'.\nTry 'zarrikon --help'.\n"
     OR NOT out STREQUAL "")
    fail("expected two lines on stderr only\nstdout:\n${out}\nstderr:\n${err}")
  endif()
elseif(CASE STREQUAL "no-display")
  run_program(${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
              --unset=QT_QPA_PLATFORM ${PROGRAM} --trace "${trace}" ${args})
  expect_rc(1)
  set(line "zarrikon: no display: set DISPLAY or WAYLAND_DISPLAY, or use --rigctld PORT --no-window")
  if(NOT err STREQUAL "${line}\n" OR NOT out STREQUAL "")
    fail("expected the one line\n${line}\non stderr only\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(EXISTS "${trace}")
    fail("trace file created without a display")
  endif()
elseif(CASE STREQUAL "trace-fail")
  set(bad "${WORK_DIR}/no-such-folder/x.trace")
  run_program(${PROGRAM} --trace "${bad}")
  expect_rc(1)
  if(NOT err MATCHES "^zarrikon: [^\n]*no-such-folder/x.trace[^\n]*\n$")
    fail("expected one line naming the file on stderr, got:\n${err}")
  endif()
elseif(CASE STREQUAL "device-fail")
  run_program(${PROGRAM} --port /dev/zarrikon-no-such-port --trace "${trace}")
  expect_rc(1)
  if(NOT err MATCHES "^zarrikon: [^\n]*/dev/zarrikon-no-such-port[^\n]*\n$")
    fail("expected one line naming the device on stderr, got:\n${err}")
  endif()
  if(EXISTS "${trace}")
    file(READ "${trace}" content)
    if(NOT content STREQUAL "")
      fail("port accesses traced without a port:\n${content}")
    endif()
  endif()
elseif(CASE STREQUAL "device-tty")
  # setsid: a new session has no controlling terminal, whatever ctest had.
  run_program(setsid -w ${PROGRAM} --port /dev/tty)
  expect_rc(1)
  if(NOT err MATCHES "^zarrikon: cannot use /dev/tty: not a parallel port[^\n]*\n$"
     OR err MATCHES "driver|modprobe")
    fail("expected one line saying /dev/tty is not a parallel port, got:\n${err}")
  endif()
elseif(CASE MATCHES "^run-(up|down|term|quiet)$" OR CASE STREQUAL "no-display-run")
  set(key up)
  set(signal INT)
  if(CASE STREQUAL "run-down")
    set(key down)
  elseif(CASE STREQUAL "run-term")
    set(signal TERM)
  endif()
  # Until the first tick's load is in the trace, then the signal; the exit
  # code is the program's own, and one that ignores the signal is killed
  # and fails the test.
  set(environment "")
  if(CASE STREQUAL "no-display-run")
    set(environment ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                    --unset=QT_QPA_PLATFORM)
  elseif(CASE STREQUAL "run-quiet")
    # As root from a console or su: Qt would warn of this where nothing
    # else gives it a runtime directory.
    # A TMPDIR of its own: there the private one must come and go.
    set(tmp "${WORK_DIR}/tmp")
    file(REMOVE_RECURSE "${tmp}")
    file(MAKE_DIRECTORY "${tmp}")
    set(environment ${CMAKE_COMMAND} -E env --unset=XDG_RUNTIME_DIR "TMPDIR=${tmp}")
  endif()
  run_program(${environment} bash ${CMAKE_CURRENT_LIST_DIR}/run-ticked.sh ${signal} "${trace}"
              ${PROGRAM} --sim-key ${key} --trace "${trace}" ${args})
  expect_rc(0)
  check_run_trace("${trace}" ${key})
  if(CASE STREQUAL "run-quiet")
    if(NOT err STREQUAL "" OR NOT out STREQUAL "")
      fail("a normal start printed\nstdout:\n${out}\nstderr:\n${err}")
    endif()
    file(GLOB left LIST_DIRECTORIES true "${tmp}/*")
    if(NOT left STREQUAL "")
      fail("the private runtime directory was left behind: ${left}")
    endif()
  endif()
else()
  fail("unknown case")
endif()
