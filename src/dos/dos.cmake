# ATSETUP.COM: the program's own sources with the DOS services, built as a
# real-mode .COM. The compiler emits 32-bit operations with operand-size
# prefixes, so the program needs a 386 or later.
#
# ATSETUP_DOS: AUTO builds it when the compiler can (g++ with -m16 and the
# flags below), ON fails when it cannot, OFF leaves it out.
set(ATSETUP_DOS AUTO CACHE STRING "Build ATSETUP.COM: AUTO, ON or OFF")
set_property(CACHE ATSETUP_DOS PROPERTY STRINGS AUTO ON OFF)
string(TOUPPER "${ATSETUP_DOS}" ATSETUP_DOS_MODE)
if(NOT ATSETUP_DOS_MODE MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "ATSETUP_DOS is AUTO, ON or OFF, not '${ATSETUP_DOS}'")
endif()
if(ATSETUP_DOS_MODE STREQUAL "OFF")
  return()
endif()

set(DOS_DIR ${CMAKE_SOURCE_DIR}/src/dos)
set(DOS_OUT ${CMAKE_BINARY_DIR}/dos)
set(ATSETUP_COM ${DOS_OUT}/ATSETUP.COM)

file(GLOB DOS_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/control/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/src/editors/*.cpp ${CMAKE_SOURCE_DIR}/src/chipset/*.cpp
  ${DOS_DIR}/*.cpp)

# -march=i386: without it the compiler may use CMOV, which a 386 or 486 lacks.
# The host's libstdc++ headers want the 32-bit C library headers; the two
# freestanding headers the program uses come from src/dos/include instead.
# -Oz, -mregparm=3 and link-time optimisation keep the image well inside its
# size target: 32-bit code in a 16-bit segment pays a prefix byte on nearly
# every instruction.
set(DOS_CXX_FLAGS
  -std=c++20 -m16 -march=i386 -Oz -flto
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-pie -fno-stack-protector
  -fcf-protection=none -fno-asynchronous-unwind-tables -fno-unwind-tables
  -mpreferred-stack-boundary=2 -fomit-frame-pointer -mregparm=3 -malign-data=abi
  -ffunction-sections -fdata-sections -fno-tree-loop-distribute-patterns --param=min-pagesize=0
  -nostdinc++ -isystem ${DOS_DIR}/include -I${CMAKE_SOURCE_DIR}/src
  -Wall -Wextra)
if(ATSETUP_WERROR)
  list(APPEND DOS_CXX_FLAGS -Werror)
endif()

# Only g++ takes these flags; clang knows -m16 but not the rest.
find_program(ATSETUP_DOS_OBJCOPY NAMES objcopy)
set(dos_missing "")
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(dos_missing "g++ (the compiler is ${CMAKE_CXX_COMPILER_ID})")
elseif(NOT ATSETUP_DOS_OBJCOPY)
  set(dos_missing "objcopy (Debian package binutils)")
else()
  include(CheckCXXSourceCompiles)
  set(saved_try_type ${CMAKE_TRY_COMPILE_TARGET_TYPE})
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  list(JOIN DOS_CXX_FLAGS " " CMAKE_REQUIRED_FLAGS)
  string(REPLACE "-flto" "" CMAKE_REQUIRED_FLAGS "${CMAKE_REQUIRED_FLAGS}")
  check_cxx_source_compiles("#include <cstdint>\nint f(uint32_t x) { return static_cast<int>(x >> 3); }"
    ATSETUP_DOS_COMPILER_WORKS)
  unset(CMAKE_REQUIRED_FLAGS)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE ${saved_try_type})
  if(NOT ATSETUP_DOS_COMPILER_WORKS)
    set(dos_missing "a ${CMAKE_CXX_COMPILER} that compiles real-mode code with -m16 -march=i386")
  endif()
endif()
if(dos_missing)
  if(ATSETUP_DOS_MODE STREQUAL "ON")
    message(FATAL_ERROR "ATSETUP_DOS is ON, but ATSETUP.COM needs ${dos_missing}")
  endif()
  message(STATUS "ATSETUP.COM left out: it needs ${dos_missing} (ATSETUP_DOS=AUTO)")
  return()
endif()

set(DOS_OBJECTS)
foreach(source ${DOS_DIR}/start.S ${DOS_SOURCES})
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/src ${source})
  set(object ${DOS_OUT}/obj/${relative}.o)
  get_filename_component(object_dir ${object} DIRECTORY)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
    COMMAND ${CMAKE_CXX_COMPILER} ${DOS_CXX_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Building real-mode ${relative}"
    VERBATIM)
  list(APPEND DOS_OBJECTS ${object})
endforeach()

add_custom_command(OUTPUT ${ATSETUP_COM}
  COMMAND ${CMAKE_CXX_COMPILER} ${DOS_CXX_FLAGS} -nostdlib -static -Wl,--gc-sections
    -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments -Wl,--build-id=none -T ${DOS_DIR}/com.ld
    -Wl,-Map=${DOS_OUT}/atsetup_com.map -o ${DOS_OUT}/atsetup_com.elf ${DOS_OBJECTS}
  COMMAND ${ATSETUP_DOS_OBJCOPY} -O binary ${DOS_OUT}/atsetup_com.elf ${ATSETUP_COM}
  DEPENDS ${DOS_OBJECTS} ${DOS_DIR}/com.ld
  COMMENT "Linking ATSETUP.COM"
  VERBATIM)
add_custom_target(atsetup_com ALL DEPENDS ${ATSETUP_COM})

if(ATSETUP_TESTS AND EXISTS ${CMAKE_SOURCE_DIR}/tests/dos/dos_tests.cmake)
  include(${CMAKE_SOURCE_DIR}/tests/dos/dos_tests.cmake)
endif()
