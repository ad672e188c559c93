# The Debian packages (cpack -G DEB in a build configured by scripts/package):
# arena-collisions, the two programs; arena-collisions-dev, the engine
# library with its headers, CMake package and pkg-config file; and, when the
# module is built, python3-arena-collisions.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ARENA_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Arena developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ARENA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# The shared libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
if(ARENA_PYTHON_BUILT)
  list(APPEND CPACK_COMPONENTS_ALL Python)
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${ARENA_NAME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION science)
# The font the demo opens is a link to this package's DejaVu Sans.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"exact event-driven collisions of accelerating circles
An interactive 2D physics demonstration (arena-demo) and its headless
runner (arena-sim). Balls move under constant acceleration inside an arena
bounded by four huge fixed wall circles. For every pair of circles the engine
computes the exact time until they next touch, moves every body in closed
form to the earliest contact and applies an elastic response: nothing
tunnels.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${ARENA_NAME}-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"exact event-driven collisions of accelerating circles (development files)
The collision engine of arena-collisions as a library: circle bodies, the
collision table and its time step, the time of contact, the elastic
response and the closed-form polynomial root solvers.
Headers, the static library, a CMake package (find_package(ArenaCollisions))
and a pkg-config file (arena-collisions).")

if(ARENA_PYTHON_BUILT)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-${ARENA_NAME})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for one Python version's interface; numpy is imported
  # by the module's arrays. dpkg-shlibdeps adds the C and C++ libraries.
  math(EXPR python_next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${python_next_minor}), python3-numpy")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
"exact event-driven collisions of accelerating circles (Python 3)
The collision engine of arena-collisions from Python: import
arena_collisions. Worlds of circles whose states are numpy arrays, stepped
by the engine; the contacts of each step; snapshots; the demo's scenes and
record replays; the speed distribution and energy figures.")
endif()

include(CPack)
