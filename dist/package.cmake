# The Debian package (cpack -G DEB in the build tree): one package of the
# programs, the library, its headers and the run-time files, its
# dependencies found from the shared libraries that the programs use.
set(CPACK_PACKAGE_NAME sikvo)
set(CPACK_PACKAGE_VENDOR "The sikvo developers")
set(CPACK_PACKAGE_CONTACT "The sikvo developers <sikvo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "econometrics and statistics program")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop program for econometrics and statistics: open or import a dataset,
view and edit series, specify models in dialogs, run tests and forecasts,
draw graphs, and write and run scripts in the tuvik language. With the
script editor, the console interpreter, the MPI runner and the core library.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The library opens libcurl when it first needs the network and libarchive
# when it first reads a zip or tar file, and sikvo opens poppler when a plot
# is first printed or copied, instead of linking them, so the search of
# linked libraries does not find them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.88), libarchive13 (>= 3.6), libpoppler-glib8 (>= 22.02)")
# Programs that it runs, not links: plots, and the MPI launcher.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot, openmpi-bin")
# The system runs ldconfig once after all packages are unpacked.
set(triggers ${CMAKE_BINARY_DIR}/dist/deb/triggers)
file(WRITE ${triggers} "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${triggers})
include(CPack)
