# Runs one program and checks that it ends with status 0 and prints exactly EXPECTED (a line)
# on standard output. Run as
#   cmake -DPROGRAM=<file> "-DARGS=<arg;...>" "-DEXPECTED=<text>" [-DMATCH=1]
#         ["-DEMULATOR=<runner;...>"] -P expect_output.cmake
# With MATCH=1, EXPECTED is a regular expression the output must match instead.
cmake_minimum_required(VERSION 3.25)
if(NOT PROGRAM)
  message(FATAL_ERROR "expect_output: pass -DPROGRAM=<the program to run>")
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGS}: ended with status ${status}\n${out}${err}")
endif()
if(MATCH)
  if(NOT out MATCHES "${EXPECTED}")
    message(FATAL_ERROR "${PROGRAM} ${ARGS}: printed\n${out}which does not match ${EXPECTED}")
  endif()
elseif(NOT out STREQUAL "${EXPECTED}\n")
  message(FATAL_ERROR "${PROGRAM} ${ARGS}: printed\n${out}instead of\n${EXPECTED}")
endif()
