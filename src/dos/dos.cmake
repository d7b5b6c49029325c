# ATSETUP.COM: the program's own sources with the DOS services, built as a
# real-mode .COM. The compiler emits 32-bit operations with operand-size
# prefixes, so the program needs a 386 or later.
find_program(ATSETUP_DOS_OBJCOPY NAMES objcopy REQUIRED)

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
  -Wall -Wextra -Werror)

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
