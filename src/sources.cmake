# The source lists of each layer, once for every build that uses them (the
# program, the tests, the page and the fuzz target). Set ATSETUP_SRC to the
# src folder before including this file.
file(GLOB ATSETUP_PROGRAM_SOURCES CONFIGURE_DEPENDS
  ${ATSETUP_SRC}/control/*.cpp ${ATSETUP_SRC}/platform/*.cpp
  ${ATSETUP_SRC}/editors/*.cpp ${ATSETUP_SRC}/chipset/*.cpp)
file(GLOB ATSETUP_MACHINE_SOURCES CONFIGURE_DEPENDS ${ATSETUP_SRC}/machine/*.cpp)
# What the terminal, the batch runs and the page share: no files, no terminal.
file(GLOB ATSETUP_PORTABLE_SOURCES CONFIGURE_DEPENDS ${ATSETUP_SRC}/portable/*.cpp)
file(GLOB ATSETUP_HOST_SOURCES CONFIGURE_DEPENDS ${ATSETUP_SRC}/host/*.cpp)
list(FILTER ATSETUP_HOST_SOURCES EXCLUDE REGEX ".*/main\\.cpp$")
