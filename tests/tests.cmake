# The tests: one GoogleTest binary per folder of tests/ (the folders mirror
# src/), the checks of the tree, the fuzz smoke run. Included from the top
# CMakeLists.txt when ATSETUP_TESTS is on; the DOSBox checks come with the DOS
# build (tests/dos/dos_tests.cmake) and the browser test with the page.
#
# Tests that take seconds each carry the label `slow`: `ctest -LE slow` is the
# loop to run after an edit, plain `ctest` (and scripts/test) runs everything.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# The GoogleTest cases of each folder that take more than about two seconds
# under the sanitizers, as --gtest_filter patterns. A renamed case falls back
# to the quick ones: it still runs, only the edit loop gets slower.
set(ATSETUP_SLOW_chipset
  MemoryRules.VerdictsFollowTheTablesForEveryWrittenConfiguration
  ShadowRam.EveryStartingByteBecomesWhatTheChangeTableSays
  StoreChipsetImages.DerivesTheCommitBitsOverEveryPairOfBankImages)
set(ATSETUP_SLOW_machine
  Rtc.LandsOnTheCalendarDate)
set(ATSETUP_SLOW_host
  Binary.AKilledCommitLeavesTheOldOrTheNewImage
  Binary.BadFilesAndArgumentsGiveOneLineAndStatus2AndChangeNothing
  ImageFile.AKillAtARandomMomentLeavesTheOldOrTheNewImage
  Terminal.ACursorThatCannotBeHiddenStandsWhereTheTypingGoes
  Variants/EndToEnd.*)

file(GLOB SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(atsetup_test_support STATIC ${SUPPORT_SOURCES})
target_include_directories(atsetup_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(atsetup_test_support PUBLIC atsetup_host GTest::gtest)

# The screen texts for the scripts (the DOS check, the benchmarks).
add_executable(screen_texts ${CMAKE_SOURCE_DIR}/tests/support/tool/screen_texts.cpp)
target_link_libraries(screen_texts PRIVATE atsetup_test_support)

# The folder's cases as CTest tests, the slow ones labelled. A parameterised
# case is named as GoogleTest names it (its suite's name generator), without
# the printed value CMake would append, which may hold addresses.
function(atsetup_discover_tests area)
  set(discovery DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  if(NOT ATSETUP_SLOW_${area})
    gtest_discover_tests(${area}_tests ${discovery} PROPERTIES TIMEOUT 300)
    return()
  endif()
  list(JOIN ATSETUP_SLOW_${area} ":" slow)
  gtest_discover_tests(${area}_tests ${discovery} TEST_FILTER "-${slow}" PROPERTIES TIMEOUT 300)
  gtest_discover_tests(${area}_tests ${discovery} TEST_FILTER "${slow}"
    PROPERTIES TIMEOUT 300 LABELS slow)
endfunction()

foreach(area control platform editors chipset machine portable host)
  file(GLOB AREA_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*.cpp)
  if(AREA_TESTS)
    add_executable(${area}_tests ${AREA_TESTS})
    target_link_libraries(${area}_tests PRIVATE atsetup_test_support GTest::gtest_main)
    target_compile_definitions(${area}_tests PRIVATE ATSETUP_BINARY="$<TARGET_FILE:atsetup>"
      ATSETUP_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_dependencies(${area}_tests atsetup)
    atsetup_discover_tests(${area})
  endif()
endforeach()

# The program's sources must build freestanding: no hosted headers, no heap.
add_test(NAME freestanding_program
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check_freestanding.sh ${CMAKE_CXX_COMPILER} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/freestanding)
# Every folder of src/ in its layer, no include the wrong way, no circle; and
# the check itself, on copies of src/ with a fault planted in each.
add_test(NAME src_layers COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${CMAKE_SOURCE_DIR})
add_test(NAME src_layers_check_finds_faults
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/scripts/check_layers_test.py ${CMAKE_SOURCE_DIR})
# What it checks follows what configure decided: the DOS program where the
# compiler makes one, its diskette image where mtools was found.
add_test(NAME install_layout COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check_install.sh ${CMAKE_BINARY_DIR}
  $<TARGET_EXISTS:atsetup_com> $<TARGET_EXISTS:atsetup_diskette>)
add_test(NAME install_layout_without_mtools
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/check_without_mtools.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(install_layout_without_mtools PROPERTIES LABELS slow TIMEOUT 600 PROCESSORS 4)
# The scripts a new user runs first: scripts/run from another folder, and the
# package set-up against a stand-in apt.
add_test(NAME run_script_in_callers_folder
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/run_test.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(run_script_in_callers_folder PROPERTIES LABELS slow TIMEOUT 600 PROCESSORS 4)
# scripts/test shows a failed test's output, read from ctest's.
add_test(NAME ctest_failures COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/ctest_failures_test.sh
  ${CMAKE_SOURCE_DIR} ${CMAKE_COMMAND} ${CMAKE_CTEST_COMMAND})
add_test(NAME page_server
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/scripts/web_serve_test.py ${CMAKE_SOURCE_DIR})
add_test(NAME package_setup COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/deps_test.sh ${CMAKE_SOURCE_DIR})
add_test(NAME one_version COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check_version.sh ${PROJECT_VERSION}
  $<TARGET_FILE:atsetup> ${CMAKE_SOURCE_DIR})
# The program within its size: no stream or locale of the C++ library in
# any build, and the stripped program within 650 KB in the builds a user or a
# package makes (the sanitizers' and the debug build's code is another matter).
add_test(NAME program_without_streams
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check_no_streams.sh $<TARGET_FILE:atsetup>)
if(ATSETUP_STATIC_RUNTIME AND NOT ATSETUP_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_test(NAME program_size COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check_size.sh $<TARGET_FILE:atsetup>)
endif()
# Bochs boots on images --match made (and one it mended) and its BIOS reports
# the matched diskette types and memory.
add_test(NAME bochs_boots_a_matched_image COMMAND bash ${CMAKE_SOURCE_DIR}/tests/host/bochs_boot.sh
  $<TARGET_FILE:atsetup> ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/bochs-boot)
set_tests_properties(bochs_boots_a_matched_image PROPERTIES LABELS slow TIMEOUT 600 SKIP_RETURN_CODE 77)
# Settings by name on a copy of the sources whose item prompt reads otherwise.
add_test(NAME named_settings_prompt_change COMMAND bash ${CMAKE_SOURCE_DIR}/tests/host/prompt_change.sh
  ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/prompt-change ${CMAKE_COMMAND})
set_tests_properties(named_settings_prompt_change PROPERTIES LABELS slow TIMEOUT 900 PROCESSORS 8)
# The completions of the checkout in bash and in an interactive zsh, against
# the program built here.
add_test(NAME shell_completion COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check_completion.sh
  $<TARGET_FILE:atsetup> ${CMAKE_SOURCE_DIR})
# Builds the Debian package out of a copy of the sources and uses what it
# installs. The build is the system's own, whatever the build around it: the
# label package lets scripts/test run it once.
add_test(NAME debian_package COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check_package.sh
  ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(debian_package PROPERTIES LABELS "slow;package" TIMEOUT 900 PROCESSORS 8)

include(${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz.cmake)
