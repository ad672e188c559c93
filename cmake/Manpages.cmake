# The programs' manual pages, made by help2man from their --help (the demo
# prints it without opening a window), compressed as Debian wants them:
# maximum compression, no name or time stamp in the gzip header, and the
# page's date taken from the changelog's, so that builds repeat byte for byte.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(NOT HELP2MAN OR NOT GZIP)
  if(ARENA_DEBIAN_LAYOUT)
    message(FATAL_ERROR "help2man and gzip make the packages' manual pages (Debian: help2man gzip)")
  endif()
  message(STATUS "No manual pages: help2man not found (Debian package help2man)")
  return()
endif()

# 2026-12-17, the date of the changelog's entry.
set(ARENA_MAN_EPOCH 1797508800)
set(arena_man_pages)
foreach(program_summary
    "arena-sim:run the arena's collision engine without a window and summarise the run"
    "arena-demo:interactive demonstration of exact collisions of accelerating circles")
  string(FIND "${program_summary}" ":" colon)
  string(SUBSTRING "${program_summary}" 0 ${colon} program)
  math(EXPR after "${colon} + 1")
  string(SUBSTRING "${program_summary}" ${after} -1 summary)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(page "${PROJECT_BINARY_DIR}/man/${program}.1")
  add_custom_command(
    OUTPUT "${page}.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ARENA_MAN_EPOCH}
            ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
            --name=${summary} --output=${page} $<TARGET_FILE:${program}>
    COMMAND ${GZIP} -9nf "${page}"
    DEPENDS ${program}
    VERBATIM)
  list(APPEND arena_man_pages "${page}.gz")
endforeach()
add_custom_target(arena_man_pages ALL DEPENDS ${arena_man_pages})
install(FILES ${arena_man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT Runtime)
