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
  add_custom_target(dos_test_helpers ALL DEPENDS ${DOS_HELPERS})

  foreach(scenario menu edit commit stack)
    add_test(NAME dos_${scenario}
      COMMAND ${DOS_CHECK} ${scenario} --com ${ATSETUP_COM} --helpers ${DOS_HELPER_DIR}
        --batches ${DOS_TEST_DIR} --work ${DOS_OUT}/runs --elf ${DOS_OUT}/atsetup_com.elf
        --texts $<TARGET_FILE:screen_texts>)
    set_tests_properties(dos_${scenario} PROPERTIES TIMEOUT 300 LABELS slow)
  endforeach()
  add_test(NAME dos_com_size COMMAND ${DOS_CHECK} size --com ${ATSETUP_COM})

  # The diskette image as a PC emulator mounts it: the program runs from A:.
  function(atsetup_dos_diskette_test image)
    add_test(NAME dos_diskette
      COMMAND ${DOS_CHECK} diskette --diskette ${image} --helpers ${DOS_HELPER_DIR}
        --batches ${DOS_TEST_DIR} --work ${DOS_OUT}/runs --texts $<TARGET_FILE:screen_texts>)
    set_tests_properties(dos_diskette PROPERTIES TIMEOUT 300 LABELS slow)
  endfunction()
else()
  # The test command installs nasm and dosbox: their absence is a failure, not a skip.
  foreach(test dos_menu dos_edit dos_commit dos_stack dos_com_size)
    add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo
      "nasm and python3 are needed for the DOSBox checks (Debian packages nasm, python3)")
    set_tests_properties(${test} PROPERTIES WILL_FAIL TRUE)
  endforeach()
endif()
