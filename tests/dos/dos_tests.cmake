# The DOSBox checks of ATSETUP.COM: nasm helpers that feed keys and dump the
# screen and the CMOS, the batch files of each run, and the host-side check.
find_program(ATSETUP_NASM NAMES nasm)
find_package(Python3 COMPONENTS Interpreter)

set(DOS_TEST_DIR ${CMAKE_SOURCE_DIR}/tests/dos)
set(DOS_HELPER_DIR ${DOS_OUT}/helpers)
set(DOS_CHECK ${Python3_EXECUTABLE} ${DOS_TEST_DIR}/check_dosbox.py)

if(ATSETUP_NASM AND Python3_Interpreter_FOUND)
  set(DOS_HELPERS)
  foreach(helper keys screen cmosdump memdump)
    string(TOUPPER ${helper} name)
    set(output ${DOS_HELPER_DIR}/${name}.COM)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_HELPER_DIR}
      COMMAND ${ATSETUP_NASM} -f bin -w+all -Werror -I${DOS_TEST_DIR}/ -o ${output}
        ${DOS_TEST_DIR}/${helper}.asm
      DEPENDS ${DOS_TEST_DIR}/${helper}.asm ${DOS_TEST_DIR}/tail.inc
      COMMENT "Assembling ${name}.COM"
      VERBATIM)
    list(APPEND DOS_HELPERS ${output})
  endforeach()
  # The fixed disk's sector 0 of the booting diskette's tests.
  set(DOS_MARKER_MBR ${DOS_HELPER_DIR}/marker_mbr.bin)
  add_custom_command(OUTPUT ${DOS_MARKER_MBR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_HELPER_DIR}
    COMMAND ${ATSETUP_NASM} -f bin -w+all -Werror -o ${DOS_MARKER_MBR} ${DOS_TEST_DIR}/marker_mbr.asm
    DEPENDS ${DOS_TEST_DIR}/marker_mbr.asm
    COMMENT "Assembling the test disk's sector 0"
    VERBATIM)
  list(APPEND DOS_HELPERS ${DOS_MARKER_MBR})
  add_custom_target(dos_test_helpers ALL DEPENDS ${DOS_HELPERS})

  foreach(scenario menu edit commit stack)
    add_test(NAME dos_${scenario}
      COMMAND ${DOS_CHECK} ${scenario} --com ${ATSETUP_COM} --helpers ${DOS_HELPER_DIR}
        --batches ${DOS_TEST_DIR} --work ${DOS_OUT}/runs --elf ${DOS_OUT}/atsetup_com.elf
        --texts $<TARGET_FILE:screen_texts>)
    set_tests_properties(dos_${scenario} PROPERTIES TIMEOUT 300 LABELS slow)
  endforeach()
  add_test(NAME dos_com_size COMMAND ${DOS_CHECK} size --com ${ATSETUP_COM})
  # What the .COM runs before its processor test runs on an 8086.
  add_test(NAME dos_com_8086
    COMMAND ${Python3_EXECUTABLE} ${DOS_TEST_DIR}/check_8086.py ${ATSETUP_COM}
      ${DOS_OUT}/atsetup_com.elf _start:cpu_checked)

  # The diskette image as a PC emulator mounts it: the program runs from A:.
  function(atsetup_dos_diskette_test image)
    add_test(NAME dos_diskette
      COMMAND ${DOS_CHECK} diskette --diskette ${image} --helpers ${DOS_HELPER_DIR}
        --batches ${DOS_TEST_DIR} --work ${DOS_OUT}/runs --texts $<TARGET_FILE:screen_texts>)
    set_tests_properties(dos_diskette PROPERTIES TIMEOUT 300 LABELS slow)
  endfunction()

  # The diskette booting on its own: its boot sector's code before the
  # processor test runs on an 8086; QEMU's and Bochs's BIOSes boot it.
  function(atsetup_dos_boot_tests image boot elf)
    add_test(NAME diskette_boot_8086
      COMMAND ${Python3_EXECUTABLE} ${DOS_TEST_DIR}/check_8086.py ${boot} ${elf}
        _start:boot_parameters start:cpu_checked)
    foreach(scenario qemu-commit qemu-exit qemu-no-disk)
      string(REPLACE "-" "_" name ${scenario})
      add_test(NAME diskette_${name}
        COMMAND ${Python3_EXECUTABLE} ${DOS_TEST_DIR}/check_boot.py ${scenario} --diskette ${image}
          --mbr ${DOS_MARKER_MBR} --version ${PROJECT_VERSION} --work ${DOS_OUT}/boot_runs)
      set_tests_properties(diskette_${name} PROPERTIES TIMEOUT 300 LABELS slow)
    endforeach()
    # Bochs's BIOS boots it too; the CMOS image Bochs writes back, read by --show.
    add_test(NAME diskette_bochs_commit
      COMMAND ${Python3_EXECUTABLE} ${DOS_TEST_DIR}/check_boot.py bochs-commit --diskette ${image}
        --mbr ${DOS_MARKER_MBR} --version ${PROJECT_VERSION} --work ${DOS_OUT}/boot_runs
        --atsetup $<TARGET_FILE:atsetup>)
    set_tests_properties(diskette_bochs_commit PROPERTIES TIMEOUT 300 LABELS slow)
  endfunction()
else()
  # The test command installs nasm and dosbox: their absence is a failure, not a skip.
  foreach(test dos_menu dos_edit dos_commit dos_stack dos_com_size dos_com_8086)
    add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo
      "nasm and python3 are needed for the DOSBox checks (Debian packages nasm, python3)")
    set_tests_properties(${test} PROPERTIES WILL_FAIL TRUE)
  endforeach()
endif()
