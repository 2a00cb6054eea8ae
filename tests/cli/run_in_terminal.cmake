cmake_minimum_required(VERSION 3.16)
# Runs sikvocli on a failing script with standard output and standard
# error on one terminal (through script(1)) or in one file, and checks
# that the error's text is shown there once. Variables: PROG, SCRIPT,
# MESSAGE (the text), WORKDIR, MODE ("terminal" or "file").
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
set(ENV{HOME} ${WORKDIR})
set(ENV{XDG_CONFIG_HOME} ${WORKDIR}/config)
if(MODE STREQUAL "terminal")
  find_program(SCRIPT_PROG script)
  if(NOT SCRIPT_PROG)
    message("script(1) not found: skipped")
    return()
  endif()
  execute_process(COMMAND ${SCRIPT_PROG} -qec "'${PROG}' -b -q '${SCRIPT}'" /dev/null
    WORKING_DIRECTORY ${WORKDIR} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
else()
  execute_process(COMMAND sh -c "'${PROG}' -b -q '${SCRIPT}' > '${WORKDIR}/both.txt' 2>&1"
    WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE rc)
  file(READ ${WORKDIR}/both.txt out)
endif()
string(REPLACE "\r\n" "\n" out "${out}")
string(FIND "${out}" "error executing script: halting" at)
if(at LESS 0)
  message(FATAL_ERROR "no halting note in:\n${out}")
endif()
string(REGEX MATCHALL "${MESSAGE}" found "${out}")
list(LENGTH found n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "'${MESSAGE}' shown ${n} times, wanted once:\n${out}")
endif()
