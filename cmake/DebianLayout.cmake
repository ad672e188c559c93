# What the Debian packages hold besides the install: the demo's font as a
# link to the file of fonts-dejavu-core (a dependency) instead of a copy, and
# each package's copyright and changelog in /usr/share/doc.

file(RELATIVE_PATH font_target "${CMAKE_INSTALL_FULL_DATADIR}/${ARENA_NAME}" "${ARENA_DEMO_FONT}")
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/debian")
file(CREATE_LINK "${font_target}" "${PROJECT_BINARY_DIR}/debian/Verdana.ttf" SYMBOLIC)
install(FILES "${PROJECT_BINARY_DIR}/debian/Verdana.ttf" DESTINATION ${ARENA_DATA_DIR} COMPONENT Runtime)

# The changelog compressed as Debian wants it: maximum compression, no name or
# time stamp in the header.
find_program(GZIP gzip REQUIRED)
configure_file(cmake/debian/changelog "${PROJECT_BINARY_DIR}/debian/changelog" @ONLY)
execute_process(COMMAND ${GZIP} -9nf "${PROJECT_BINARY_DIR}/debian/changelog" COMMAND_ERROR_IS_FATAL ANY)

set(debian_packages Runtime:${ARENA_NAME} Development:${ARENA_NAME}-dev)
if(ARENA_PYTHON_BUILT)
  list(APPEND debian_packages Python:python3-${ARENA_NAME})
endif()
foreach(component_package ${debian_packages})
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES cmake/debian/copyright "${PROJECT_BINARY_DIR}/debian/changelog.gz"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}" COMPONENT ${component})
endforeach()
