# The icons in the hicolor theme: the program's and one for each file type
# of sikvo-mime.xml (named after the type), drawn from the SVG sources at the
# usual sizes; the SVGs themselves serve every other size.

# type icon name and the colour of its band
set(SIKVO_MIME_ICONS
  "application-x-sikvo-data|#2a5d9f"
  "application-x-sikvo-data-binary|#1c3f6e"
  "application-x-sikvo-session|#6a3d9a"
  "application-x-sikvo-database|#00796b"
  "application-x-sikvo-package|#c76a12"
  "text-x-tuvik-script|#2e7d32")
set(SIKVO_ICON_SIZES 16 22 24 32 48 64 128 256)

set(hicolor ${CMAKE_CURRENT_BINARY_DIR}/hicolor)
set(svgs "${CMAKE_CURRENT_SOURCE_DIR}/icons/sikvo.svg|apps/sikvo")
foreach(entry ${SIKVO_MIME_ICONS})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 SIKVO_MIME_COLOUR)
  configure_file(icons/mimetype.svg.in ${hicolor}/scalable/mimetypes/${name}.svg @ONLY)
  list(APPEND svgs "${hicolor}/scalable/mimetypes/${name}.svg|mimetypes/${name}")
endforeach()
configure_file(icons/sikvo.svg ${hicolor}/scalable/apps/sikvo.svg COPYONLY)

find_program(SIKVO_RSVG_CONVERT rsvg-convert)
if(SIKVO_RSVG_CONVERT)
  set(pngs)
  foreach(entry ${svgs})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 svg)
    list(GET entry 1 name)
    foreach(size ${SIKVO_ICON_SIZES})
      set(png ${hicolor}/${size}x${size}/${name}.png)
      get_filename_component(dir ${png} DIRECTORY)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${SIKVO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
        DEPENDS ${svg}
        VERBATIM)
      list(APPEND pngs ${png})
    endforeach()
  endforeach()
  add_custom_target(sikvo_theme_icons ALL DEPENDS ${pngs})
else()
  message(WARNING "rsvg-convert not found: only the scalable icons are installed (scripts/install-deps.sh installs it)")
endif()
install(DIRECTORY ${hicolor} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
