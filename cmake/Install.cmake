# What `cmake --install` puts where, in three components: Runtime (the
# programs, their manual pages and the demo's font), Development (the engine
# library, its headers, its CMake package and its pkg-config file) and Python
# (the module arena_collisions).
include(CMakePackageConfigHelpers)

set(ARENA_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME}")
set(ARENA_DATA_DIR "${CMAKE_INSTALL_DATADIR}/${ARENA_NAME}")

# The programs.
set(arena_programs arena-sim)
if(ARENA_APP)
  list(APPEND arena_programs arena-demo)
endif()
if(BUILD_SHARED_LIBS)
  # The programs find the shared engine beside them in any prefix.
  file(RELATIVE_PATH lib_from_bin "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  set_target_properties(${arena_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${lib_from_bin}")
endif()
install(TARGETS ${arena_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)

# Their manual pages.
include(cmake/Manpages.cmake)

# The demo's font, where an installed demo started elsewhere looks for it.
if(ARENA_DEBIAN_LAYOUT)
  include(cmake/DebianLayout.cmake)
elseif(ARENA_APP)
  install(FILES "${ARENA_DEMO_DIR}/Verdana.ttf" DESTINATION ${ARENA_DATA_DIR} COMPONENT Runtime)
endif()

# The engine library and what a user of it includes: the bodies, the table and
# Step, the time of contact, the response and the root solvers. Nothing of the
# engines' internals (the table only forward-declares them), nor the demo's
# world (src/arena), which the programs link from a library of their own.
install(TARGETS arena_engine EXPORT ${PROJECT_NAME}Targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
foreach(header
    geometry/Vec2.h geometry/MotionState.h geometry/Circle.h geometry/OverlapScan.h
    table/CollTable.h table/StepEngine.h
    step/PairEntry.h step/PairTime.h step/ResponseHook.h step/ContactLine.h
    intercept/Intercept.h
    resolver/Resolver.h
    polynomial/Polynomial.h)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/src/${header}"
          DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${ARENA_NAME}/${folder}" COMPONENT Development)
endforeach()

# find_package(ArenaCollisions): the target ArenaCollisions::engine.
install(EXPORT ${PROJECT_NAME}Targets NAMESPACE ${PROJECT_NAME}:: DESTINATION ${ARENA_CMAKE_DIR}
        COMPONENT Development)
configure_package_config_file(cmake/Config.cmake.in "${PROJECT_BINARY_DIR}/${PROJECT_NAME}Config.cmake"
                              INSTALL_DESTINATION ${ARENA_CMAKE_DIR})
# Before 1.0 a new minor version may change the interface.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/${PROJECT_NAME}ConfigVersion.cmake"
                                 COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/${PROJECT_NAME}Config.cmake"
              "${PROJECT_BINARY_DIR}/${PROJECT_NAME}ConfigVersion.cmake"
        DESTINATION ${ARENA_CMAKE_DIR} COMPONENT Development)

# pkg-config --cflags --libs arena-collisions: the same usage requirements.
# Its paths start from the file's own folder, so that the prefix may move.
list(JOIN ARENA_USAGE_OPTIONS " " ARENA_PC_OPTIONS)
file(RELATIVE_PATH ARENA_PC_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" ARENA_PC_PREFIX "${ARENA_PC_PREFIX}")
file(RELATIVE_PATH ARENA_PC_LIBDIR "${CMAKE_INSTALL_PREFIX}" "${CMAKE_INSTALL_FULL_LIBDIR}")
file(RELATIVE_PATH ARENA_PC_INCLUDEDIR "${CMAKE_INSTALL_PREFIX}" "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
configure_file(cmake/pkg-config.pc.in "${PROJECT_BINARY_DIR}/${ARENA_NAME}.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/${ARENA_NAME}.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
        COMPONENT Development)

# The Python module, in the package folder of the Python it was built for,
# under the install prefix: with the default prefix (/usr/local) Debian's
# Python finds it in lib/python3.X/dist-packages; Debian's own packages put
# it in /usr/lib/python3/dist-packages.
if(ARENA_PYTHON_BUILT)
  if(ARENA_DEBIAN_LAYOUT)
    set(python_dir lib/python3/dist-packages)
  else()
    execute_process(
      COMMAND ${Python3_EXECUTABLE} -c
              "import sysconfig; print(sysconfig.get_path('platlib', vars={'platbase': '@P@', 'base': '@P@'}))"
      OUTPUT_VARIABLE python_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    # Debian's Python adds /local to the path of /usr/local: the prefix is ours.
    string(REGEX REPLACE "^@P@(/local)?/" "" python_dir "${python_dir}")
  endif()
  set(ARENA_PYTHON_INSTALL_DIR "${python_dir}" CACHE STRING "Where the Python module goes, under the install prefix")
  install(TARGETS arena_collisions LIBRARY DESTINATION "${ARENA_PYTHON_INSTALL_DIR}" COMPONENT Python)
endif()
