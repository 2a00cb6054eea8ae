cmake_minimum_required(VERSION 3.16)
# Starts a program (--version) from a folder holding broken files named
# like the system libraries it needs: a program of the build tree must
# take its libraries only from where they are installed, never from the
# folder it is run in. Variables: PROG, WORKDIR.
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
foreach(lib libc.so.6 libglib-2.0.so.0 libstdc++.so.6 libxml2.so.2 libz.so.1 libm.so.6)
  file(WRITE ${WORKDIR}/${lib} "not a library\n")
endforeach()
set(ENV{HOME} ${WORKDIR})
set(ENV{HWLOC_COMPONENTS} -gl)
execute_process(COMMAND ${PROG} --version WORKING_DIRECTORY ${WORKDIR}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(REMOVE_RECURSE ${WORKDIR})
if(NOT rc EQUAL 0 OR NOT out MATCHES "2026c-git")
  message(FATAL_ERROR "${PROG} --version run in a folder of library files: status ${rc}\n${out}${err}")
endif()
