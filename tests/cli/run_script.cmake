cmake_minimum_required(VERSION 3.16)
# Runs sikvocli on a script and compares its standard output with an
# expected file. Variables: PROG, ARGS (a ;-list, "@SCRIPT@" stands for the
# script), SCRIPT, EXPECTED, STATUS (the exit status wanted), WORKDIR, and
# optionally STDIN (a file for standard input) and CHECK_FILE (a file the
# run must leave in the temporary home, relative to it).
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
get_filename_component(script_dir ${SCRIPT} DIRECTORY)
string(REPLACE "@SCRIPT@" "${SCRIPT}" args "${ARGS}")
set(ENV{HOME} ${WORKDIR})
set(ENV{XDG_CONFIG_HOME} ${WORKDIR}/config)
if(STDIN)
  execute_process(COMMAND ${PROG} ${args} WORKING_DIRECTORY ${WORKDIR}
    INPUT_FILE ${STDIN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
else()
  execute_process(COMMAND ${PROG} ${args} WORKING_DIRECTORY ${WORKDIR}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
endif()
string(REPLACE "${script_dir}" "@DIR@" out "${out}")
get_filename_component(build_dir ${PROG} DIRECTORY)
get_filename_component(build_dir ${build_dir} DIRECTORY)
string(REPLACE "${build_dir}" "@BUILD@" out "${out}")
string(REPLACE "${WORKDIR}" "@HOME@" out "${out}")
string(REGEX REPLACE "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]" "@TIME@" out "${out}")
set(want "")
if(EXISTS ${EXPECTED})
  file(READ ${EXPECTED} want)
endif()
if(NOT out STREQUAL want)
  file(WRITE ${WORKDIR}/actual.out "${out}")
  message(FATAL_ERROR "output differs from ${EXPECTED}; got (saved in ${WORKDIR}/actual.out):\n${out}\nstderr:\n${err}")
endif()
if(NOT rc STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${rc}, wanted ${STATUS}\nstderr:\n${err}")
endif()
if(CHECK_FILE AND NOT EXISTS ${WORKDIR}/${CHECK_FILE})
  message(FATAL_ERROR "${CHECK_FILE} was not left in the home folder")
endif()
