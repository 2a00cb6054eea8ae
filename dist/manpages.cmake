# The man pages are made from the programs' own --help and --version texts,
# so that they say what the programs say. The programs run without a
# display and with a home folder of their own in the build tree (and the MPI
# runner's hardware probe looks for no X server).
find_program(SIKVO_HELP2MAN help2man)
if(NOT SIKVO_HELP2MAN)
  message(WARNING "help2man not found: no man pages (scripts/install-deps.sh installs it)")
  return()
endif()

set(programs sikvocli sikvompi)
if(SIKVO_GUI)
  list(APPEND programs sikvo sikvo_edit)
endif()
set(mandir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(home ${CMAKE_CURRENT_BINARY_DIR}/man-home)
set(pages)
foreach(prog ${programs})
  set(page ${mandir}/${prog}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${mandir} ${home}
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY HOME=${home} HWLOC_COMPONENTS=-gl
            LC_ALL=C.UTF-8 ${SIKVO_HELP2MAN} --no-info --no-discard-stderr
            --name=${SIKVO_SUMMARY_${prog}} --section=1 --output=${page} $<TARGET_FILE:${prog}>
    COMMAND ${SIKVO_GZIP} -9nf ${page}
    DEPENDS ${prog}
    COMMENT "Making the man page of ${prog}"
    VERBATIM)
  list(APPEND pages ${page}.gz)
endforeach()
add_custom_target(sikvo_manpages ALL DEPENDS ${pages})
install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
